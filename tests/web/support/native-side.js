// Test double of the plug-in side of the web view bridge, run in the page before any page
// script (as the editor's user scripts are). It answers what JUCE's WebBrowserComponent and its
// relays and parameter attachments answer, in the same message shapes:
//  - page -> native: window.__JUCE__.postMessage(JSON of {eventId, payload}); "__juce__invoke"
//    calls a native function, "__juce__slider<id>", "__juce__toggle<id>" and
//    "__juce__comboBox<id>" talk to a parameter's relay;
//  - native -> page: window.__JUCE__.backend.emitByBackend(eventId, JSON text), asynchronously,
//    and dropped while the web view is hidden (emitEventIfBrowserIsVisible).
// Everything the native side receives is recorded in `received`, the host's view of the
// parameters (values and change gestures) in `host`, and the ids of the events that reached the
// page in `delivered`. Scripts loaded after this one add native functions through
// `nativeFunctions` and send events through `emit`.
// Expects window.__nativeSideConfig: { parameters, language, hidden, holdRelays, payloads }.
(() => {
  const config = window.__nativeSideConfig;
  const f = Math.fround;
  const ids = Object.keys(config.parameters);
  const params = new Map(ids.map((id, index) => [id, { ...config.parameters[id], index, value: config.parameters[id].default }]));

  // NormalisableRange<float> arithmetic, step by step in single precision as the framework does:
  // the round trip is what makes 1 s come back as 0.99999988.
  const toNorm = (p, v) => {
    const { start, end, skew } = p.range;
    const proportion = Math.min(1, Math.max(0, f(f(v - start) / f(end - start))));
    return skew === 1 ? proportion : f(Math.pow(proportion, skew));
  };
  const fromNorm = (p, n) => {
    const { start, end, skew } = p.range;
    let proportion = Math.min(1, Math.max(0, n));
    if (skew !== 1 && proportion > 0) proportion = f(Math.exp(f(f(Math.log(proportion)) / skew)));
    return f(start + f(f(end - start) * proportion));
  };
  const snap = (p, v) => {
    const { start, end, interval } = p.range;
    if (!(interval > 0)) return v;
    return Math.min(end, Math.max(start, f(start + interval * Math.round((v - start) / interval))));
  };

  const received = [];
  const host = [];
  // Each entry carries the page's clock, so that tests can check how long a gesture stayed open.
  const recordHost = (entry) => host.push({ ...entry, at: performance.now() });
  const dropped = [];
  const delivered = [];
  let visible = !config.hidden;
  let holding = !!config.holdRelays;
  const heldRelayRequests = [];
  let language = config.language || "en";
  let sequence = 0;

  // `onSettled` runs once the page has the event, or at once when it is dropped.
  function emit(eventId, payload, onSettled = () => {}) {
    if (!visible) {
      dropped.push({ eventId, payload });
      onSettled();
      return;
    }
    const text = JSON.stringify(payload);
    setTimeout(() => {
      window.__JUCE__.backend.emitByBackend(eventId, text);
      delivered.push(eventId);
      onSettled();
    }, 0);
  }

  // ---- parameters and their relays ----------------------------------------------------------
  const relayEventId = (id) => {
    const kind = params.get(id).kind;
    return (kind === "slider" ? "__juce__slider" : kind === "toggle" ? "__juce__toggle" : "__juce__comboBox") + id;
  };
  const relayValue = (p) => {
    if (p.kind === "slider") return fromNorm(p, toNorm(p, p.value));
    if (p.kind === "toggle") return p.value >= 0.5;
    return p.choices.length > 1 ? f(p.value / (p.choices.length - 1)) : 0;
  };
  const properties = (id) => {
    const p = params.get(id);
    const common = { name: p.name, parameterIndex: p.index };
    if (p.kind === "slider") {
      const { start, end, skew, interval } = p.range;
      return { start, end, skew, name: p.name, label: p.label, numSteps: interval > 0 ? Math.floor((end - start) / interval) + 1 : 0x7fffffff,
               interval, parameterIndex: p.index };
    }
    if (p.kind === "combo") return { ...common, choices: p.choices };
    return common;
  };
  const sendRelayValue = (id) => emit(relayEventId(id), { eventType: "valueChanged", value: relayValue(params.get(id)) });
  const sendInitialUpdate = (id) => {
    emit(relayEventId(id), { eventType: "propertiesChanged", ...properties(id) });
    sendRelayValue(id);
  };

  // The attachment's echoes of the page's own writes, held back on a test's request so that they
  // reach the page late, after its next input: a loaded host, or a busy web process, delays them.
  let holdingEchoes = false;
  const heldEchoes = [];
  const echo = (id) => {
    const message = { eventType: "valueChanged", value: relayValue(params.get(id)) };
    if (holdingEchoes) heldEchoes.push(() => new Promise((resolve) => emit(relayEventId(id), message, resolve)));
    else emit(relayEventId(id), message);
  };

  const openGestures = new Set();
  const hostSet = (id, plain) => {
    const p = params.get(id);
    p.value = plain;
    recordHost({ id, type: "value", value: plain });
    echo(id); // the attachment hears its own change and echoes it to the relay
  };
  const completeGesture = (id, plain) => {
    recordHost({ id, type: "begin" });
    hostSet(id, plain);
    recordHost({ id, type: "end" });
  };

  function onRelayMessage(id, message) {
    const p = params.get(id);
    switch (message.eventType) {
      case "requestInitialUpdate":
        if (holding) heldRelayRequests.push(id);
        else sendInitialUpdate(id);
        return;
      case "sliderDragStarted":
        recordHost({ id, type: "begin" });
        return;
      case "sliderDragEnded":
        recordHost({ id, type: "end" });
        return;
      case "valueChanged":
        if (p.kind === "slider") hostSet(id, snap(p, fromNorm(p, toNorm(p, message.value))));
        else if (p.kind === "toggle") completeGesture(id, message.value ? 1 : 0);
        else completeGesture(id, Math.round(Math.min(1, Math.max(0, message.value)) * (p.choices.length - 1)));
        return;
    }
  }

  // ---- native functions ----------------------------------------------------------------------
  const stepKnobDragOpen = new Set();
  const isNumber = (v) => typeof v === "number";
  const nativeFunctions = {
    getParameterDefaults: () => Object.fromEntries(ids.map((id) => {
      const p = params.get(id);
      return [id, p.kind === "slider" ? snap(p, fromNorm(p, toNorm(p, p.default))) : p.default];
    })),
    getUiLanguage: () => language,
    setUiLanguage: (code) => {
      if (code !== undefined) language = code === "zh-Hans" || code === "fr" ? code : "en";
      return null;
    },
    uiReady: () => {
      emit("bankUpdate", config.payloads.bankUpdate);
      emit("importStatus", config.payloads.importStatus);
      emit("presetState", config.payloads.presetState);
      setTimeout(() => emit("cycleUpdate", config.payloads.cycleUpdate), 33);
      return true;
    },
    stepKnobDrag: (id, phase, index) => {
      if (typeof id !== "string" || !isNumber(phase) || !isNumber(index)) return false;
      if (!(id === "bit_depth" || id === "lfo_div")) return false;
      const p = params.get(id);
      phase = Math.round(phase);
      if (phase === 0) {
        if (stepKnobDragOpen.has(id)) return true;
        stepKnobDragOpen.add(id);
        recordHost({ id, type: "begin" });
        return true;
      }
      if (!stepKnobDragOpen.has(id)) return false;
      if (phase === 1) {
        const target = Math.min(p.choices.length - 1, Math.max(0, Math.round(index)));
        if (target !== p.value) hostSet(id, target);
        return true;
      }
      if (phase === 2) {
        stepKnobDragOpen.delete(id);
        recordHost({ id, type: "end" });
        return true;
      }
      return false;
    },
  };

  // Answers a test arranges: a fixed result in place of the handler's, and completions held
  // back until the test lets them go, to look at the page while it waits for an answer.
  const arranged = new Map();
  const heldCompletions = [];

  function onInvoke({ name, params: args, resultId }) {
    const arrangement = arranged.get(name) || {};
    const handler = nativeFunctions[name];
    const result = "result" in arrangement ? arrangement.result : handler ? handler(...args) : null;
    const complete = () => emit("__juce__complete", { promiseId: resultId, result: result === undefined ? null : result });
    if (arrangement.hold) heldCompletions.push({ name, complete });
    else complete();
  }

  function receive(json) {
    const { eventId, payload } = JSON.parse(json);
    const entry = { seq: ++sequence, eventId, payload };
    if (eventId === "__juce__invoke") {
      entry.fn = payload.name;
      entry.args = payload.params;
      // Which of the page's events had listeners when it called this function.
      entry.listening = ["cycleUpdate", "bankUpdate", "importStatus", "presetState"]
        .filter((id) => window.__JUCE__.backend.listeners.eventListeners.get(id)?.listeners.size > 0);
    }
    received.push(entry);
    if (eventId === "__juce__invoke") return onInvoke(payload);
    const relay = /^__juce__(slider|toggle|comboBox)(.+)$/.exec(eventId);
    if (relay && params.has(relay[2])) onRelayMessage(relay[2], payload);
  }

  // The web view's visibility, as the page's document sees it and as the editor's emit obeys it.
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (visible ? "visible" : "hidden") });
  Object.defineProperty(document, "hidden", { configurable: true, get: () => !visible });

  window.__nativeSide = {
    receive,
    received,
    host,
    dropped,
    delivered,
    nativeFunctions,
    // arrangement: { result } and/or { hold: true }; none restores the handler.
    arrange(name, arrangement) {
      if (arrangement) arranged.set(name, arrangement);
      else arranged.delete(name);
    },
    releaseHeld(name) {
      for (let i = 0; i < heldCompletions.length;) {
        if (heldCompletions[i].name === name) heldCompletions.splice(i, 1)[0].complete();
        else ++i;
      }
    },
    get language() { return language; },
    // An event the editor's tick sends; a later uiReady answers with the same state. Resolves
    // once the page has it (or it was dropped).
    emit(eventId, payload) {
      config.payloads[eventId] = payload;
      return new Promise((resolve) => emit(eventId, payload, resolve));
    },
    setVisible(on) {
      visible = on;
      document.dispatchEvent(new Event("visibilitychange"));
    },
    // Host automation or a preset: the parameter moves and the relay tells the page.
    setParameter(id, plain) {
      params.get(id).value = plain;
      emit(relayEventId(id), { eventType: "valueChanged", value: relayValue(params.get(id)) });
    },
    // Sends a relay's value as the framework would, without the single-precision round trip.
    sendRelayValue(id, value) {
      emit(relayEventId(id), { eventType: "valueChanged", value });
    },
    releaseRelays() {
      holding = false;
      heldRelayRequests.splice(0).forEach(sendInitialUpdate);
    },
    // Holds the echoes of the page's writes back from now on, or (off) lets the held ones go.
    holdEchoes(on) {
      holdingEchoes = on;
      return on ? Promise.resolve() : window.__nativeSide.releaseEchoes(heldEchoes.length);
    },
    // Lets the oldest `count` held echoes go, in order; resolves once the page has them.
    releaseEchoes(count) {
      return Promise.all(heldEchoes.splice(0, count).map((send) => send()));
    },
  };
})();
