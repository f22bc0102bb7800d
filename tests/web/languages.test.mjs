// Languages: switching through the settings popover repaints every caption, accessible name and
// tip from the text table and moves no control; the plug-in's stored language is applied at
// start; token values are written literally. Saves a screenshot per language for a person.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser, openPage, SOURCE_DIR, ARTIFACTS_DIR } from "./support/harness.mjs";

const table = await import(pathToFileURL(path.join(SOURCE_DIR, "Source/ui/public/js/i18n.js")));
const { LANGUAGES, LABELS, I18N } = table;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// What the page must show for a key, worked out from the table itself.
function expectedText(key, lang, vars) {
  const entry = LABELS[key] ?? I18N[key];
  assert.ok(entry, "key in the table: " + key);
  const text = (entry[lang] ?? entry.en).t;
  return vars ? text.replace(/\{(\w+)\}/g, (token, name) => (name in vars ? String(vars[name]) : token)) : text;
}

// Every painted text, accessible name and tip of the page.
const paintedTexts = (page) => page.evaluate(() => ({
  labels: [...document.querySelectorAll("[data-i18n]")].map((el) =>
    [el.getAttribute("data-i18n"), el.textContent, JSON.parse(el.getAttribute("data-i18n-vars") || "null")]),
  arias: [...document.querySelectorAll("[data-i18n-aria]")].map((el) => [el.getAttribute("data-i18n-aria"), el.getAttribute("aria-label")]),
  tips: [...document.querySelectorAll("[data-tip-title]")].map((el) => el.getAttribute("data-tip-title")),
}));

// Boxes of everything a person clicks or reads beside a caption that changes with the language.
const LAYOUT_SELECTORS = [".title-block", ".bank-caption", "#combo-bank", "#importBtn", "#sourceReadout", "#gear-btn",
  "#bankWrap", "#cycleWrap", "#harmWrap", ".legend", "[id^=knob-]", "[id^=val-]", "[id^=seg-] button", ".lesson-buttons",
  "#lessonCaption", "#keyboard", ".preset-caption", "#preset-save", "#preset-delete", "#preset-select", "#octDown", "#octUp",
  "#menvWrap", "#ampWrap"];
const layoutBoxes = (page) => page.evaluate((selectors) => selectors.flatMap((selector) =>
  [...document.querySelectorAll(selector)].filter((el) => el.offsetParent !== null).map((el) => {
    const r = el.getBoundingClientRect();
    return [selector + "#" + (el.id || el.dataset.v || ""), Math.round(r.x * 2) / 2, Math.round(r.y * 2) / 2, Math.round(r.width * 2) / 2, Math.round(r.height * 2) / 2];
  })), LAYOUT_SELECTORS);

async function chooseLanguage(page, code) {
  if (!(await page.isVisible("#settings-popover"))) await page.click("#gear-btn");
  await page.selectOption("#lang-select", code);
  await page.keyboard.press("Escape");
  await page.waitForFunction((c) => document.documentElement.lang === c, code);
}

test("switching language repaints every caption, name and tip, tells the plug-in, and moves no control", async () => {
  const { page, native, problems } = await openPage(browser);
  await page.evaluate(() => document.fonts.ready);
  const englishBoxes = await layoutBoxes(page);
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  for (const lang of ["fr", "zh-Hans", "en"]) {
    await chooseLanguage(page, lang);
    assert.equal(await native.language(), lang);
    const { labels, arias, tips } = await paintedTexts(page);
    for (const [key, text, vars] of labels) assert.equal(text, expectedText(key, lang, vars), `${lang} ${key}`);
    for (const [key, text] of arias) assert.equal(text, expectedText(key, lang), `${lang} aria ${key}`);
    assert.equal(tips.length, 44);
    assert.equal(await page.getAttribute("#knob-lfo_rate", "data-tip-title"), expectedText("lfo_rate", lang));
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(await layoutBoxes(page), englishBoxes, `${lang}: a control moved`);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, `page-${lang}.png`) });
  }
  assert.deepEqual(await native.calls("setUiLanguage"), [["fr"], ["zh-Hans"], ["en"]]);
  assert.deepEqual(problems, []);
});

test("the page starts in English and then in the plug-in's language", async () => {
  for (const lang of LANGUAGES) {
    const { page } = await openPage(browser, { language: lang });
    await page.waitForFunction((c) => document.documentElement.lang === c, lang);
    assert.equal(await page.locator("#lang-select").inputValue(), lang);
    assert.equal(await page.textContent(".bank-caption"), expectedText("label.bank", lang));
    await page.close();
  }
});

test("token values are written as they are, and follow a change of language", async () => {
  const { page } = await openPage(browser);
  const texts = await page.evaluate(() => {
    const make = () => document.body.appendChild(document.createElement("div"));
    const named = make();
    const counted = make();
    const raw = make();
    const partial = make();
    window.__setLabel(named, "readout.importedName", { file: "position" });
    window.__setLabel(counted, "src.importedMeta", { n: 7 });
    window.__setLabel(raw, "label.bank");
    raw.textContent = "";
    window.__setLabel(partial, "src.importedMeta", { m: 7 });
    const before = [named.textContent, counted.textContent, partial.textContent];
    // A readout written as language-neutral text stays as it is.
    raw.setAttribute("data-probe", "");
    window.__setLanguage("fr");
    return { before, after: [named.textContent, counted.textContent], rawLabelled: raw.hasAttribute("data-i18n") };
  });
  assert.deepEqual(texts.before, [
    expectedText("readout.importedName", "en", { file: "position" }),
    expectedText("src.importedMeta", "en", { n: 7 }),
    expectedText("src.importedMeta", "en"),
  ]);
  assert.match(texts.before[0], /position/);
  assert.match(texts.before[2], /\{n\}/);
  assert.deepEqual(texts.after, [expectedText("readout.importedName", "fr", { file: "position" }),
                                 expectedText("src.importedMeta", "fr", { n: 7 })]);
});

test("a readout written as raw text keeps it across a change of language", async () => {
  const { page } = await openPage(browser);
  await page.evaluate(() => window.__setLanguage("zh-Hans"));
  assert.equal(await page.textContent("#val-output_level"), "\u22126.0 dB");
  assert.equal(await page.getAttribute("#val-output_level", "data-i18n"), null);
});

test("the settings popover opens from the gear and closes on Escape or a press outside", async () => {
  const { page } = await openPage(browser);
  await page.keyboard.press("Escape"); // closed: nothing happens
  assert.equal(await page.isVisible("#settings-popover"), false);
  await page.click("#gear-btn");
  assert.equal(await page.isVisible("#settings-popover"), true);
  assert.equal(await page.getAttribute("#gear-btn", "aria-expanded"), "true");
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#settings-popover"), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "gear-btn");
  await page.click("#gear-btn");
  await page.mouse.move(100, 500);
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await page.isVisible("#settings-popover"), false);
  assert.equal(await page.getAttribute("#gear-btn", "aria-expanded"), "false");
});
