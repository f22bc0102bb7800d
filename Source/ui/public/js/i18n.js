// TEMPORARY STAND-IN for the interface text table, written only so that the page shell runs and
// can be tested on this branch. It holds the exports the page imports, English texts for the
// captions the shell shows, and French and Chinese texts for a handful of them (the rest falls
// back to English). The real table, complete in three languages, replaces this file whole.

export const LANGUAGES = ["en", "fr", "zh-Hans"];

const tip = (t, b, fr, zh) => ({ en: { t, b }, ...(fr ? { fr: { t: fr[0], b: fr[1] } } : {}), ...(zh ? { "zh-Hans": { t: zh[0], b: zh[1] } } : {}) });

export const I18N = Object.freeze({
  settings: tip("Settings", "Choose the language of the interface and switch this hover help off or on. The language is saved with the session; the help switch is remembered on this computer.", ["Réglages", "Choisissez la langue de l’interface et activez ou coupez cette aide."], ["设置", "选择界面语言，开启或关闭悬停帮助。"]),
  "lang-select": tip("Language", "The language of the labels on this page and of this hover help. Value readouts, file names and the Bank menu stay in English.", ["Langue", "La langue des libellés et de cette aide."], ["语言", "本页标签与悬停帮助的语言。"]),
  "tips-toggle": tip("Hover help", "Turns these hover explanations off or back on. The switch is remembered on this computer, so it follows you from one project to the next."),
  bank: tip("Bank", "Chooses the bank of frames the oscillator scans."),
  importBtn: tip("Import Audio", "Slices an audio file into frames of 2048 samples."),
  sourceReadout: tip("Source", "Where the current bank comes from."),
  bankWrap: tip("Bank Stack", "Every frame of the bank, front to back."),
  cycleWrap: tip("Current Cycle", "The one cycle being read."),
  harmWrap: tip("Harmonics", "The levels of harmonics 1 to 32."),
  position: tip("Position", "Scans through the frames of the bank.", ["Position", "Parcourt les trames de la banque."], ["位置", "在波表库的各帧之间扫描。"]),
  interp: tip("Interpolation", "Blends neighbouring frames, or steps between them."),
  bandlimit: tip("Band-limiting", "Keeps harmonics below the playback limit."),
  bit_depth: tip("Bit Depth", "Cuts the output resolution."),
  lfo_sync: tip("LFO Sync", "Free rate or tempo divisions."),
  lfo_shape: tip("LFO Shape", "The shape of the LFO."),
  lfo_rate: tip("LFO Rate", "How fast the LFO moves."),
  lfo_div: tip("LFO Division", "The LFO's length in beats."),
  lfo_depth: tip("LFO Depth", "How far the LFO moves the position."),
  menvCanvas: tip("Mod Envelope", "The shape of the modulation envelope."),
  menv_attack: tip("Mod Env Attack", "Rise time of the modulation envelope."),
  menv_decay: tip("Mod Env Decay", "Fall time to the sustain level."),
  menv_sustain: tip("Mod Env Sustain", "Level held while the key is down."),
  menv_release: tip("Mod Env Release", "Fall time after the key is released."),
  env_amount: tip("Env Amount", "How far the envelope moves the position."),
  ampCanvas: tip("Amp Envelope", "The shape of the amplitude envelope."),
  amp_attack: tip("Amp Attack", "Rise time of each note."),
  amp_decay: tip("Amp Decay", "Fall time to the sustain level."),
  amp_sustain: tip("Amp Sustain", "Level held while the key is down."),
  amp_release: tip("Amp Release", "Fade time after the key is released."),
  voice_mode: tip("Voice Mode", "Poly plays up to 16 notes at once. Mono plays one: the newest key wins, and letting go returns to a key you are still holding."),
  output_level: tip("Output Level", "The master volume. All the way down is silence (−inf)."),
  lessonSteppedSmooth: tip("Lesson · Stepped vs Smooth", "Hear stepped and smooth scanning."),
  lessonAliasDemo: tip("Lesson · Alias Demo", "Hear aliasing."),
  lessonDriveSweep: tip("Lesson · Drive Sweep", "Hear a drive sweep."),
  lessonVowelPad: tip("Lesson · Vowel Pad", "Hear vowels."),
  lessonPpg8bit: tip("Lesson · 8-bit PPG", "Hear 8-bit grit."),
  keyboard: tip("Keyboard", "Play notes without a MIDI controller: click the keys, or use the computer keys A to K. The panels follow the newest note. Z and X, or the arrow buttons, change the octave."),
  octDown: tip("Octave down", "Lowers the keyboard by an octave."),
  octUp: tip("Octave up", "Raises the keyboard by an octave."),
  presetSelect: tip("Presets", "Factory and user presets."),
  presetPrev: tip("Previous preset", "Loads the previous preset."),
  presetNext: tip("Next preset", "Loads the next preset."),
  presetSave: tip("Save preset", "Saves the current settings."),
  presetDelete: tip("Delete preset", "Deletes the current user preset."),
});

const label = (en, fr, zh) => ({ en: { t: en }, ...(fr ? { fr: { t: fr } } : {}), ...(zh ? { "zh-Hans": { t: zh } } : {}) });

export const LABELS = Object.freeze({
  "ui.on": label("On", "Oui", "开"),
  "ui.off": label("Off", "Non", "关"),
  "label.hoverHelp": label("Hover help", "Aide au survol", "悬停帮助"),
  "aria.langSelect": label("Interface language"),
  "aria.helpToggle": label("Toggle hover help"),
  "label.subtitle": label("Wavetable · Frame Bank & Scan · A Field Guide", "Table d’ondes · banque de trames · guide de terrain", "波表 · 帧库与扫描 · 野外指南"),
  "label.bank": label("Bank", "Banque", "波表库"),
  "import.label": label("Import audio…", "Importer…", "导入音频…"),
  "src.importedMeta": label("{n} frames · sliced every 2048 samples", "{n} trames · découpées toutes les 2048 échantillons", "{n} 帧 · 每 2048 个采样切分"),
  "label.bankStack": label("Bank Stack", "Pile de trames", "帧堆"),
  "label.bankStackHint": label("every frame, front to back — drag to scan"),
  "label.legendKnob": label("Position knob"),
  "label.legendEff": label("after LFO + env"),
  "label.currentCycle": label("Current Cycle", "Cycle courant", "当前周期"),
  "label.currentCycleHint": label("the one cycle being read"),
  "label.cycleFoot": label("one cycle · 2048 samples"),
  "label.harmonics": label("Harmonics", "Harmoniques", "谐波"),
  "label.harmonicsHint": label("1–32 of that cycle, in dB"),
  "readout.importedName": label("Imported · {file}", "Importé · {file}", "已导入 · {file}"),
  "label.oscillator": label("Oscillator", "Oscillateur", "振荡器"),
  "label.position": label("Position", "Position", "位置"),
  "label.interp": label("Interpolation", "Interpolation", "插值"),
  "label.bandlimit": label("Band-limiting", "Limitation de bande", "限带"),
  "label.bitDepth": label("Bit Depth", "Résolution", "位深"),
  "label.movement": label("Movement", "Mouvement", "运动"),
  "label.route": label("→ position"),
  "label.lfo": label("LFO"),
  "label.free": label("Free", "Libre", "自由"),
  "label.tempo": label("Tempo"),
  "aria.shapeSine": label("Sine"),
  "aria.shapeTriangle": label("Triangle"),
  "aria.shapeSaw": label("Saw"),
  "aria.shapeSquare": label("Square"),
  "aria.shapeSH": label("Sample and hold"),
  "label.rate": label("Rate", "Vitesse", "速率"),
  "label.division": label("Division"),
  "label.depth": label("Depth", "Profondeur", "深度"),
  "label.modEnv": label("Mod Envelope", "Enveloppe de modulation", "调制包络"),
  "label.amount": label("Amount", "Quantité", "量"),
  "label.attack": label("Attack", "Attaque", "起音"),
  "label.decay": label("Decay", "Déclin", "衰减"),
  "label.sustain": label("Sustain", "Maintien", "持续"),
  "label.release": label("Release", "Relâch.", "释音"),
  "label.ampOutput": label("Amp + Output", "Ampli + sortie", "振幅 + 输出"),
  "label.ampEnv": label("Amp Envelope", "Enveloppe d’amplitude", "振幅包络"),
  "label.voices": label("Voices", "Voix", "复音"),
  "label.poly": label("Poly"),
  "label.mono": label("Mono", "Mono", "单音"),
  "label.output": label("Output", "Sortie", "输出"),
  "label.lessons": label("Lesson Presets", "Leçons", "课程预设"),
  "label.lessonSteppedSmooth": label("Stepped vs Smooth"),
  "label.lessonAliasDemo": label("Alias Demo"),
  "label.lessonDriveSweep": label("Drive Sweep"),
  "label.lessonVowelPad": label("Vowel Pad"),
  "label.lessonPpg8bit": label("8-bit PPG"),
  "tour.hint": label("Hover any control for an explanation · pick a lesson to hear one idea."),
  "label.play": label("Play", "Jouer", "演奏"),
  "label.kbdHint": label("keys A\u200aS\u200aD\u200aF\u200aG\u200aH\u200aJ\u200aK · W\u200aE\u200aT\u200aY\u200aU"),
  "aria.octDown": label("Octave down"),
  "aria.octUp": label("Octave up"),
  "label.presets": label("Presets", "Préréglages", "预设"),
  "preset.save": label("Save", "Enregistrer", "保存"),
  "preset.delete": label("Delete", "Supprimer", "删除"),
  "aria.presetPrev": label("Previous preset"),
  "aria.presetNext": label("Next preset"),
});

export const TIP_BINDINGS = [
  ["#gear-btn", "settings"], ["#lang-select", "lang-select"], ["#tips-toggle", "tips-toggle"],
  ["#combo-bank", "bank"], ["#importBtn", "importBtn"], ["#sourceReadout", "sourceReadout"],
  ["#bankWrap", "bankWrap"], ["#cycleWrap", "cycleWrap"], ["#harmWrap", "harmWrap"],
  ["#knob-position", "position"], ["#seg-interp", "interp"], ["#seg-bandlimit", "bandlimit"],
  ["#knob-bit_depth", "bit_depth"], ["#seg-lfo_sync", "lfo_sync"], ["#seg-lfo_shape", "lfo_shape"],
  ["#knob-lfo_rate", "lfo_rate"], ["#knob-lfo_div", "lfo_div"], ["#knob-lfo_depth", "lfo_depth"],
  ["#menvWrap", "menvCanvas"], ["#knob-env_amount", "env_amount"], ["#knob-menv_attack", "menv_attack"],
  ["#knob-menv_decay", "menv_decay"], ["#knob-menv_sustain", "menv_sustain"], ["#knob-menv_release", "menv_release"],
  ["#ampWrap", "ampCanvas"], ["#knob-amp_attack", "amp_attack"], ["#knob-amp_decay", "amp_decay"],
  ["#knob-amp_sustain", "amp_sustain"], ["#knob-amp_release", "amp_release"], ["#seg-voice_mode", "voice_mode"],
  ["#knob-output_level", "output_level"], ["#lesson-steppedSmooth", "lessonSteppedSmooth"],
  ["#lesson-aliasDemo", "lessonAliasDemo"], ["#lesson-driveSweep", "lessonDriveSweep"],
  ["#lesson-vowelPad", "lessonVowelPad"], ["#lesson-ppg8bit", "lessonPpg8bit"], ["#keyboard", "keyboard"],
  ["#octDown", "octDown"], ["#octUp", "octUp"], ["#preset-select", "presetSelect"], ["#preset-prev", "presetPrev"],
  ["#preset-next", "presetNext"], ["#preset-save", "presetSave"], ["#preset-delete", "presetDelete"],
];

export const I18N_EXEMPT = [
  ["Quill", "product title"],
  ["scan", "product title", ".title-accent"],
  ["\u2212inf", "output level at the bottom of its range"],
  ["Full", "bit-depth readout: the parameter's own choice text"],
];

// Token values are written as they are, never looked up as keys: a file or preset named like a
// key ("position") must show its own name.
function substitute(text, vars) {
  if (!vars) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (token, name) =>
    Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : token);
}

export function tr(key, lang, vars) {
  const entry = I18N[key];
  if (!entry) {
    console.warn("i18n: missing key " + key);
    return { t: key, b: "" };
  }
  const s = entry[lang] || entry.en;
  return { t: substitute(s.t, vars), b: substitute(s.b, vars) };
}
