// Test double of the processor behind the page's preset, import and keyboard functions: a small
// stateful stand-in for the preset list, the active preset with its modified flag, and the
// import status. It answers as the editor's native functions answer and reports changes as the
// editor's 33 ms tick does, after the call has been answered. Loaded after native-side.js.
// Expects window.__nativeSideConfig.presets: { user: [names], active: name } (both optional).
(() => {
  const side = window.__nativeSide;
  const config = window.__nativeSideConfig;
  const TICK_MS = 33;
  const MAX_BASE64_BYTES = 22369624;
  const MAX_DROPPED_BYTES = 16777216;
  const FACTORY = [["init", "Init - Additive Build"], ["steppedSmooth", "Stepped Scan"], ["smoothScan", "Smooth Scan"],
    ["aliasDemo", "Alias Demo"], ["driveSweep", "Drive Sweep"], ["vowelPad", "Vowel Pad"],
    ["pulseNarrowing", "Pulse Narrowing"], ["ppg8bit", "8-bit PPG"], ["ppg4bit", "4-bit PPG"]].map(([id, name]) => ({ id, name }));

  const folded = (name) => name.toUpperCase();
  const findFactory = (name) =>
    (typeof name === "string" && name !== "" ? FACTORY.find((preset) => folded(preset.name) === folded(name)) : undefined);
  const userFiles = [...(config.presets?.user ?? [])];
  let active = config.presets?.active ?? FACTORY[0].name;
  let modified = false;
  let holdingPresetEvents = false;
  const heldPresetEvents = [];

  // Factory names in table order, then the user files sorted ignoring case, without factory
  // names and without a second name that differs only in case.
  function presetList() {
    const names = FACTORY.map((preset) => preset.name);
    const sorted = [...userFiles].sort((a, b) => (folded(a) < folded(b) ? -1 : folded(a) > folded(b) ? 1 : 0));
    for (const name of sorted)
      if (name !== "" && !findFactory(name) && !names.some((listed) => folded(listed) === folded(name))) names.push(name);
    return names;
  }

  function presetState() {
    const factory = findFactory(active);
    return { name: active, id: factory ? factory.id : "", factory: Boolean(factory), modified };
  }

  function reportPresetState() {
    config.payloads.presetState = presetState();
    const send = () => side.emit("presetState", presetState());
    if (holdingPresetEvents) heldPresetEvents.push(send);
    else setTimeout(send, TICK_MS);
  }

  function setActive(name) {
    active = name;
    modified = false;
    reportPresetState();
  }

  function adjacentPreset(step) {
    const list = presetList();
    let index = active === "" ? -1 : list.indexOf(active);
    if (index < 0 && active !== "") index = list.findIndex((name) => folded(name) === folded(active));
    if (index < 0) return step < 0 ? list[list.length - 1] : list[0];
    return list[(index + step + list.length) % list.length];
  }

  const userIndex = (name) => {
    const index = presetList().indexOf(name);
    return index >= FACTORY.length ? index : -1;
  };

  function setImportStatus(state, filename, error = "") {
    const status = { state, filename, frames: 0, error };
    config.payloads.importStatus = status;
    setTimeout(() => side.emit("importStatus", status), TICK_MS);
  }

  function refuseImport(filename, error) {
    setImportStatus("error", filename, error);
    return false;
  }

  const isText = (value) => typeof value === "string";

  Object.assign(side.nativeFunctions, {
    applyFactoryPreset(id) {
      const preset = FACTORY.find((row) => row.id === id);
      if (!preset) return false;
      setActive(preset.name);
      return true;
    },
    getPresetList: () => presetList(),
    getCurrentPreset: () => active,
    selectNextPreset: () => adjacentPreset(1),
    selectPreviousPreset: () => adjacentPreset(-1),
    loadPreset(name) {
      if (!isText(name)) return false;
      const factory = findFactory(name);
      if (factory) {
        setActive(factory.name);
        return true;
      }
      if (userIndex(name) < 0) return false;
      setActive(name);
      return true;
    },
    savePreset(name) {
      if (!isText(name) || name.trim() === "" || findFactory(name.trim())) return false;
      const cleaned = name.trim();
      if (!userFiles.includes(cleaned)) userFiles.push(cleaned);
      setActive(cleaned);
      return true;
    },
    deletePreset(name) {
      if (!isText(name) || findFactory(name) || userIndex(name) < 0) return false;
      userFiles.splice(userFiles.indexOf(name), 1);
      if (name === active) setActive("");
      else reportPresetState();
      return true;
    },
    isFactoryPreset: (name) => Boolean(findFactory(name)),
    savePresetWithDialog: () => ({ success: false, name: "" }),
    loadPresetFromFile: () => ({ success: false, name: "" }),
    getPresetCatalog: () => ({ factory: FACTORY.map(({ name, id }) => ({ name, id })), user: presetList().slice(FACTORY.length) }),
    importAudio: () => true,
    // The editor's checks before it queues an import job; the job's outcome is up to the test.
    importDroppedAudio(name, data) {
      if (data === undefined) return false;
      const filename = String(name);
      if (new TextEncoder().encode(String(data)).length > MAX_BASE64_BYTES) return refuseImport(filename, "tooLarge");
      let bytes;
      try {
        bytes = atob(String(data));
      } catch {
        return refuseImport(filename, "unreadable");
      }
      if (bytes.length > MAX_DROPPED_BYTES) return refuseImport(filename, "tooLarge");
      if (bytes.length === 0) return refuseImport(filename, "unreadable");
      setImportStatus("busy", filename);
      return true;
    },
    uiMidi: () => null,
  });

  config.payloads.presetState = presetState();

  window.__processorSide = {
    userPresets: () => [...userFiles],
    // A parameter moved away from the active preset's values, or back.
    setModified(on) {
      modified = on;
      reportPresetState();
    },
    // A host state restore naming a preset, whether or not its file still exists.
    restorePreset(name) {
      setActive(name);
    },
    // Keeps presetState events back (to look at the page before the processor reports), and
    // sends them when released.
    holdPresetEvents(on) {
      holdingPresetEvents = on;
      if (!on) heldPresetEvents.splice(0).forEach((send) => send());
    },
  };
})();
