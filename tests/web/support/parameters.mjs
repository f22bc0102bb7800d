// The processor's 21 parameters as the editor's relays present them to the page: the test
// double of the native side serves these ranges, choices and defaults.

const f = Math.fround;
const BANKS = ["Sine \u2192 Saw", "Sine \u2192 Square", "Pulse Width", "Formant", "Drive", "Imported"];
const BIT_DEPTHS = ["Full", "16", "15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3"];
const DIVISIONS = ["4 bars", "2 bars", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/2.", "1/4.", "1/8.", "1/16.",
                   "1/2T", "1/4T", "1/8T", "1/16T"];

const unit = { start: 0, end: 1, skew: 1, interval: 0 };
const modTime = { start: f(0.001), end: 10, skew: f(0.3), interval: 0 };
const ampTime = { start: f(0.001), end: 5, skew: f(0.35), interval: 0 };

const slider = (name, range, value, label = "") => ({ kind: "slider", name, range, default: f(value), label });
const choice = (name, choices, index) => ({ kind: "combo", name, choices, default: index });
const toggle = (name) => ({ kind: "toggle", name, default: 1 });

// In the processor's parameter order (the parameter index is the position here).
export const PARAMETERS = {
  bank: choice("Bank", BANKS, 0),
  position: slider("Position", unit, 0),
  interp: toggle("Interpolation"),
  bandlimit: toggle("Band-limiting"),
  bit_depth: choice("Bit Depth", BIT_DEPTHS, 0),
  lfo_rate: slider("LFO Rate", { start: f(0.01), end: 20, skew: f(0.3), interval: 0 }, 0.5, "Hz"),
  lfo_sync: choice("LFO Sync", ["Free", "Tempo"], 0),
  lfo_div: choice("LFO Division", DIVISIONS, 2),
  lfo_shape: choice("LFO Shape", ["Sine", "Triangle", "Saw", "Square", "S&H"], 1),
  lfo_depth: slider("LFO Depth", unit, 0),
  menv_attack: slider("Mod Env Attack", modTime, 0.5, "s"),
  menv_decay: slider("Mod Env Decay", modTime, 1.0, "s"),
  menv_sustain: slider("Mod Env Sustain", unit, 0),
  menv_release: slider("Mod Env Release", modTime, 0.5, "s"),
  env_amount: slider("Env Amount", { start: -1, end: 1, skew: 1, interval: 0 }, 0),
  amp_attack: slider("Amp Attack", ampTime, 0.005, "s"),
  amp_decay: slider("Amp Decay", ampTime, 0.3, "s"),
  amp_sustain: slider("Amp Sustain", unit, 0.8),
  amp_release: slider("Amp Release", ampTime, 0.2, "s"),
  voice_mode: choice("Voice Mode", ["Poly", "Mono"], 0),
  output_level: slider("Output Level", { start: -60, end: 6, skew: 1, interval: f(0.1) }, -6, "dB"),
};

export const PARAMETER_IDS = Object.keys(PARAMETERS);
