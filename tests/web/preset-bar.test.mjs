// The preset bar against a stateful stand-in of the processor's presets: the list with its
// captions, the arrows, the save and delete popovers with their refusals and confirmations, the
// modified dot, names from files shown as text, and the panel without its module. Saves a
// screenshot with the save popover open and a lesson lit.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser, openPage, SOURCE_DIR, ARTIFACTS_DIR } from "./support/harness.mjs";

const { LABELS } = await import(pathToFileURL(path.join(SOURCE_DIR, "Source/ui/public/js/i18n.js")));
const caption = (key, lang = "en", vars = {}) =>
  LABELS[key][lang].t.replace(/\{(\w+)\}/g, (token, name) => (name in vars ? String(vars[name]) : token));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const FACTORY_NAMES = ["Init - Additive Build", "Stepped Scan", "Smooth Scan", "Alias Demo", "Drive Sweep", "Vowel Pad",
  "Pulse Narrowing", "8-bit PPG", "4-bit PPG"];
const FACTORY_CAPTION_KEYS = ["preset.init", "preset.steppedScan", "preset.smoothScan", "label.lessonAliasDemo",
  "label.lessonDriveSweep", "label.lessonVowelPad", "preset.pulseNarrowing", "label.lessonPpg8bit", "preset.ppg4bit"];

// Opens the page and waits until the preset start-up has read its catalog twice.
async function openPresets(options = {}) {
  const s = await openPage(browser, options);
  await s.page.waitForFunction(() => window.__nativeSide.received.filter((m) => m.fn === "getPresetCatalog").length >= 2);
  await s.page.waitForFunction(() => document.querySelectorAll("#preset-select option").length >= 9);
  return s;
}

const options = (page) => page.evaluate(() => [...document.getElementById("preset-select").options].map((o) => ({
  value: o.value, text: o.textContent, disabled: o.disabled, selected: o.selected,
})));
const shownPreset = (page) => page.evaluate(() => {
  const select = document.getElementById("preset-select");
  return { value: select.value, text: select.options[select.selectedIndex]?.textContent };
});
const waitForShown = (page, value) =>
  page.waitForFunction((v) => document.getElementById("preset-select").value === v, value);
const message = (page) => page.locator("#preset-pop-msg").textContent();
const range = (page) => page.locator("#octRange").textContent();
const popoverOpen = (page) => page.isVisible("#preset-popover");
const idle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));

async function typeName(page, name) {
  await page.fill("#preset-name", "");
  await page.type("#preset-name", name);
}

describe("the list and the arrows", () => {
  test("factory presets under their captions in each language, a separator, then user names as stored", async () => {
    const { page, problems } = await openPresets({ presets: { user: ["zephyr", "Bass <b>deep</b> & wide", "Airy"] } });
    const listed = await options(page);
    assert.deepEqual(listed.map((o) => o.value),
      [...FACTORY_NAMES, "", "Airy", "Bass <b>deep</b> & wide", "zephyr"]);
    assert.deepEqual(listed.slice(0, 9).map((o) => o.text), FACTORY_CAPTION_KEYS.map((key) => caption(key)));
    assert.deepEqual(listed[9], { value: "", text: "\u2500\u2500\u2500\u2500", disabled: true, selected: false });
    assert.equal(listed[11].text, "Bass <b>deep</b> & wide");
    assert.equal(await page.locator("#preset-select b").count(), 0);
    assert.deepEqual(await shownPreset(page), { value: "Init - Additive Build", text: caption("preset.init") });

    await page.click("#gear-btn");
    await page.selectOption("#lang-select", "zh-Hans");
    await page.keyboard.press("Escape");
    const translated = await options(page);
    assert.deepEqual(translated.slice(0, 9).map((o) => o.text), FACTORY_CAPTION_KEYS.map((key) => caption(key, "zh-Hans")));
    assert.equal(translated[11].text, "Bass <b>deep</b> & wide", "a user name is never translated");
    assert.deepEqual(problems, []);
  });

  test("the arrows load the processor's neighbours; reaching the Alias Demo preset sets octave 6, a restore of it does not", async () => {
    const { page, native } = await openPresets({ presets: { user: ["Mine"] } });
    await page.click("#preset-next");
    await waitForShown(page, "Stepped Scan");
    await page.click("#preset-prev");
    await waitForShown(page, "Init - Additive Build");
    await page.click("#preset-prev"); // wraps to the last user preset
    await waitForShown(page, "Mine");
    assert.deepEqual(await native.calls("loadPreset"), [["Stepped Scan"], ["Init - Additive Build"], ["Mine"]]);

    await native.presets.restore("Alias Demo");
    await waitForShown(page, "Alias Demo");
    assert.equal(await range(page), "C3\u2013C5");
    await native.presets.restore("Smooth Scan");
    await waitForShown(page, "Smooth Scan");
    await page.click("#preset-next");
    await waitForShown(page, "Alias Demo");
    assert.equal(await range(page), "C6\u2013C8");
  });

  test("choosing from the list loads the preset; a refused load puts the shown choice back", async () => {
    const { page, native } = await openPresets();
    await page.selectOption("#preset-select", "Alias Demo");
    await waitForShown(page, "Alias Demo");
    await page.waitForFunction(() => document.getElementById("lesson-aliasDemo").getAttribute("aria-pressed") === "true");
    assert.equal(await range(page), "C6\u2013C8");

    await native.arrange("loadPreset", { result: false });
    await page.selectOption("#preset-select", "Vowel Pad");
    await waitForShown(page, "Alias Demo");
    assert.deepEqual(await native.calls("loadPreset"), [["Alias Demo"], ["Vowel Pad"]]);
  });

  test("a current preset the list does not hold shows as a disabled entry at the top; none shows a dash", async () => {
    const { page, native } = await openPresets({ presets: { user: ["Kept"] } });
    const gone = "<i>Gone</i> preset";
    await native.presets.restore(gone);
    await waitForShown(page, gone);
    const listed = await options(page);
    assert.deepEqual(listed[0], { value: gone, text: gone, disabled: true, selected: true });
    assert.equal(await page.locator("#preset-select i").count(), 0);
    assert.equal(await page.getAttribute("#preset-delete", "aria-disabled"), "true");
    // The unknown name made the page read the catalog again.
    assert.ok((await native.calls("getPresetCatalog")).length >= 3);

    await native.presets.restore("");
    await page.waitForFunction(() => document.getElementById("preset-select").options[0].textContent === "\u2014");
    assert.equal((await options(page)).filter((o) => o.text === gone).length, 0, "the old entry went");
  });

  test("the modified dot follows the processor's report", async () => {
    const { page, native } = await openPresets();
    const dotShown = () => page.evaluate(() => getComputedStyle(document.querySelector(".modified-dot")).visibility === "visible");
    assert.equal(await dotShown(), false);
    await native.presets.setModified(true);
    await page.waitForFunction(() => document.getElementById("presetPanel").classList.contains("modified"));
    assert.equal(await dotShown(), true);
    await native.presets.setModified(false);
    await page.waitForFunction(() => !document.getElementById("presetPanel").classList.contains("modified"));
  });
});

describe("saving", () => {
  test("refusals: an empty name, and a factory preset's name or caption in any case and any language", async () => {
    const { page, native } = await openPresets();
    await page.click("#preset-save");
    assert.equal(await page.locator("#preset-pop-title").textContent(), caption("preset.saveTitle"));
    assert.equal(await page.inputValue("#preset-name"), "", "a factory preset is not offered for saving over");
    const refusals = [
      ["", "preset.errEmpty"], ["    ", "preset.errEmpty"],
      ["alias demo", "preset.errFactoryName"], ["INIT - ADDITIVE BUILD", "preset.errFactoryName"],
      [caption("label.lessonAliasDemo", "fr").toUpperCase(), "preset.errFactoryName"],
      [caption("preset.pulseNarrowing", "zh-Hans"), "preset.errFactoryName"],
      [caption("preset.init", "en"), "preset.errFactoryName"],
    ];
    for (const [name, key] of refusals) {
      await typeName(page, name);
      await page.click("#preset-pop-ok");
      assert.equal(await message(page), caption(key), JSON.stringify(name));
    }
    assert.equal((await native.calls("savePreset")).length, 0);
    assert.equal(await popoverOpen(page), true);
  });

  test("a new name is saved with Enter, listed and shown; a failed save keeps the popover open", async () => {
    const { page, native } = await openPresets();
    await page.click("#preset-save");
    await typeName(page, "  Dusk Pad ");
    await page.press("#preset-name", "Enter");
    await page.waitForFunction(() => document.getElementById("preset-popover").hidden);
    assert.deepEqual(await native.calls("savePreset"), [["Dusk Pad"]]);
    await waitForShown(page, "Dusk Pad");
    assert.deepEqual((await options(page)).slice(9).map((o) => o.value), ["", "Dusk Pad"]);
    assert.equal(await page.getAttribute("#preset-delete", "aria-disabled"), "false");

    await native.arrange("savePreset", { result: false });
    await page.click("#preset-save");
    assert.equal(await page.inputValue("#preset-name"), "Dusk Pad", "a user preset is offered for saving over itself");
    await typeName(page, "Other");
    await page.click("#preset-pop-ok");
    await page.waitForFunction((t) => document.getElementById("preset-pop-msg").textContent === t, caption("preset.errSave"));
    assert.equal(await popoverOpen(page), true);
  });

  test("a name matching a user preset in another case asks first, and saves under the stored name", async () => {
    const { page, native } = await openPresets({ presets: { user: ["My <Pad>"] } });
    await page.click("#preset-save");
    await typeName(page, "my <pad>");
    await page.click("#preset-pop-ok");
    assert.equal(await message(page), caption("preset.confirmReplace", "en", { name: "My <Pad>" }));
    // Changing the text in between asks again.
    await typeName(page, "my <pad");
    assert.equal(await message(page), "");
    await typeName(page, "MY <PAD>");
    await page.click("#preset-pop-ok");
    assert.equal(await message(page), caption("preset.confirmReplace", "en", { name: "My <Pad>" }));
    assert.equal((await native.calls("savePreset")).length, 0);
    await page.click("#preset-pop-ok");
    await page.waitForFunction(() => document.getElementById("preset-popover").hidden);
    assert.deepEqual(await native.calls("savePreset"), [["My <Pad>"]]);
    assert.deepEqual(await native.presets.user(), ["My <Pad>"]);
    await waitForShown(page, "My <Pad>");
  });

  test("the popover closes with Cancel, Escape, the Save button and a press elsewhere, but not with a press inside", async () => {
    const { page } = await openPresets();
    const closers = [
      (p) => p.click("#preset-pop-cancel"),
      (p) => p.keyboard.press("Escape"),
      (p) => p.click("#preset-save"),
      (p) => p.click("#knob-position"),
    ];
    for (const close of closers) {
      await page.click("#preset-save");
      await page.click("#preset-pop-title");
      assert.equal(await popoverOpen(page), true);
      await close(page);
      assert.equal(await popoverOpen(page), false);
    }
  });
});

describe("deleting", () => {
  test("a factory preset cannot be deleted: the button says so and opens nothing", async () => {
    const { page, native } = await openPresets({ presets: { user: ["Mine"] } });
    assert.equal(await page.getAttribute("#preset-delete", "aria-disabled"), "true");
    // Only marked disabled, so a person can still press it (and read its tip).
    await page.click("#preset-delete", { force: true });
    assert.equal(await popoverOpen(page), false);
    assert.equal((await native.calls("deletePreset")).length, 0);
  });

  test("deleting the current user preset asks with its name, then the panel shows no preset", async () => {
    const name = 'Lead "<script>x</script>"';
    const { page, native, problems } = await openPresets({ presets: { user: [name, "Other"], active: name } });
    await waitForShown(page, name);
    await page.click("#preset-delete");
    assert.equal(await popoverOpen(page), true);
    assert.equal(await page.locator("#preset-pop-title").textContent(), caption("preset.confirmDelete", "en", { name }));
    assert.equal(await page.locator("#preset-popover script").count(), 0);
    assert.equal(await page.isVisible("#preset-name"), false);
    assert.equal(await page.locator("#preset-pop-ok").textContent(), caption("preset.delete"));
    // A second click closes it; a third asks again.
    await page.click("#preset-delete");
    assert.equal(await popoverOpen(page), false);
    await page.click("#preset-delete");
    await page.click("#preset-pop-ok");
    await page.waitForFunction(() => document.getElementById("preset-popover").hidden);
    assert.deepEqual(await native.calls("deletePreset"), [[name]]);
    await page.waitForFunction(() => document.getElementById("preset-select").options[0].textContent === "\u2014");
    assert.deepEqual((await options(page)).slice(10).map((o) => o.value), ["", "Other"]);
    assert.equal(await page.getAttribute("#preset-delete", "aria-disabled"), "true");
    assert.deepEqual(problems, []);
  });
});

test("without its module the preset panel is dimmed and disabled, and the rest of the page works", async () => {
  const missingModule = (page) => page.route("**/modules/preset-manager.js", (route) => route.fulfill({ status: 404, body: "" }));
  const { page, native } = await openPage(browser, { beforeLoad: missingModule });
  await page.waitForFunction(() => document.getElementById("presetPanel").classList.contains("unavailable"));
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("presetPanel")).opacity), "0.5");
  for (const id of ["preset-save", "preset-delete", "preset-prev", "preset-next", "preset-select", "preset-name"])
    assert.equal(await page.isDisabled("#" + id), true, id);
  await page.click("#lesson-ppg8bit");
  await page.waitForFunction(() => document.getElementById("lesson-ppg8bit").getAttribute("aria-pressed") === "true");
  assert.deepEqual(await native.calls("applyFactoryPreset"), [["ppg8bit"]]);
});

test("screenshot: the save popover open over a lit lesson", async () => {
  const { page } = await openPresets({ presets: { user: ["Dusk Pad", "Glass Bells"] } });
  await page.click("#lesson-vowelPad");
  await page.waitForFunction(() => document.getElementById("lesson-vowelPad").getAttribute("aria-pressed") === "true");
  await waitForShown(page, "Vowel Pad");
  await page.click("#preset-save");
  await page.type("#preset-name", "Dusk pad");
  await page.click("#preset-pop-ok");
  await page.evaluate(() => document.fonts.ready);
  await idle(page);
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  await page.screenshot({ path: path.join(ARTIFACTS_DIR, "preset-popover-lesson.png") });
});
