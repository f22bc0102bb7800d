// Shared browser harness of the page tests: Debian's Chromium driven by playwright-core, the
// page's real files served through the resource table exactly as the editor embeds them, and
// the test double of the native side installed before any page script runs.

import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PARAMETERS } from "./parameters.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = process.env.QUILLSCAN_SOURCE_DIR || path.resolve(here, "../../..");
const GENERATED_DIR = process.env.QUILLSCAN_WEB_GENERATED_DIR || path.join(SOURCE_DIR, "build/web-generated");
const JUCE_MODULES_DIR = process.env.QUILLSCAN_JUCE_MODULES_DIR || path.join(SOURCE_DIR, ".deps/juce/usr/share/juce/modules");
export const ARTIFACTS_DIR = process.env.QUILLSCAN_WEB_ARTIFACTS || path.join(SOURCE_DIR, "build/web-screenshots");
const JUCE_SCRIPT_DIR = path.join(JUCE_MODULES_DIR, "juce_gui_extra/native/javascript");

// ---- the resource table ------------------------------------------------------------------------
function sourcePath(source) {
  if (source.startsWith("juce:")) return path.join(JUCE_SCRIPT_DIR, source.slice("juce:".length));
  if (source.startsWith("generated:")) return path.join(GENERATED_DIR, source.slice("generated:".length));
  return path.join(SOURCE_DIR, source);
}

export function loadResourceTable() {
  const manifest = JSON.parse(readFileSync(path.join(SOURCE_DIR, "Source/ui/web-resources.json"), "utf8"));
  return new Map(manifest.resources.map(({ path: requestPath, mime, source }) => [requestPath, { mime, file: sourcePath(source) }]));
}

// Like the editor's provider: exact, case-sensitive paths; "/" is the page.
export function getResource(table, requestPath) {
  const entry = table.get(requestPath === "/" ? "/index.html" : requestPath);
  if (!entry || !existsSync(entry.file)) return null;
  return { mime: entry.mime, body: readFileSync(entry.file) };
}

// ---- the native side -----------------------------------------------------------------------------
const NATIVE_FUNCTIONS = ["getParameterDefaults", "getUiLanguage", "setUiLanguage", "uiReady", "importAudio",
  "importDroppedAudio", "uiMidi", "applyFactoryPreset", "getPresetList", "getCurrentPreset", "selectNextPreset",
  "selectPreviousPreset", "loadPreset", "savePreset", "deletePreset", "isFactoryPreset", "savePresetWithDialog",
  "loadPresetFromFile", "getPresetCatalog", "stepKnobDrag"];

// The script JUCE injects ahead of every page (it defines window.__JUCE__.backend), read from
// the framework's own source so the double never drifts from it.
function juceIntegrationScript() {
  const source = readFileSync(path.join(JUCE_MODULES_DIR, "juce_gui_extra/misc/juce_WebBrowserComponent.cpp"), "utf8");
  const match = /lowLevelIntegrationsScript = R"\(([\s\S]*?)\)";/.exec(source);
  if (!match) throw new Error("JUCE's integration script not found in juce_WebBrowserComponent.cpp");
  return match[1];
}

export const DEFAULT_PAYLOADS = {
  bankUpdate: { bank: 0, imported: false, numFrames: 0, filename: "", frames: [] },
  importStatus: { state: "idle", filename: "", frames: 0, error: "" },
  cycleUpdate: { cycle: [], harmonics: [], harmonicsRaw: [], pos: 0, frame: 0, level: 1, kmax: 512, nyquistH: 0,
                 note: -1, f0: 0, lfo: 0, menv: 0, amp: 0, sounding: false },
};

// `payloads` replaces some of the events' payloads that the native side answers uiReady with.
function initScript({ language = "en", hidden = false, holdRelays = false, storage = {}, presets = {}, payloads = {} } = {}) {
  const ids = Object.keys(PARAMETERS);
  const byKind = (kind) => ids.filter((id) => PARAMETERS[id].kind === kind);
  const config = { parameters: PARAMETERS, language, hidden, holdRelays, presets, payloads: { ...DEFAULT_PAYLOADS, ...payloads } };
  const initialisation = {
    __juce__comboBoxes: byKind("combo"),
    __juce__functions: NATIVE_FUNCTIONS,
    __juce__platform: ["linux"],
    __juce__registeredGlobalEventIds: ["__juce__invoke", ...ids.map((id) =>
      (PARAMETERS[id].kind === "slider" ? "__juce__slider" : PARAMETERS[id].kind === "toggle" ? "__juce__toggle" : "__juce__comboBox") + id)],
    __juce__sliders: byKind("slider"),
    __juce__toggles: byKind("toggle"),
  };
  return [
    `try { localStorage.clear(); ${Object.entries(storage).map(([k, v]) => `localStorage.setItem(${JSON.stringify(k)}, ${JSON.stringify(v)});`).join(" ")} } catch (e) {}`,
    "window.__JUCE__ = { postMessage: function (object) { window.__nativeSide.receive(object); } };",
    juceIntegrationScript(),
    ...Object.entries(initialisation).map(([key, values]) => `window.__JUCE__.initialisationData.${key} = ${JSON.stringify(values)};`),
    `window.__nativeSideConfig = ${JSON.stringify(config)};`,
    readFileSync(path.join(here, "native-side.js"), "utf8"),
    readFileSync(path.join(here, "processor-side.js"), "utf8"),
  ].join("\n");
}

// ---- the browser ---------------------------------------------------------------------------------
// The resource provider's stand-in: a server on the loopback interface that answers from the
// table. The editor's origin is juce://juce.backend/ on Linux; the page uses only relative
// references, so the origin does not matter to it.
function serveResourceTable() {
  const table = loadResourceTable();
  const server = createServer((request, response) => {
    const resource = request.method === "GET" ? getResource(table, new URL(request.url, "http://x").pathname) : null;
    if (!resource) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": resource.mime, "Cache-Control": "no-store" }).end(resource.body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// How long any wait on the page may take before it fails.
const PAGE_WAIT_MS = 120000;

export async function launchBrowser() {
  const server = await serveResourceTable();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const userDataDir = mkdtempSync(path.join(tmpdir(), "quillscan-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1120, height: 780 },
    deviceScaleFactor: 1,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"],
  });
  // Waits for what the page must come to, not for a speed: Playwright's 30 s default ran out while
  // a page opened on two busy cores beside the editor tests' WebKit. A page that never gets there
  // still fails, after this.
  context.setDefaultTimeout(PAGE_WAIT_MS);
  return {
    context,
    origin,
    async close() {
      await context.close();
      server.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Opens the page with a fresh native side. Returns the page and helpers that read what the
// native side received and what the person sees. `beforeLoad(page)` runs before the page loads
// (to route a request, for instance).
export async function openPage(browser, options = {}) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on("pageerror", (err) => problems.push("page error: " + err.message));
  page.on("console", (msg) => {
    // The browser asks for a site icon the table does not have, as a web view may.
    if (msg.type() === "error" && !msg.location().url?.endsWith("/favicon.ico")) problems.push("console error: " + msg.text());
  });
  page.on("response", (response) => { if (response.status() !== 200) problems.push(`HTTP ${response.status()}: ${response.url()}`); });
  await page.addInitScript({ content: initScript(options) });
  if (options.beforeLoad) await options.beforeLoad(page);
  await page.goto(browser.origin + "/");
  if (options.waitForControls !== false) await page.waitForFunction(() => document.getElementById("val-output_level").textContent !== "\u2014");
  return { page, problems, native: nativeSideOf(page) };
}

function nativeSideOf(page) {
  return {
    received: () => page.evaluate(() => window.__nativeSide.received),
    calls: (fn) => page.evaluate((name) => window.__nativeSide.received.filter((m) => m.fn === name).map((m) => m.args), fn),
    host: (id) => page.evaluate((pid) => window.__nativeSide.host.filter((h) => !pid || h.id === pid), id),
    language: () => page.evaluate(() => window.__nativeSide.language),
    setVisible: (on) => page.evaluate((v) => window.__nativeSide.setVisible(v), on),
    setParameter: (id, plain) => page.evaluate(([pid, v]) => window.__nativeSide.setParameter(pid, v), [id, plain]),
    sendRelayValue: (id, value) => page.evaluate(([pid, v]) => window.__nativeSide.sendRelayValue(pid, v), [id, value]),
    releaseRelays: () => page.evaluate(() => window.__nativeSide.releaseRelays()),
    holdEchoes: (on) => page.evaluate((h) => window.__nativeSide.holdEchoes(h), on),
    releaseEchoes: (count) => page.evaluate((n) => window.__nativeSide.releaseEchoes(n), count),
    // Sends an event as the editor's tick does and waits until the page has it.
    emit: (eventId, payload) => page.evaluate(([id, p]) => window.__nativeSide.emit(id, p), [eventId, payload]),
    delivered: () => page.evaluate(() => window.__nativeSide.delivered),
    arrange: (fn, arrangement) => page.evaluate(([name, a]) => window.__nativeSide.arrange(name, a), [fn, arrangement]),
    releaseHeld: (fn) => page.evaluate((name) => window.__nativeSide.releaseHeld(name), fn),
    presets: {
      user: () => page.evaluate(() => window.__processorSide.userPresets()),
      setModified: (on) => page.evaluate((m) => window.__processorSide.setModified(m), on),
      restore: (name) => page.evaluate((n) => window.__processorSide.restorePreset(n), name),
      holdEvents: (on) => page.evaluate((h) => window.__processorSide.holdPresetEvents(h), on),
    },
  };
}

// ---- what a person sees -----------------------------------------------------------------------------
export const readout = (page, id) => page.locator("#val-" + id).textContent();

// The centre of an element in page pixels.
export async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Drags vertically from an element's centre in whole-pixel moves, as a hand would.
export async function dragVertically(page, selector, dy, { shift = false, steps = 10 } = {}) {
  const { x, y } = await centreOf(page, selector);
  await page.mouse.move(x, y);
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.down();
  for (let i = 1; i <= steps; ++i) await page.mouse.move(x, y + (dy * i) / steps);
  await page.mouse.up();
  if (shift) await page.keyboard.up("Shift");
}

// The value the page last wrote to a parameter, as the host saw it.
export async function lastHostValue(native, id) {
  const values = (await native.host(id)).filter((h) => h.type === "value");
  return values.length ? values[values.length - 1].value : undefined;
}

// Waits until the host has seen at least `count` gestures on the parameter and every one has
// ended. A wheel burst ends its gesture on a page timer, which a loaded machine can delay past
// any fixed pause.
export const gesturesEnded = (page, id, count) =>
  page.waitForFunction(([pid, wanted]) => {
    const types = window.__nativeSide.host.filter((h) => h.id === pid).map((h) => h.type);
    const begins = types.filter((t) => t === "begin").length;
    return begins >= wanted && begins === types.filter((t) => t === "end").length;
  }, [id, count]);

export const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 30)));
