// Tests of the preset module against a small stand-in for the processor's preset functions:
// binding, refresh, stepping, save, delete with its confirmation, the dialog functions, the
// ready-made bar, and that preset names only ever reach the document as text.
// Run with: node --test tests/web/preset-manager.test.mjs

import { test } from "node:test";
import assert from "node:assert/strict";

// The module looks for the framework's backend object on `window` and publishes itself there,
// so the page's globals exist before it is loaded.
globalThis.window = { __JUCE__: { backend: {} } };
globalThis.document = { elements: new Map(), getElementById(id) { return this.elements.get(id) ?? null; },
                        createElement: (tag) => new FakeElement(tag) };

const { PresetManager, createPresetBar } =
  await import("../../modules/preset-manager/preset-manager.js");

const FACTORY = ["Init - Additive Build", "Alias Demo", "Drive Sweep"];

const NATIVE_NAMES = ["savePreset", "savePresetWithDialog", "loadPreset", "loadPresetFromFile",
                      "getPresetList", "getCurrentPreset", "selectNextPreset",
                      "selectPreviousPreset", "deletePreset", "isFactoryPreset"];

// Just enough of a DOM element: listeners, attributes, children and text. Writing markup
// is recorded, so a test can prove that names never went through the HTML parser.
class FakeElement {
  constructor(tag) {
    this.tagName = tag.toUpperCase();
    this.textContent = "";
    this.children = [];
    this.attributes = new Map();
    this.listeners = new Map();
    this.markupWrites = [];
  }
  get innerHTML() { return this.textContent; }
  set innerHTML(html) { this.markupWrites.push(html); }
  insertAdjacentHTML(position, html) { this.markupWrites.push(html); }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  getAttribute(name) { return this.attributes.get(name) ?? null; }
  addEventListener(type, listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(listener);
  }
  replaceChildren(...nodes) { this.children = nodes; }
  // Resolves once every click handler's promise has settled.
  click() {
    return Promise.all((this.listeners.get("click") ?? []).map((listener) => listener({ type: "click" })));
  }
}

// Stand-in for the processor's preset functions: factory names first, then user names; the
// neighbour wraps; factory names are protected ignoring case, as the processor does it.
function fakeProcessor({ user = [], active = "" } = {}) {
  const state = { user: [...user], active };
  const calls = [];
  const list = () => [...FACTORY, ...state.user];
  const isFactory = (name) => FACTORY.some((f) => f.toLowerCase() === String(name).toLowerCase());
  const neighbour = (step) => {
    const names = list();
    const index = names.indexOf(state.active);
    if (index < 0) return step > 0 ? names[0] : names[names.length - 1];
    return names[(index + step + names.length) % names.length];
  };
  const handlers = {
    getPresetList: list,
    getCurrentPreset: () => state.active,
    selectNextPreset: () => neighbour(+1),
    selectPreviousPreset: () => neighbour(-1),
    loadPreset: (name) => list().includes(name) && ((state.active = name), true),
    savePreset: (name) => {
      if (isFactory(name)) return false;
      if (!state.user.includes(name)) state.user.push(name);
      state.active = name;
      return true;
    },
    deletePreset: (name) => {
      if (!state.user.includes(name)) return false;
      state.user = state.user.filter((n) => n !== name);
      if (state.active === name) state.active = "";
      return true;
    },
    isFactoryPreset: isFactory,
    savePresetWithDialog: () => ({ success: false, name: "" }),
    loadPresetFromFile: () => ({ success: false, name: "" }),
  };
  const requested = [];
  // Like the framework's bridge: each handle returns a promise of the native answer.
  const getNativeFunction = (name) => {
    requested.push(name);
    return async (...args) => {
      calls.push([name, ...args]);
      return handlers[name](...args);
    };
  };
  const callsTo = (name) => calls.filter(([called]) => called === name).map(([, ...args]) => args);
  return { state, handlers, getNativeFunction, requested, callsTo };
}

function captureConsole(t) {
  const error = t.mock.method(console, "error", () => {});
  const warn = t.mock.method(console, "warn", () => {});
  return {
    errors: () => error.mock.calls.map((call) => call.arguments),
    warnings: () => warn.mock.calls.map((call) => call.arguments),
  };
}

function recorder() {
  const calls = [];
  const record = (...args) => { calls.push(args); };
  record.calls = calls;
  return record;
}

async function readyManager(processor, options = {}) {
  const manager = new PresetManager({ getNativeFunction: processor.getNativeFunction, ...options });
  await manager.initialize();
  return manager;
}

const boom = () => { throw new Error("bridge down"); };

test("initialize takes the ten handles once, binds the buttons, refreshes and is ready", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor({ user: ["Warm Pad"], active: "Alias Demo" });
  const buttons = Object.fromEntries(["prev", "next", "save", "load", "delete", "menu"]
    .map((role) => [role, new FakeElement("button")]));
  const onConfirmDelete = recorder();
  const manager = new PresetManager({
    getNativeFunction: processor.getNativeFunction,
    prevButton: buttons.prev, nextButton: buttons.next, saveButton: buttons.save,
    loadButton: buttons.load, deleteButton: buttons.delete, menuButton: buttons.menu,
    onConfirmDelete,
  });
  assert.equal(manager.getCurrentPreset(), "Default");
  assert.equal(manager.isInitialized, false);

  assert.equal(await manager.initialize(), true);
  assert.equal(await manager.initialize(), true);
  assert.deepEqual([...processor.requested].sort(), [...NATIVE_NAMES].sort());
  assert.equal(manager.isInitialized, true);
  assert.equal(manager.getCurrentPreset(), "Alias Demo");
  assert.deepEqual(manager.getPresetList(), [...FACTORY, "Warm Pad"]);

  await buttons.next.click();
  assert.deepEqual(processor.callsTo("loadPreset"), [["Drive Sweep"]]);
  await buttons.prev.click();
  assert.deepEqual(processor.callsTo("loadPreset").at(-1), ["Alias Demo"]);
  await buttons.save.click();
  assert.equal(processor.callsTo("savePresetWithDialog").length, 1);
  await buttons.load.click();
  assert.equal(processor.callsTo("loadPresetFromFile").length, 1);
  await buttons.delete.click();
  assert.deepEqual(onConfirmDelete.calls, [["Delete preset \"Alias Demo\"?", "Alias Demo"]]);
  assert.equal(buttons.menu.listeners.size, 0);
  assert.deepEqual(log.errors(), []);
});

test("initialize without getNativeFunction logs and stays uninitialised", async (t) => {
  const log = captureConsole(t);
  const next = new FakeElement("button");
  const manager = new PresetManager({ nextButton: next });
  assert.equal(await manager.initialize(), false);
  assert.equal(manager.isInitialized, false);
  assert.equal(next.listeners.size, 0);
  assert.deepEqual(log.errors(),
    [["[PresetManager] getNativeFunction not provided - native functions unavailable"]]);
});

test("initialize rejects when the bridge cannot make handles, so the page can disable its panel",
     async (t) => {
  captureConsole(t);
  const manager = new PresetManager({ getNativeFunction: boom });
  await assert.rejects(manager.initialize(), /bridge down/);
  assert.equal(manager.isInitialized, false);
});

test("without the framework's backend it polls 100 times, 50 ms apart, then warns and goes on",
     async (t) => {
  const log = captureConsole(t);
  const delays = [];
  t.mock.method(globalThis, "setTimeout", (callback, ms) => { delays.push(ms); queueMicrotask(callback); });
  const savedJuce = window.__JUCE__;
  t.after(() => { window.__JUCE__ = savedJuce; });

  window.__JUCE__ = undefined;
  const manager = await readyManager(fakeProcessor({ active: "Drive Sweep" }));
  assert.deepEqual(delays, Array(100).fill(50));
  assert.deepEqual(log.warnings(),
    [["[PresetManager] JUCE backend unavailable after 5s — preset UI may be non-functional"]]);
  assert.equal(manager.isInitialized, true);
  assert.equal(manager.getCurrentPreset(), "Drive Sweep");

  // A backend that turns up late ends the wait at once, without a warning.
  delays.length = 0;
  window.__JUCE__ = {};
  globalThis.setTimeout.mock.mockImplementation((callback, ms) => {
    delays.push(ms);
    if (delays.length === 3) window.__JUCE__.backend = {};
    queueMicrotask(callback);
  });
  await readyManager(fakeProcessor());
  assert.deepEqual(delays, [50, 50, 50]);
  assert.equal(log.warnings().length, 1);
});

test("refresh shows \"Default\" and an empty list when the processor has nothing", async (t) => {
  const log = captureConsole(t);
  for (const [current, list] of [["", []], [null, null], [undefined, "not a list"]]) {
    const processor = fakeProcessor();
    processor.handlers.getCurrentPreset = () => current;
    processor.handlers.getPresetList = () => list;
    const display = new FakeElement("span");
    display.textContent = "stale";
    const onPresetListUpdated = recorder();
    const manager = await readyManager(processor, { displayElement: display, onPresetListUpdated });
    assert.equal(manager.getCurrentPreset(), "Default");
    assert.deepEqual(manager.getPresetList(), []);
    assert.equal(display.textContent, "Default");
    assert.deepEqual(onPresetListUpdated.calls, [[[]]]);
  }
  assert.deepEqual(log.errors(), []);
});

test("the list handed out is a copy", async () => {
  const onPresetListUpdated = recorder();
  const manager = await readyManager(fakeProcessor({ user: ["Warm Pad"] }), { onPresetListUpdated });
  manager.getPresetList().push("Intruder");
  onPresetListUpdated.calls[0][0].push("Intruder");
  assert.deepEqual(manager.getPresetList(), [...FACTORY, "Warm Pad"]);
});

test("a failed refresh is logged and keeps what was shown", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor({ user: ["Warm Pad"], active: "Warm Pad" });
  const display = new FakeElement("span");
  const manager = await readyManager(processor, { displayElement: display });
  processor.state.active = "Alias Demo";
  processor.handlers.getPresetList = boom;
  await manager.refresh();
  assert.equal(manager.getCurrentPreset(), "Warm Pad");
  assert.equal(display.textContent, "Warm Pad");
  assert.deepEqual(manager.getPresetList(), [...FACTORY, "Warm Pad"]);
  assert.equal(log.errors().length, 1);
  assert.equal(log.errors()[0][0], "[PresetManager] Refresh failed:");
  assert.match(String(log.errors()[0][1]), /bridge down/);
});

test("next and previous load the neighbour the processor names, wrapping at the ends", async (t) => {
  captureConsole(t);
  const cases = [
    // method, active preset, expected neighbour
    ["selectNext", "Alias Demo", "Drive Sweep"],
    ["selectPrevious", "Alias Demo", "Init - Additive Build"],
    ["selectNext", "Warm Pad", "Init - Additive Build"],
    ["selectPrevious", "Init - Additive Build", "Warm Pad"],
    ["selectNext", "", "Init - Additive Build"],
  ];
  for (const [method, active, expected] of cases) {
    const processor = fakeProcessor({ user: ["Warm Pad"], active });
    const display = new FakeElement("span");
    const onPresetChanged = recorder();
    const manager = await readyManager(processor, { displayElement: display, onPresetChanged });
    assert.equal(await manager[method](), true, `${method} from "${active}"`);
    assert.deepEqual(processor.callsTo("loadPreset"), [[expected]]);
    assert.equal(manager.getCurrentPreset(), expected);
    assert.equal(display.textContent, expected);
    assert.deepEqual(onPresetChanged.calls, [[expected]]);
  }
});

test("stepping loads nothing without a neighbour and logs its failures", async (t) => {
  const log = captureConsole(t);
  for (const [method, nativeName] of [["selectNext", "selectNextPreset"],
                                      ["selectPrevious", "selectPreviousPreset"]]) {
    const processor = fakeProcessor({ active: "Alias Demo" });
    const onPresetChanged = recorder();
    const manager = await readyManager(processor, { onPresetChanged });

    processor.handlers[nativeName] = () => "";
    assert.equal(await manager[method](), false);
    processor.handlers[nativeName] = boom;
    assert.equal(await manager[method](), false);

    assert.deepEqual(processor.callsTo("loadPreset"), []);
    assert.deepEqual(onPresetChanged.calls, []);
    assert.equal(manager.getCurrentPreset(), "Alias Demo");
    assert.equal(log.errors().at(-1)[0], `[PresetManager] ${method} failed:`);
  }
  assert.equal(log.errors().length, 2);
});

test("a refused or failed load changes nothing", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor({ active: "Alias Demo" });
  const onPresetChanged = recorder();
  const manager = await readyManager(processor, { onPresetChanged });

  assert.equal(await manager.loadPreset("No Such Preset"), false);
  processor.handlers.loadPreset = boom;
  assert.equal(await manager.loadPreset("Drive Sweep"), false);

  assert.equal(manager.getCurrentPreset(), "Alias Demo");
  assert.deepEqual(onPresetChanged.calls, []);
  assert.deepEqual(log.errors().map(([text]) => text), ["[PresetManager] Load failed:"]);
});

test("save sends the trimmed name, then follows the processor's list", async (t) => {
  captureConsole(t);
  const processor = fakeProcessor({ active: "Alias Demo" });
  const onPresetChanged = recorder();
  const onPresetListUpdated = recorder();
  const manager = await readyManager(processor, { onPresetChanged, onPresetListUpdated });

  assert.equal(await manager.savePreset("  Warm Pad \t"), true);
  assert.deepEqual(processor.callsTo("savePreset"), [["Warm Pad"]]);
  assert.equal(manager.getCurrentPreset(), "Warm Pad");
  assert.deepEqual(manager.getPresetList(), [...FACTORY, "Warm Pad"]);
  assert.deepEqual(onPresetChanged.calls, [["Warm Pad"]]);
  assert.deepEqual(onPresetListUpdated.calls.at(-1), [[...FACTORY, "Warm Pad"]]);
});

test("save refuses a blank name without asking the processor", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor();
  const manager = await readyManager(processor);
  for (const name of ["", "   ", "\t\n", null, undefined, 42])
    assert.equal(await manager.savePreset(name), false, `name ${JSON.stringify(name)}`);
  assert.deepEqual(processor.callsTo("savePreset"), []);
  assert.equal(log.warnings().length, 6);
  for (const warning of log.warnings())
    assert.deepEqual(warning, ["[PresetManager] Empty preset name"]);
});

test("a refused or failed save keeps the current preset", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor({ active: "Drive Sweep" });
  const onPresetChanged = recorder();
  const manager = await readyManager(processor, { onPresetChanged });

  assert.equal(await manager.savePreset("alias demo"), false);
  processor.handlers.savePreset = boom;
  assert.equal(await manager.savePreset("Warm Pad"), false);

  assert.equal(manager.getCurrentPreset(), "Drive Sweep");
  assert.deepEqual(onPresetChanged.calls, []);
  assert.deepEqual(log.errors().map(([text]) => text), ["[PresetManager] Save failed:"]);
});

test("delete refuses factory names in any case and removes a user preset", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor({ user: ["Warm Pad", "Glass"], active: "Warm Pad" });
  const manager = await readyManager(processor);

  for (const name of ["Alias Demo", "ALIAS DEMO", "init - additive build"])
    assert.equal(await manager.deletePreset(name), false, name);
  assert.deepEqual(processor.callsTo("deletePreset"), []);
  assert.equal(log.warnings().length, 3);
  for (const warning of log.warnings())
    assert.deepEqual(warning, ["[PresetManager] Cannot delete factory presets"]);

  assert.equal(await manager.deletePreset("Warm Pad"), true);
  assert.deepEqual(manager.getPresetList(), [...FACTORY, "Glass"]);
  assert.equal(manager.getCurrentPreset(), "Default");

  assert.equal(await manager.deletePreset("Warm Pad"), false);
  assert.deepEqual(log.errors(), []);
});

test("delete and the factory test log their failures and answer false", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor({ user: ["Warm Pad"] });
  const manager = await readyManager(processor);

  processor.handlers.deletePreset = boom;
  assert.equal(await manager.deletePreset("Warm Pad"), false);
  processor.handlers.isFactoryPreset = boom;
  assert.equal(await manager.isFactoryPreset("Alias Demo"), false);

  assert.deepEqual(log.errors().map(([text]) => text),
                   ["[PresetManager] Delete failed:", "[PresetManager] isFactoryPreset failed:"]);
  assert.deepEqual(manager.getPresetList(), [...FACTORY, "Warm Pad"]);
});

test("promptDelete deletes the current preset only on a yes from onConfirmDelete", async (t) => {
  const log = captureConsole(t);
  for (const [answer, deleted] of [[true, true], [false, false], [undefined, false], ["yes", false]]) {
    const processor = fakeProcessor({ user: ["Warm Pad"], active: "Warm Pad" });
    const asked = [];
    const manager = await readyManager(processor, {
      onConfirmDelete: async (message) => { asked.push(message); return answer; },
    });
    assert.equal(await manager.promptDelete(), deleted, `answer ${answer}`);
    assert.deepEqual(asked, ["Delete preset \"Warm Pad\"?"]);
    assert.deepEqual(processor.callsTo("deletePreset"), deleted ? [["Warm Pad"]] : []);
  }
  assert.deepEqual(log.errors(), []);
});

test("promptDelete abandons the delete when the confirmation fails or is unavailable", async (t) => {
  const log = captureConsole(t);
  const processor = fakeProcessor({ user: ["Warm Pad"], active: "Warm Pad" });
  t.after(() => { delete window.confirm; });

  const failing = await readyManager(processor, { onConfirmDelete: boom });
  assert.equal(await failing.promptDelete(), false);
  assert.equal(log.errors()[0][0], "[PresetManager] onConfirmDelete failed:");

  const withoutConfirm = await readyManager(processor);
  assert.equal(await withoutConfirm.promptDelete(), false);
  window.confirm = boom;
  assert.equal(await withoutConfirm.promptDelete(), false);

  assert.deepEqual(processor.callsTo("deletePreset"), []);
  assert.equal(log.warnings().length, 2);
  for (const [text] of log.warnings()) {
    assert.ok(text.startsWith("[PresetManager] "), text);
    assert.match(text, /onConfirmDelete/);
  }
});

test("promptDelete falls back on the browser's confirm dialog", async (t) => {
  captureConsole(t);
  t.after(() => { delete window.confirm; });
  const processor = fakeProcessor({ user: ["Warm Pad"], active: "Warm Pad" });
  const manager = await readyManager(processor);
  const asked = [];
  window.confirm = (message) => { asked.push(message); return true; };
  assert.equal(await manager.promptDelete(), true);
  assert.deepEqual(asked, ["Delete preset \"Warm Pad\"?"]);
  assert.deepEqual(processor.state.user, []);
});

test("a yes deletes the preset that was asked about, even if another became current meanwhile",
     async (t) => {
  captureConsole(t);
  const processor = fakeProcessor({ user: ["Glass", "Warm Pad"], active: "Warm Pad" });
  let answer;
  const manager = await readyManager(processor, {
    onConfirmDelete: () => new Promise((resolve) => { answer = resolve; }),
  });
  const prompting = manager.promptDelete();
  await manager.loadPreset("Glass");
  answer(true);
  assert.equal(await prompting, true);
  assert.deepEqual(processor.callsTo("deletePreset"), [["Warm Pad"]]);
  assert.deepEqual(processor.state.user, ["Glass"]);
});

test("the dialog functions adopt a successful result and otherwise answer that nothing was done",
     async (t) => {
  const log = captureConsole(t);
  const nothingDone = { success: false, name: "" };
  const processor = fakeProcessor({ active: "Drive Sweep" });
  const onPresetChanged = recorder();
  const manager = await readyManager(processor, { onPresetChanged });

  // What this editor answers: no dialog, nothing done.
  assert.deepEqual(await manager.saveWithDialog(), nothingDone);
  assert.deepEqual(await manager.loadFromFile(), nothingDone);
  assert.deepEqual(onPresetChanged.calls, []);

  processor.handlers.loadPresetFromFile = () => {
    processor.state.active = "From Disk";
    return { success: true, name: "From Disk" };
  };
  assert.deepEqual(await manager.loadFromFile(), { success: true, name: "From Disk" });
  assert.equal(manager.getCurrentPreset(), "From Disk");
  processor.handlers.loadPresetFromFile = () => ({ success: true, name: "" });
  await manager.loadFromFile();
  processor.handlers.savePresetWithDialog = () => ({ success: true, name: "Saved Here" });
  await manager.saveWithDialog();
  assert.deepEqual(onPresetChanged.calls, [["From Disk"], ["Loaded Preset"], ["Saved Here"]]);

  processor.handlers.savePresetWithDialog = () => null;
  assert.deepEqual(await manager.saveWithDialog(), nothingDone);
  processor.handlers.savePresetWithDialog = boom;
  processor.handlers.loadPresetFromFile = boom;
  assert.deepEqual(await manager.saveWithDialog(), nothingDone);
  assert.deepEqual(await manager.loadFromFile(), nothingDone);
  assert.deepEqual(log.errors().map(([text]) => text),
                   ["[PresetManager] saveWithDialog failed:", "[PresetManager] loadFromFile failed:"]);
});

test("createPresetBar logs a missing container and returns null", (t) => {
  const log = captureConsole(t);
  assert.equal(createPresetBar("no-such-bar", {}), null);
  assert.deepEqual(log.errors(), [["[PresetManager] Container not found: no-such-bar"]]);
});

test("createPresetBar fills its container and drives it", async (t) => {
  captureConsole(t);
  const container = new FakeElement("div");
  document.elements.set("preset-bar", container);
  t.after(() => document.elements.delete("preset-bar"));
  const processor = fakeProcessor({ active: "Alias Demo" });

  const manager = createPresetBar("preset-bar", { getNativeFunction: processor.getNativeFunction });
  assert.ok(manager instanceof PresetManager);
  const [prev, display, next, load, save] = container.children;
  assert.equal(container.children.length, 5);
  assert.equal(display.textContent, "Default");
  assert.deepEqual([prev, next, load, save].map((button) => [button.tagName, button.type]),
                   Array(4).fill(["BUTTON", "button"]));
  for (const button of [prev, next, load, save])
    assert.match(button.getAttribute("aria-label"), /^[A-Z][a-z]+( [a-z]+)*$/);

  await manager.initialize();
  assert.equal(display.textContent, "Alias Demo");
  await next.click();
  assert.equal(display.textContent, "Drive Sweep");
  await load.click();
  await save.click();
  assert.equal(processor.callsTo("loadPresetFromFile").length, 1);
  assert.equal(processor.callsTo("savePresetWithDialog").length, 1);
});

test("preset names reach the display as text, never as markup", async (t) => {
  const log = captureConsole(t);
  const hostile = "<img src=x onerror=\"alert(1)\">&amp;";
  const processor = fakeProcessor({ user: [hostile], active: hostile });
  const display = new FakeElement("span");
  const manager = await readyManager(processor, { displayElement: display });
  assert.equal(display.textContent, hostile);
  await manager.selectNext();
  await manager.selectPrevious();
  assert.equal(display.textContent, hostile);
  assert.deepEqual(display.markupWrites, []);
  assert.deepEqual(log.errors(), []);
});

test("the module publishes its class and bar factory on window", () => {
  assert.equal(window.TamblorPresetManager, PresetManager);
  assert.equal(window.createPresetBar, createPresetBar);
});
