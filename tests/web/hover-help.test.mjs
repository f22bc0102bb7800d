// Hover help: a tip shows after the pointer rests on a control, with its title and body from
// the text table, placed inside the window with its arrow on the control; a press hides it, and
// the switch (remembered in local storage) silences all tips but the gear's and its own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser, openPage, centreOf, SOURCE_DIR } from "./support/harness.mjs";
import { lowestContrast } from "./support/contrast.mjs";

const { I18N } = await import(pathToFileURL(path.join(SOURCE_DIR, "Source/ui/public/js/i18n.js")));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const tipShown = (page) => page.evaluate(() => document.getElementById("tooltip").classList.contains("visible"));
const waitForTip = (page) => page.waitForFunction(() => document.getElementById("tooltip").classList.contains("visible"));
const tipBox = (page) => page.evaluate(() => {
  const tip = document.getElementById("tooltip");
  const r = tip.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, placement: tip.dataset.placement,
           arrowX: parseFloat(tip.style.getPropertyValue("--arrow-x")) };
});

// Geometry is compared with transitions off: a knob grows slightly on hover, and on a loaded
// machine the tip can be placed while that growth is still running.
const withoutMotion = (page) => page.emulateMedia({ reducedMotion: "reduce" });

async function hover(page, selector) {
  const { x, y } = await centreOf(page, selector);
  await page.mouse.move(x, y);
}

// When the pointer reached the control and when its tip showed, on the page's clock: a loaded
// machine can only make the tip later, never earlier. The arrival is taken in a capturing listener
// on the window, before the page's own listener starts its timer.
const timeTheTip = (page) => page.evaluate(() => {
  window.tipTiming = {};
  window.addEventListener("mouseover", () => { window.tipTiming.arrived ??= performance.now(); }, { capture: true });
  const tip = document.getElementById("tooltip");
  new MutationObserver(() => {
    if (tip.classList.contains("visible")) window.tipTiming.shown ??= performance.now();
  }).observe(tip, { attributes: true, attributeFilter: ["class"] });
});

test("resting on a knob shows its tip after the delay, with the title and body of the table", async () => {
  const { page } = await openPage(browser);
  await withoutMotion(page);
  await timeTheTip(page);
  await hover(page, "#knob-lfo_rate");
  await waitForTip(page);
  const { arrived, shown } = await page.evaluate(() => window.tipTiming);
  assert.ok(shown - arrived >= 349, `shown ${shown - arrived} ms after the pointer arrived (the delay is 350 ms)`);
  assert.equal(await page.textContent("#tooltip .tip-title"), I18N.lfo_rate.en.t);
  assert.equal(await page.textContent("#tooltip .tip-body"), I18N.lfo_rate.en.b);
  assert.equal(await page.getAttribute("#tooltip", "aria-hidden"), "false");

  const knob = await page.locator("#knob-lfo_rate").boundingBox();
  const tip = await tipBox(page);
  assert.equal(tip.placement, "above");
  assert.ok(Math.abs(tip.bottom + 8 - knob.y) < 1, "8 px above the control");
  assert.ok(Math.abs(tip.left + tip.arrowX - (knob.x + knob.width / 2)) < 1, "the arrow points at the control's middle");
});

test("moving within one control keeps its tip; a press hides it until release; leaving hides it", async () => {
  const { page } = await openPage(browser);
  await hover(page, "#knob-position");
  await waitForTip(page);
  const { x, y } = await centreOf(page, "#knob-position");
  await page.mouse.move(x - 14, y + 14); // onto the stem (at its start angle): a child of the same knob
  await page.waitForTimeout(50);
  assert.equal(await tipShown(page), true);
  await page.mouse.down();
  assert.equal(await tipShown(page), false);
  await page.waitForTimeout(500);
  assert.equal(await tipShown(page), false, "no tip while the button is down");
  await page.mouse.up();
  await page.mouse.move(600, 760);
  assert.equal(await tipShown(page), false);
});

test("near the top a tip goes below its control; near the right edge it stays 8 px inside", async () => {
  const { page } = await openPage(browser);
  await withoutMotion(page);
  await hover(page, "#gear-btn");
  await waitForTip(page);
  const gear = await page.locator("#gear-btn").boundingBox();
  const tip = await tipBox(page);
  assert.equal(tip.placement, "below");
  assert.ok(Math.abs(tip.top - (gear.y + gear.height + 8)) < 1);
  assert.ok(Math.abs(tip.right - (1120 - 8)) < 1, "pushed left to 8 px from the window's edge: " + tip.right);
  assert.ok(tip.arrowX <= tip.width - 10 && tip.arrowX >= 10);
});

test("the hover-help switch silences tips but the gear's, and is remembered", async () => {
  const { page } = await openPage(browser);
  await page.click("#gear-btn");
  await page.click("#tips-toggle");
  assert.equal(await page.getAttribute("#tips-toggle", "aria-pressed"), "false");
  assert.equal(await page.evaluate(() => localStorage.getItem("quil.tipsEnabled")), "false");
  await page.keyboard.press("Escape");
  await hover(page, "#knob-amp_decay");
  await page.waitForTimeout(600);
  assert.equal(await tipShown(page), false);
  await hover(page, "#gear-btn");
  await waitForTip(page);
  assert.equal(await page.textContent("#tooltip .tip-title"), I18N.settings.en.t);
});

test("the switch's caption reads at a contrast of at least 4.5:1, lit and unlit", async () => {
  const { page } = await openPage(browser);
  await page.click("#gear-btn");
  for (const pressed of ["true", "false"]) {
    assert.equal(await page.getAttribute("#tips-toggle", "aria-pressed"), pressed);
    const contrast = await lowestContrast(page, "#tips-toggle");
    assert.ok(contrast >= 4.5, `aria-pressed ${pressed}: ${contrast.toFixed(2)}:1`);
    await page.click("#tips-toggle");
  }
});

test("a stored 'false' starts with hover help off; anything else starts it on", async () => {
  for (const [stored, pressed] of [["false", "false"], ["true", "true"], ["no", "true"]]) {
    const { page } = await openPage(browser, { storage: { "quil.tipsEnabled": stored } });
    assert.equal(await page.getAttribute("#tips-toggle", "aria-pressed"), pressed, `stored ${stored}`);
    await page.close();
  }
});

test("tips follow the language", async () => {
  const { page } = await openPage(browser, { language: "fr" });
  await page.waitForFunction(() => document.documentElement.lang === "fr");
  await hover(page, "#knob-position");
  await waitForTip(page);
  const entry = I18N.position.fr ?? I18N.position.en;
  assert.equal(await page.textContent("#tooltip .tip-title"), entry.t);
});
