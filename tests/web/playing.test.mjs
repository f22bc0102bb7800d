// Lessons, the on-screen and computer keyboards, and audio import, driven as a person drives them
// (clicks, keys, pointer presses, file drops), checking what the page shows and what the native
// side receives: uiMidi notes, applyFactoryPreset ids, importAudio and importDroppedAudio calls.
import { test, describe, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser, openPage, centreOf, SOURCE_DIR } from "./support/harness.mjs";
import { lowestContrast } from "./support/contrast.mjs";

const { LABELS } = await import(pathToFileURL(path.join(SOURCE_DIR, "Source/ui/public/js/i18n.js")));
const english = (key, vars = {}) => LABELS[key].en.t.replace(/\{(\w+)\}/g, (token, name) => (name in vars ? String(vars[name]) : token));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const LESSONS = ["steppedSmooth", "aliasDemo", "driveSweep", "vowelPad", "ppg8bit"];
const text = (page, selector) => page.locator(selector).textContent();
const pressed = (page, selector) => page.getAttribute(selector, "aria-pressed");
const range = (page) => text(page, "#octRange");

// The notes the native side has received, as [note, on, velocity].
const midi = (native) => native.calls("uiMidi");
const waitForCalls = (page, fn, count, options = {}) =>
  page.waitForFunction(([name, n]) => window.__nativeSide.received.filter((m) => m.fn === name).length >= n, [fn, count], options);
// Lets every call the page has started reach the native side, then reads them.
async function settledMidi(page, native) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  return midi(native);
}

describe("lessons", () => {
  let s;
  beforeEach(async () => { s = await openPage(browser); });

  test("each lesson applies its factory preset and lights, with its caption, only when the processor reports it", async () => {
    const { page, native, problems } = s;
    await native.presets.holdEvents(true);
    for (const [i, id] of LESSONS.entries()) {
      await page.click("#lesson-" + id);
      await waitForCalls(page, "applyFactoryPreset", i + 1);
      assert.deepEqual((await native.calls("applyFactoryPreset"))[i], [id]);
      // Answered, but not yet reported: the click alone lights nothing.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 80)));
      assert.equal(await pressed(page, "#lesson-" + id), "false", id);
      await native.presets.holdEvents(false);
      await page.waitForFunction((lesson) => document.getElementById("lesson-" + lesson).getAttribute("aria-pressed") === "true", id);
      assert.equal(await text(page, "#lessonCaption"), english("tour.caption." + id));
      const lit = await page.locator(".lesson-buttons [aria-pressed=true]").count();
      assert.equal(lit, 1, "one lesson lit at a time");
      await native.presets.holdEvents(true);
    }
    assert.deepEqual(problems, []);
  });

  test("an edit darkens the lesson and keeps its caption; a restore lights it without moving the keyboard", async () => {
    const { page, native } = s;
    await native.presets.restore("Vowel Pad");
    await page.waitForFunction(() => document.getElementById("lesson-vowelPad").getAttribute("aria-pressed") === "true");
    await native.presets.setModified(true);
    await page.waitForFunction(() => document.getElementById("lesson-vowelPad").getAttribute("aria-pressed") === "false");
    assert.equal(await text(page, "#lessonCaption"), english("tour.caption.vowelPad"));

    await native.presets.restore("Alias Demo");
    await page.waitForFunction(() => document.getElementById("lesson-aliasDemo").getAttribute("aria-pressed") === "true");
    assert.equal(await range(page), "C3\u2013C5");
    // A preset that is no lesson shows the hint.
    await native.presets.restore("Pulse Narrowing");
    await page.waitForFunction((hint) => document.getElementById("lessonCaption").textContent === hint, english("tour.hint"));
    assert.equal(await page.locator(".lesson-buttons [aria-pressed=true]").count(), 0);
  });

  test("the Alias Demo lesson moves the keyboard to octave 6 at once", async () => {
    await s.page.click("#lesson-aliasDemo");
    assert.equal(await range(s.page), "C6\u2013C8");
    await s.page.click("#lesson-vowelPad");
    assert.equal(await range(s.page), "C6\u2013C8", "the other lessons leave the octave alone");
  });
});

describe("keyboard", () => {
  let s;
  beforeEach(async () => { s = await openPage(browser); });

  test("a w s e d f t g y h u j k play the 13 semitones up from the lowest C, and light their keys", async () => {
    const { page, native } = s;
    const keys = "awsedftgyhujk";
    for (const [i, key] of [...keys].entries()) {
      await page.keyboard.down(key);
      assert.ok(await page.locator(`#keyboard .key[data-note="${48 + i}"].held`).count(), "key lit while held: " + key);
      await page.keyboard.up(key);
    }
    const notes = await settledMidi(page, native);
    const expected = [...keys].flatMap((_, i) => [[48 + i, true, 0.8], [48 + i, false, 0]]);
    assert.deepEqual(notes, expected);
    assert.equal(await page.locator("#keyboard .key.held").count(), 0);
    // Letter case does not matter, and keys outside the map pass through.
    await page.keyboard.down("Shift");
    await page.keyboard.press("A");
    await page.keyboard.up("Shift");
    await page.keyboard.press("q");
    assert.deepEqual((await settledMidi(page, native)).slice(expected.length), [[48, true, 0.8], [48, false, 0]]);
  });

  test("the keyboard shows two octaves and a top C; z and x move it within octaves 1 to 7", async () => {
    const { page } = s;
    assert.equal(await page.locator("#keyboard .key.white").count(), 15);
    assert.equal(await page.locator("#keyboard .key.black").count(), 10);
    assert.deepEqual(await page.locator("#keyboard .key-name").allTextContents(), ["C3", "C4", "C5"]);
    assert.equal(await range(page), "C3\u2013C5");
    const steps = [["z", "C2\u2013C4"], ["z", "C1\u2013C3"], ["z", "C1\u2013C3"], ["x", "C2\u2013C4"]];
    for (const [key, shown] of steps) {
      await page.keyboard.press(key);
      assert.equal(await range(page), shown, "after " + key);
    }
    for (let i = 0; i < 6; ++i) await page.click("#octUp");
    assert.equal(await range(page), "C7\u2013C9");
    await page.click("#octDown");
    assert.equal(await range(page), "C6\u2013C8");
  });

  test("a held key's name reads at a contrast of at least 4.5:1 on its green", async () => {
    const { page } = s;
    await page.keyboard.down("a");
    assert.equal(await page.locator('#keyboard .key[data-note="48"].held').count(), 1);
    const contrast = await lowestContrast(page, '#keyboard .key[data-note="48"] .key-name');
    assert.ok(contrast >= 4.5, `${contrast.toFixed(2)}:1`);
    await page.keyboard.up("a");
  });

  test("at octave 7, x keeps the octave and still releases the held note", async () => {
    const { page, native } = s;
    for (let i = 0; i < 4; ++i) await page.keyboard.press("x");
    await page.keyboard.down("k");
    await page.keyboard.press("x");
    assert.equal(await range(page), "C7\u2013C9");
    await page.keyboard.up("k");
    assert.deepEqual(await settledMidi(page, native), [[108, true, 0.8], [108, false, 0]]);
  });

  test("pressing x while holding a stops the note at once; releasing a afterwards sends nothing", async () => {
    const { page, native } = s;
    await page.keyboard.down("a");
    await page.keyboard.press("x");
    assert.deepEqual(await settledMidi(page, native), [[48, true, 0.8], [48, false, 0]]);
    await page.keyboard.up("a");
    assert.equal((await settledMidi(page, native)).length, 2);
  });

  test("a key held by the computer keyboard and the pointer sounds once and stops after both let go", async () => {
    const { page, native } = s;
    const lowC = await centreOf(page, '#keyboard .key[data-note="48"]');
    for (const order of [["key", "pointer"], ["pointer", "key"]]) {
      const before = (await settledMidi(page, native)).length;
      await page.keyboard.down("a");
      await page.mouse.move(lowC.x, lowC.y + 15);
      await page.mouse.down();
      // Moving over another key while pressed plays nothing new.
      await page.mouse.move(lowC.x + 60, lowC.y + 15);
      for (const hand of order) {
        if (hand === "key") await page.keyboard.up("a");
        else await page.mouse.up();
        const sent = (await settledMidi(page, native)).slice(before);
        const offs = sent.filter(([, on]) => !on).length;
        assert.equal(offs, hand === order[1] ? 1 : 0, `${order}: after releasing the ${hand}`);
      }
      assert.deepEqual((await settledMidi(page, native)).slice(before), [[48, true, 0.8], [48, false, 0]]);
    }
  });

  test("a black key plays its sharp; the pointer plays the key under it", async () => {
    const { page, native } = s;
    await page.click('#keyboard .key[data-note="49"]');
    await page.click('#keyboard .key[data-note="72"]');
    assert.deepEqual(await settledMidi(page, native), [[49, true, 0.8], [49, false, 0], [72, true, 0.8], [72, false, 0]]);
  });

  test("held notes are released when the window loses focus, the page hides or the focus moves into a field", async () => {
    const { page, native } = s;
    // Every way the page could miss a key's release lets go of everything it holds.
    const losses = [
      ["the window loses focus", () => page.evaluate(() => window.dispatchEvent(new Event("blur")))],
      ["the page is hidden", () => native.setVisible(false)],
      // Clicked by the other hand: the test's one mouse is holding a key.
      ["the focus moves into the preset name field", () => page.evaluate(() => document.getElementById("preset-save").click())],
    ];
    const highC = await centreOf(page, '#keyboard .key[data-note="72"]');
    for (const [what, lose] of losses) {
      const before = (await settledMidi(page, native)).length;
      await page.keyboard.down("a");
      await page.mouse.move(highC.x, highC.y + 15);
      await page.mouse.down();
      await waitForCalls(page, "uiMidi", before + 2);
      await lose();
      const sent = (await settledMidi(page, native)).slice(before);
      assert.deepEqual(sent.filter(([, on]) => !on).map(([note]) => note).sort(), [48, 72], what);
      // The later releases find nothing to stop.
      await page.keyboard.up("a");
      await page.mouse.up();
      assert.equal((await settledMidi(page, native)).length, before + 4, what);
      assert.equal(await page.locator("#keyboard .key.held").count(), 0, what);
      await native.setVisible(true);
      await page.keyboard.press("Escape");
    }
  });

  test("after a pick with the pointer in a drop-down the keys play at once; a menu chosen from with the keys keeps them", async () => {
    const { page, native } = s;
    const picks = [["#combo-bank", 1], ["#preset-select", 2], ["#lang-select", 1]];
    for (const [select, index] of picks) {
      if (select === "#lang-select") await page.click("#gear-btn");
      const before = (await settledMidi(page, native)).length;
      await page.locator(select).dispatchEvent("pointerdown");
      await page.locator(select).focus();
      await page.locator(select).selectOption({ index });
      await page.keyboard.press("a");
      assert.deepEqual((await settledMidi(page, native)).slice(before).map(([note, on]) => [note, on]), [[48, true], [48, false]], select);
      assert.equal(await page.evaluate(() => document.activeElement === document.body), true, select);
      await page.keyboard.press("Escape");
    }

    await page.locator("#combo-bank").focus();
    await page.keyboard.press("ArrowDown");
    const before = (await settledMidi(page, native)).length;
    await page.keyboard.press("a");
    assert.equal(await page.evaluate(() => document.activeElement.id), "combo-bank");
    assert.equal((await settledMidi(page, native)).length, before);
  });

  test("typing a preset name, repeated keys and shortcuts play nothing", async () => {
    const { page, native } = s;
    await page.click("#preset-save");
    await page.keyboard.type("dusk pad");
    assert.equal(await page.inputValue("#preset-name"), "dusk pad");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+a");
    await page.keyboard.down("s");
    await page.keyboard.down("s"); // an auto-repeat
    await page.keyboard.up("s");
    assert.deepEqual(await settledMidi(page, native), [[50, true, 0.8], [50, false, 0]]);
  });
});

// ---- import ------------------------------------------------------------------------------------

// Drops real files, built the way Chromium builds a drop's data.
function dropFiles(page, files) {
  return page.evaluate((list) => {
    const data = new DataTransfer();
    for (const { name, bytes, size } of list)
      data.items.add(new File([bytes ? new Uint8Array(bytes) : new Uint8Array(size)], name));
    document.getElementById("cycleWrap").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, files);
}

// Drops what a test cannot build as real data: a folder, a file known only by its file-system
// entry, a file of a given size whose bytes are never read.
function dropStandIn(page, kind, name, size = 3) {
  return page.evaluate(([what, fileName, fileSize]) => {
    const file = { name: fileName, size: fileSize, arrayBuffer: async () => new Uint8Array([7, 8, 9]).buffer };
    const entry = { name: fileName, isDirectory: what === "folder", isFile: what !== "folder", file: (ok) => ok(file) };
    const data = what === "sized"
      ? { items: [{}], files: [file] }
      : { items: [{ webkitGetAsEntry: () => entry }], files: [] };
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(drop, "dataTransfer", { value: data });
    document.dispatchEvent(drop);
  }, [kind, name, size]);
}

const metaLine = (page) => text(page, "#sourceReadout .src-meta");
const waitForMeta = (page, expected) =>
  page.waitForFunction((t) => document.querySelector("#sourceReadout .src-meta").textContent === t, expected);
const FRAME = Array.from({ length: 128 }, (_, k) => Math.round(1000 * Math.sin((2 * Math.PI * k) / 128)) / 1000);

describe("import", () => {
  let s;
  beforeEach(async () => { s = await openPage(browser); });

  test("the Import button opens the editor's chooser; while busy it shows so and ignores clicks", async () => {
    const { page, native } = s;
    await page.click("#importBtn");
    await waitForCalls(page, "importAudio", 1);
    await native.emit("importStatus", { state: "busy", filename: "loop.wav", frames: 0, error: "" });
    await page.waitForFunction(() => document.getElementById("importBtn").getAttribute("aria-busy") === "true");
    assert.equal(await text(page, "#importBtn .caption"), english("import.busy"));
    await page.click("#importBtn");
    await native.emit("importStatus", { state: "done", filename: "loop.wav", frames: 1, error: "" });
    await native.emit("bankUpdate", { bank: 5, imported: true, numFrames: 1, filename: "loop.wav", frames: [FRAME] });
    // Drawn in one render pass once the bank has arrived (the status alone may be drawn before it).
    await waitForMeta(page, english("src.importedMetaOne"));
    assert.equal(await page.getAttribute("#importBtn", "aria-busy"), "false");
    assert.equal(await text(page, "#importBtn .caption"), english("import.label"));
    assert.equal(await text(page, "#sourceReadout .src-name"), "loop.wav");
    assert.equal((await native.calls("importAudio")).length, 1);
  });

  test("the source readout: built-in, an empty imported bank asking for a file, an imported bank", async () => {
    const { page, native } = s;
    // The readout is filled from the bank event, which may come after the controls have reported.
    await waitForMeta(page, english("src.builtInMeta"));
    assert.equal(await text(page, "#sourceReadout .src-name"), english("src.builtIn"));
    await native.emit("bankUpdate", { bank: 5, imported: true, numFrames: 0, filename: "", frames: [] });
    await waitForMeta(page, english("src.emptyMeta"));
    assert.equal(await text(page, "#sourceReadout .src-name"), english("src.empty"));
    assert.ok(await page.locator("#importBtn.attention").count(), "the empty bank asks for a file");
    // While busy the button asks for nothing.
    await native.emit("importStatus", { state: "busy", filename: "x.wav", frames: 0, error: "" });
    await page.waitForFunction(() => !document.getElementById("importBtn").classList.contains("attention"));
    await native.emit("bankUpdate", { bank: 5, imported: true, numFrames: 3, filename: "choir.flac", frames: [FRAME, FRAME, FRAME] });
    await waitForMeta(page, english("src.importedMeta", { n: 3 }));
  });

  test("a dropped audio file is sent whole as base64 under its bare name, its extension in any case", async () => {
    const { page, native, problems } = s;
    const bytes = Array.from({ length: 70000 }, (_, i) => (i * 7919) % 256); // spans several encoding chunks
    await dropFiles(page, [{ name: "Field Take.WAV", bytes }, { name: "second.wav", bytes: [1] }]);
    await waitForCalls(page, "importDroppedAudio", 1);
    assert.deepEqual(await native.calls("importDroppedAudio"), [["Field Take.WAV", Buffer.from(bytes).toString("base64")]]);
    await page.waitForFunction(() => document.getElementById("importBtn").getAttribute("aria-busy") === "true");
    // A second drop while busy does nothing at all.
    await dropFiles(page, [{ name: "other.aiff", bytes: [1, 2] }]);
    await dropStandIn(page, "folder", "Loops");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.equal((await native.calls("importDroppedAudio")).length, 1);
    assert.equal(await metaLine(page), english("src.builtInMeta"));
    assert.deepEqual(problems, []);
  });

  test("a file only the drop's file-system entry can give is read through it", async () => {
    const { page, native } = s;
    await dropStandIn(page, "entry", "pad.ogg");
    await waitForCalls(page, "importDroppedAudio", 1);
    assert.deepEqual(await native.calls("importDroppedAudio"), [["pad.ogg", Buffer.from([7, 8, 9]).toString("base64")]]);
  });

  test("drops refused on the page send nothing and say why: type, folder, size", async () => {
    const { page, native } = s;
    const refusals = [
      ["an MP3 file", () => dropFiles(page, [{ name: "song.mp3", bytes: [1, 2, 3] }]), "import.err.type"],
      ["a folder", () => dropStandIn(page, "folder", "Samples.wav"), "import.err.folder"],
      ["a name that only contains an audio extension", () => dropFiles(page, [{ name: "take.wav.txt", bytes: [1] }]), "import.err.type"],
      ["a file one byte over 16 MiB", () => dropStandIn(page, "sized", "huge.flac", 16 * 1024 * 1024 + 1), "import.err.tooLarge"],
    ];
    for (const [what, drop, key] of refusals) {
      // A new bank clears the last reason, so that each one is seen to appear.
      await native.emit("bankUpdate", { bank: 0, imported: false, numFrames: 32, filename: "", frames: [FRAME] });
      await waitForMeta(page, english("src.builtInMeta"));
      await drop();
      await waitForMeta(page, english(key));
      assert.ok(await page.locator("#sourceReadout .src-meta.warn").count(), what + ": shown as a warning");
      assert.equal(await page.getAttribute("#importBtn", "aria-busy"), "false", what);
    }
    assert.equal((await native.calls("importDroppedAudio")).length, 0);
  });

  test("a drop of exactly 16 MiB is sent", async () => {
    const { page } = s;
    await dropFiles(page, [{ name: "limit.wav", size: 16 * 1024 * 1024 }]);
    // Reading and encoding 16 MiB takes the page seconds, and many more on a busy two-core machine.
    await waitForCalls(page, "importDroppedAudio", 1, { timeout: 240000 });
    const sentLength = await page.evaluate(() => window.__nativeSide.received.find((m) => m.fn === "importDroppedAudio").args[1].length);
    assert.equal(sentLength, 22369624);
    await page.waitForFunction(() => document.getElementById("importBtn").getAttribute("aria-busy") === "true");
  });

  test("a refused drop ends the busy state: with the processor's reason when it came first, else the generic one", async () => {
    const { page, native } = s;
    await native.arrange("importDroppedAudio", { result: false, hold: true });
    await dropFiles(page, [{ name: "noise.wav", bytes: [1, 2, 3] }]);
    await waitForCalls(page, "importDroppedAudio", 1);
    // Shown busy by the next render pass, which may come after the call has gone out.
    await page.waitForFunction(() => document.getElementById("importBtn").getAttribute("aria-busy") === "true");
    await native.emit("importStatus", { state: "error", filename: "noise.wav", frames: 0, error: "unreadable" });
    await waitForMeta(page, english("import.err.unreadable"));
    await native.releaseHeld("importDroppedAudio");
    await page.waitForFunction(() => document.getElementById("importBtn").getAttribute("aria-busy") === "false");
    assert.equal(await metaLine(page), english("import.err.unreadable"));

    await native.arrange("importDroppedAudio", { result: false });
    await dropFiles(page, [{ name: "noise2.wav", bytes: [1, 2, 3] }]);
    await waitForMeta(page, english("import.err.generic"));
    assert.equal(await page.getAttribute("#importBtn", "aria-busy"), "false");
  });

  test("import errors: an unknown code reads as generic; the code stays until a new bank, done or busy", async () => {
    const { page, native } = s;
    const cases = [
      [{ state: "error", error: "tooShort" }, english("import.err.tooShort")],
      [{ state: "idle" }, english("import.err.tooShort")],
      [{ state: "error", error: "unsupported" }, english("import.err.unsupported")],
      [{ state: "error", error: "notRegularFile" }, english("import.err.notRegularFile")],
      [{ state: "error", error: "whatever" }, english("import.err.generic")],
      [{ state: "error", error: 7 }, english("import.err.generic")],
      [{ state: "done" }, english("src.builtInMeta")],
      [{ state: "error", error: "" }, english("import.err.generic")],
      [{ state: "busy" }, english("src.builtInMeta")],
    ];
    for (const [status, shown] of cases) {
      await native.emit("importStatus", { filename: "f.wav", frames: 0, error: "", ...status });
      await waitForMeta(page, shown);
    }
    await native.emit("importStatus", { state: "error", filename: "f.wav", frames: 0, error: "tooLarge" });
    await waitForMeta(page, english("import.err.tooLarge"));
    await native.emit("bankUpdate", { bank: 1, imported: false, numFrames: 32, filename: "", frames: [FRAME] });
    await waitForMeta(page, english("src.builtInMeta"));
  });

  test("a dropped or imported file name is shown as text, never as markup", async () => {
    const { page, native, problems } = s;
    const name = '<img src="x" onerror="window.__injected = 1">.wav';
    await dropFiles(page, [{ name, bytes: [1, 2, 3] }]);
    await waitForCalls(page, "importDroppedAudio", 1);
    assert.equal((await native.calls("importDroppedAudio"))[0][0], name);
    await native.emit("bankUpdate", { bank: 5, imported: true, numFrames: 1, filename: name, frames: [FRAME] });
    await page.waitForFunction((n) => document.querySelector("#sourceReadout .src-name").textContent === n, name);
    assert.equal(await page.locator("#sourceReadout img").count(), 0);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(problems, []);
  });

  test("without the drop module only the drop fails; the button still works", async () => {
    const { page, native } = s;
    await page.route("**/modules/webview-drop-streaming.js", (route) => route.fulfill({ status: 404, body: "" }));
    await dropFiles(page, [{ name: "loop.wav", bytes: [1, 2, 3] }]);
    await waitForMeta(page, english("import.err.generic"));
    assert.equal(await page.getAttribute("#importBtn", "aria-busy"), "false");
    assert.equal((await native.calls("importDroppedAudio")).length, 0);
    await page.click("#importBtn");
    await waitForCalls(page, "importAudio", 1);
  });

  test("dragging a file over the page highlights the bank well until it leaves or drops", async () => {
    const { page } = s;
    // The class, and the amber ring it draws around the well.
    const highlighted = async () => {
      const { marked, ringed } = await page.evaluate(() => {
        const well = document.getElementById("bankWrap");
        return { marked: well.classList.contains("drop-target"),
                 ringed: getComputedStyle(well).boxShadow.startsWith("rgba(232, 176, 74, 0.55) 0px 0px 0px 2px") };
      });
      assert.equal(marked, ringed, "the ring shows exactly while the well is marked");
      return ringed;
    };
    await page.evaluate(() => document.getElementById("harmWrap").dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true })));
    assert.equal(await highlighted(), true);
    await page.evaluate(() => document.dispatchEvent(new DragEvent("dragleave", { bubbles: true, relatedTarget: null })));
    assert.equal(await highlighted(), false);
    await page.evaluate(() => document.body.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() })));
    assert.equal(await highlighted(), true);
    await dropFiles(page, [{ name: "x.mp3", bytes: [1] }]);
    assert.equal(await highlighted(), false);
  });
});

test("under reduced motion nothing moves on hover and the import button's call is a still ring", async () => {
  const { page, native } = await openPage(browser);
  await page.emulateMedia({ reducedMotion: "reduce" });
  await native.emit("bankUpdate", { bank: 5, imported: true, numFrames: 0, filename: "", frames: [] });
  await page.waitForSelector("#importBtn.attention");
  const look = await page.evaluate(() => {
    const style = getComputedStyle(document.getElementById("importBtn"));
    return { animation: style.animationName, ring: style.boxShadow };
  });
  assert.equal(look.animation, "none");
  assert.match(look.ring, /0px 0px 0px 3px/);
  for (const selector of ["#knob-position", "#lesson-vowelPad"]) {
    const before = await page.locator(selector).boundingBox();
    await page.hover(selector);
    assert.deepEqual(await page.locator(selector).boundingBox(), before, selector + " keeps its place and size on hover");
  }
});
