// Preset navigation for plug-in pages on JUCE's web bridge: stepping through the processor's
// preset list, loading, saving and deleting presets by name, and an optional ready-made bar.
//
// The processor owns the presets, their order and the active preset; this module only asks it
// through native functions and remembers the last answers. Every operation reports failure as a
// value (false, or a result with `success` false) and logs it; none throws, so a click handler
// never leaves a rejected promise behind.
//
// Preset names come from files on disk: they reach the document only as text (`textContent`).
// Runs in any browser engine (WebKitGTK, Chromium); loaded by the page with a dynamic import.

const LOG_PREFIX = "[PresetManager] ";

// The framework's bridge script creates its backend object before any page code runs; a host
// that injects it later gets 100 polls 50 ms apart (5 s) before the module carries on without it.
const BACKEND_POLL_MS = 50;
const BACKEND_POLL_ATTEMPTS = 100;

// The native functions this module calls, by the names the editor registers them under.
const NATIVE_FUNCTION_NAMES = Object.freeze([
  "savePreset",
  "savePresetWithDialog",
  "loadPreset",
  "loadPresetFromFile",
  "getPresetList",
  "getCurrentPreset",
  "selectNextPreset",
  "selectPreviousPreset",
  "deletePreset",
  "isFactoryPreset",
]);

const NO_PRESET_NAME = "Default";
const LOADED_FILE_NAME = "Loaded Preset";

const doNothing = () => {};

export class PresetManager {
  // Options: the elements to bind (`displayElement`, `prevButton`, `nextButton`, `saveButton`,
  // `loadButton`, `deleteButton`; `menuButton` is kept for the host page), `getNativeFunction`
  // (the bridge's factory of native-function handles, each returning a promise of the answer),
  // `onConfirmDelete(message, name)` (answers true to go ahead), `onPresetChanged(name)` and
  // `onPresetListUpdated(names)`.
  constructor(options = {}) {
    this.displayElement = options.displayElement ?? null;
    this.prevButton = options.prevButton ?? null;
    this.nextButton = options.nextButton ?? null;
    this.saveButton = options.saveButton ?? null;
    this.loadButton = options.loadButton ?? null;
    this.deleteButton = options.deleteButton ?? null;
    this.menuButton = options.menuButton ?? null;
    this.onConfirmDelete = options.onConfirmDelete ?? null;
    this.getNativeFunction = options.getNativeFunction ?? null;
    this.onPresetChanged = options.onPresetChanged ?? doNothing;
    this.onPresetListUpdated = options.onPresetListUpdated ?? doNothing;

    this.currentPreset = NO_PRESET_NAME;
    this.presetList = [];
    this.isInitialized = false;
    this.nativeFunctions = Object.fromEntries(NATIVE_FUNCTION_NAMES.map((name) => [name, null]));
    this._initialization = null;
  }

  // Runs once; later calls share the first one's outcome. Resolves to whether the module is
  // ready. Rejects only when `getNativeFunction` itself throws, so the page can disable its
  // preset controls.
  initialize() {
    this._initialization ??= this._initializeOnce();
    return this._initialization;
  }

  async _initializeOnce() {
    if (typeof this.getNativeFunction !== "function") {
      console.error(LOG_PREFIX + "getNativeFunction not provided - native functions unavailable");
      return false;
    }
    await this._waitForNative();
    for (const name of NATIVE_FUNCTION_NAMES)
      this.nativeFunctions[name] = this.getNativeFunction(name);
    this._bindButtons();
    await this.refresh();
    this.isInitialized = true;
    return true;
  }

  async _waitForNative() {
    for (let attempt = 0; attempt < BACKEND_POLL_ATTEMPTS; ++attempt) {
      if (backendAvailable()) return true;
      await delay(BACKEND_POLL_MS);
    }
    const waitedSeconds = (BACKEND_POLL_ATTEMPTS * BACKEND_POLL_MS) / 1000;
    console.warn(LOG_PREFIX + "JUCE backend unavailable after " + waitedSeconds
                 + "s — preset UI may be non-functional");
    return false;
  }

  _bindButtons() {
    const bindings = [
      [this.prevButton, () => this.selectPrevious()],
      [this.nextButton, () => this.selectNext()],
      [this.saveButton, () => this.saveWithDialog()],
      [this.loadButton, () => this.loadFromFile()],
      [this.deleteButton, () => this.promptDelete()],
    ];
    for (const [button, action] of bindings)
      if (button) button.addEventListener("click", action);
  }

  // Re-reads the active preset and the list from the processor.
  async refresh() {
    try {
      const current = await this.nativeFunctions.getCurrentPreset();
      const list = await this.nativeFunctions.getPresetList();
      this.currentPreset = typeof current === "string" && current !== "" ? current : NO_PRESET_NAME;
      this.presetList = Array.isArray(list) ? [...list] : [];
      this._updateDisplay();
      this.onPresetListUpdated(this.getPresetList());
    } catch (error) {
      console.error(LOG_PREFIX + "Refresh failed:", error);
    }
  }

  async loadPreset(name) {
    try {
      const loaded = (await this.nativeFunctions.loadPreset(name)) === true;
      if (loaded) {
        this.currentPreset = name;
        this._updateDisplay();
        this.onPresetChanged(name);
      }
      return loaded;
    } catch (error) {
      console.error(LOG_PREFIX + "Load failed:", error);
      return false;
    }
  }

  // The processor names the neighbour in its own list order, wrapping at both ends.
  selectNext() {
    return this._loadNeighbour(this.nativeFunctions.selectNextPreset, "selectNext");
  }

  selectPrevious() {
    return this._loadNeighbour(this.nativeFunctions.selectPreviousPreset, "selectPrevious");
  }

  async _loadNeighbour(nativeNeighbour, operation) {
    try {
      const name = await nativeNeighbour();
      if (typeof name !== "string" || name === "") return false;
      return await this.loadPreset(name);
    } catch (error) {
      console.error(LOG_PREFIX + operation + " failed:", error);
      return false;
    }
  }

  async savePreset(name) {
    const trimmed = typeof name === "string" ? name.trim() : "";
    if (trimmed === "") {
      console.warn(LOG_PREFIX + "Empty preset name");
      return false;
    }
    try {
      const saved = (await this.nativeFunctions.savePreset(trimmed)) === true;
      if (saved) {
        this.currentPreset = trimmed;
        await this.refresh();
        this.onPresetChanged(trimmed);
      }
      return saved;
    } catch (error) {
      console.error(LOG_PREFIX + "Save failed:", error);
      return false;
    }
  }

  saveWithDialog() {
    return this._runPresetDialog(this.nativeFunctions.savePresetWithDialog, "saveWithDialog", "");
  }

  loadFromFile() {
    return this._runPresetDialog(this.nativeFunctions.loadPresetFromFile, "loadFromFile",
                                 LOADED_FILE_NAME);
  }

  // A dialog native answers {success, name}; a success makes its preset the current one.
  // Without a name, a loaded file is called "Loaded Preset" and a save keeps the current name.
  async _runPresetDialog(nativeDialog, operation, unnamedFallback) {
    try {
      const result = await nativeDialog();
      if (result !== null && typeof result === "object" && result.success === true) {
        const named = typeof result.name === "string" && result.name !== "";
        const name = named ? result.name : unnamedFallback || this.currentPreset;
        this.currentPreset = name;
        this._updateDisplay();
        await this.refresh();
        this.onPresetChanged(name);
        return result;
      }
    } catch (error) {
      console.error(LOG_PREFIX + operation + " failed:", error);
    }
    return { success: false, name: "" };
  }

  // The processor refuses to delete a factory preset by itself; asking first spares the call
  // and tells the developer why nothing happened.
  async deletePreset(name) {
    try {
      if (await this.isFactoryPreset(name)) {
        console.warn(LOG_PREFIX + "Cannot delete factory presets");
        return false;
      }
      const deleted = (await this.nativeFunctions.deletePreset(name)) === true;
      if (deleted) await this.refresh();
      return deleted;
    } catch (error) {
      console.error(LOG_PREFIX + "Delete failed:", error);
      return false;
    }
  }

  async isFactoryPreset(name) {
    try {
      return (await this.nativeFunctions.isFactoryPreset(name)) === true;
    } catch (error) {
      console.error(LOG_PREFIX + "isFactoryPreset failed:", error);
      return false;
    }
  }

  // Asks before deleting the current preset. The name is captured when the question is asked:
  // if another preset becomes current while the question is open, the yes still deletes only
  // the preset the user was asked about. Only an answer of exactly true deletes.
  async promptDelete() {
    const name = this.currentPreset;
    const message = "Delete preset \"" + name + "\"?";
    let confirmed;
    if (typeof this.onConfirmDelete === "function") {
      try {
        confirmed = await this.onConfirmDelete(message, name);
      } catch (error) {
        console.error(LOG_PREFIX + "onConfirmDelete failed:", error);
        return false;
      }
    } else if (typeof window !== "undefined" && typeof window.confirm === "function") {
      // Embedded web views may refuse the browser's dialogs.
      try {
        confirmed = window.confirm(message);
      } catch (error) {
        console.warn(LOG_PREFIX + "confirm dialog failed - pass onConfirmDelete to confirm"
                     + " deletions:", error);
        return false;
      }
    } else {
      console.warn(LOG_PREFIX + "No confirm dialog available - pass onConfirmDelete to confirm"
                   + " deletions");
      return false;
    }
    if (confirmed !== true) return false;
    return this.deletePreset(name);
  }

  getCurrentPreset() {
    return this.currentPreset;
  }

  getPresetList() {
    return [...this.presetList];
  }

  _updateDisplay() {
    if (this.displayElement) this.displayElement.textContent = this.currentPreset;
  }
}

// Fills the element `containerId` with a ready-made bar (previous, name, next, Load, Save) and
// returns a PresetManager for it that is already initialising. `options` are the manager's; the
// bar supplies the elements. Returns null when there is no such element.
export function createPresetBar(containerId, options = {}) {
  const container = document.getElementById(containerId);
  if (!container) {
    console.error(LOG_PREFIX + "Container not found: " + containerId);
    return null;
  }
  const prevButton = makeBarButton("◀", "Previous preset", "preset-bar-prev");
  const displayElement = document.createElement("span");
  displayElement.className = "preset-bar-name";
  displayElement.textContent = NO_PRESET_NAME;
  const nextButton = makeBarButton("▶", "Next preset", "preset-bar-next");
  const loadButton = makeBarButton("Load", "Load preset from file", "preset-bar-load");
  const saveButton = makeBarButton("Save", "Save preset", "preset-bar-save");
  container.replaceChildren(prevButton, displayElement, nextButton, loadButton, saveButton);

  const manager = new PresetManager({
    ...options,
    displayElement,
    prevButton,
    nextButton,
    loadButton,
    saveButton,
  });
  manager.initialize().catch((error) =>
    console.error(LOG_PREFIX + "Initialisation failed:", error));
  return manager;
}

function makeBarButton(text, accessibleName, className) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.textContent = text;
  button.setAttribute("aria-label", accessibleName);
  return button;
}

function backendAvailable() {
  const juce = globalThis.window?.__JUCE__;
  return juce !== null && typeof juce === "object" && juce.backend != null;
}

function delay(milliseconds) {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

// Pages written against globals rather than imports find both here.
if (typeof window !== "undefined") {
  window.TamblorPresetManager = PresetManager;
  window.createPresetBar = createPresetBar;
}
