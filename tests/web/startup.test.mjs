// Start-up: the page as the resource table serves it, its start-up order and handshake with the
// native side, and its recovery when the web view was hidden while the native side answered.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { launchBrowser, openPage, readout, loadResourceTable, getResource, SOURCE_DIR } from "./support/harness.mjs";
import { PARAMETER_IDS } from "./support/parameters.mjs";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const EVENTS = ["cycleUpdate", "bankUpdate", "importStatus", "presetState"];

test("the table serves '/' as the page and nothing for paths outside it", () => {
  const table = loadResourceTable();
  assert.deepEqual(getResource(table, "/"), getResource(table, "/index.html"));
  assert.equal(getResource(table, "/index.html").mime, "text/html; charset=utf-8");
  assert.equal(getResource(table, "/INDEX.HTML"), null);
  assert.equal(getResource(table, "/js/juce/"), null);
  assert.equal(getResource(table, "/favicon.ico"), null);
});

test("the page starts with a byte-order mark and refers to its files only by relative paths", () => {
  const page = readFileSync(path.join(SOURCE_DIR, "Source/ui/public/index.html"));
  assert.deepEqual([...page.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const text = page.toString("utf8");
  assert.doesNotMatch(text, /(src|href)="(\/|[a-z]+:)/);
  assert.doesNotMatch(text, /from "\//);
});

test("start-up: relays asked first, then defaults and language, uiReady once all four events are heard, then the presets", async () => {
  const { page, problems, native } = await openPage(browser);
  // The preset start-up ends with its second catalog read.
  await page.waitForFunction(() => window.__nativeSide.received.filter((m) => m.fn === "getPresetCatalog").length === 2);
  const received = await native.received();
  const calls = received.filter((m) => m.fn);
  assert.deepEqual(calls.map((m) => m.fn), ["getParameterDefaults", "getUiLanguage", "uiReady",
    "getCurrentPreset", "getPresetList", "getPresetCatalog", "getPresetCatalog"]);
  const firstCall = calls[0].seq;
  const relayRequests = received.filter((m) => m.payload?.eventType === "requestInitialUpdate");
  assert.equal(relayRequests.length, PARAMETER_IDS.length);
  assert.ok(relayRequests.every((m) => m.seq < firstCall), "every relay is asked before the first native call");
  assert.deepEqual(calls[2].listening.sort(), [...EVENTS].sort());
  assert.deepEqual(problems, []);
});

test("the page shows non-ASCII text decoded as UTF-8", async () => {
  const { page } = await openPage(browser);
  await page.click("#gear-btn");
  assert.deepEqual(await page.locator("#lang-select option").allTextContents(), ["English", "Français", "简体中文"]);
  assert.equal(await page.locator("#combo-bank option").first().textContent(), "Sine \u2192 Saw");
});

test("becoming visible calls uiReady again; hiding calls nothing", async () => {
  const { page, native } = await openPage(browser);
  await page.waitForFunction(() => window.__nativeSide.received.some((m) => m.fn === "uiReady"));
  await native.setVisible(false);
  await native.setVisible(true);
  await page.waitForFunction(() => window.__nativeSide.received.filter((m) => m.fn === "uiReady").length === 2);
  assert.equal((await native.calls("uiReady")).length, 2);
});

test("loaded while hidden: on becoming visible the page asks the relays again and repeats the unanswered reads", async () => {
  const { page, problems, native } = await openPage(browser, { hidden: true, language: "fr", waitForControls: false });
  await page.waitForFunction(() => window.__nativeSide.received.some((m) => m.fn === "uiReady"));
  // Nothing the native side sent arrived: no readout, no language, no defaults.
  assert.equal(await readout(page, "output_level"), "\u2014");
  assert.equal(await page.getAttribute("html", "lang"), "en");

  await native.setVisible(true);
  await page.waitForFunction(() => document.documentElement.lang === "fr");
  await page.waitForFunction(() => document.getElementById("val-output_level").textContent !== "\u2014");
  assert.equal(await readout(page, "output_level"), "\u22126.0 dB");
  assert.equal(await readout(page, "bit_depth"), "Full");
  assert.equal(await page.locator("#combo-bank option").count(), 6);
  assert.equal((await native.calls("getParameterDefaults")).length, 2);
  assert.equal((await native.calls("getUiLanguage")).length, 2);
  assert.equal((await native.calls("uiReady")).length, 2);

  // The defaults arrived with the repeated read: a double-click now resets.
  await native.setParameter("output_level", 0);
  await page.waitForFunction(() => document.getElementById("val-output_level").textContent === "0.0 dB");
  await page.dblclick("#knob-output_level");
  await page.waitForFunction(() => document.getElementById("val-output_level").textContent === "\u22126.0 dB");
  assert.deepEqual(problems, []);
});
