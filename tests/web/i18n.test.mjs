// Tests of the page's text table: its shape, the English texts the page relies on, the French
// and Chinese typography, and the tooltip lookup `tr`.
// Run with: node --test tests/web/

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { LANGUAGES, I18N, LABELS, TIP_BINDINGS, I18N_EXEMPT, tr } from "../../Source/ui/public/js/i18n.js";

const MODULE_URL = new URL("../../Source/ui/public/js/i18n.js", import.meta.url);

const HAIR = "\u200A";
const KBD_HINT_EN = "keys " + [..."ASDFGHJK"].join(HAIR) + " · " + [..."WETYU"].join(HAIR);

const EXPECTED_TIP_TITLES = [
  ["settings", "Settings"],
  ["lang-select", "Language"],
  ["tips-toggle", "Hover help"],
  ["bank", "Bank"],
  ["importBtn", "Import Audio"],
  ["sourceReadout", "Source"],
  ["bankWrap", "Bank Stack"],
  ["cycleWrap", "Current Cycle"],
  ["harmWrap", "Harmonics"],
  ["position", "Position"],
  ["interp", "Interpolation"],
  ["bandlimit", "Band-limiting"],
  ["bit_depth", "Bit Depth"],
  ["lfo_sync", "LFO Sync"],
  ["lfo_shape", "LFO Shape"],
  ["lfo_rate", "LFO Rate"],
  ["lfo_div", "LFO Division"],
  ["lfo_depth", "LFO Depth"],
  ["menvCanvas", "Mod Envelope"],
  ["menv_attack", "Mod Env Attack"],
  ["menv_decay", "Mod Env Decay"],
  ["menv_sustain", "Mod Env Sustain"],
  ["menv_release", "Mod Env Release"],
  ["env_amount", "Env Amount"],
  ["ampCanvas", "Amp Envelope"],
  ["amp_attack", "Amp Attack"],
  ["amp_decay", "Amp Decay"],
  ["amp_sustain", "Amp Sustain"],
  ["amp_release", "Amp Release"],
  ["voice_mode", "Voice Mode"],
  ["output_level", "Output Level"],
  ["lessonSteppedSmooth", "Lesson · Stepped vs Smooth"],
  ["lessonAliasDemo", "Lesson · Alias Demo"],
  ["lessonDriveSweep", "Lesson · Drive Sweep"],
  ["lessonVowelPad", "Lesson · Vowel Pad"],
  ["lessonPpg8bit", "Lesson · 8-bit PPG"],
  ["keyboard", "Keyboard"],
  ["octDown", "Octave down"],
  ["octUp", "Octave up"],
  ["presetSelect", "Presets"],
  ["presetPrev", "Previous preset"],
  ["presetNext", "Next preset"],
  ["presetSave", "Save preset"],
  ["presetDelete", "Delete preset"],
];

const EXPECTED_TIP_BODIES = [
  ["settings", "Choose the language of the interface and switch this hover help off or on. The language is saved with the session; the help switch is remembered on this computer."],
  ["lang-select", "The language of the labels on this page and of this hover help. Value readouts, file names and the Bank menu stay in English."],
  ["tips-toggle", "Turns these hover explanations off or back on. The switch is remembered on this computer, so it follows you from one project to the next."],
  ["keyboard", "Play notes without a MIDI controller: click the keys, or use the computer keys A to K. The panels follow the newest note. Z and X, or the arrow buttons, change the octave."],
  ["voice_mode", "Poly plays up to 16 notes at once. Mono plays one: the newest key wins, and letting go returns to a key you are still holding."],
  ["output_level", "The master volume. All the way down is silence (−inf)."],
];

const EXPECTED_LABELS = [
  ["ui.on", "On"],
  ["ui.off", "Off"],
  ["label.hoverHelp", "Hover help"],
  ["aria.langSelect", "Interface language"],
  ["aria.helpToggle", "Toggle hover help"],
  ["label.subtitle", "Wavetable · Frame Bank & Scan · A Field Guide"],
  ["label.bank", "Bank"],
  ["import.label", "Import audio…"],
  ["import.busy", "Slicing…"],
  ["src.builtIn", "built-in · generated from a formula"],
  ["src.builtInMeta", "32 frames · 2048 samples each"],
  ["src.empty", "no audio imported yet"],
  ["src.emptyMeta", "0 frames · the oscillator is silent"],
  ["src.importedMeta", "{n} frames · sliced every 2048 samples"],
  ["src.importedMetaOne", "1 frame · sliced every 2048 samples"],
  ["import.err.tooShort", "too short — needs one 2048-sample frame (≈ 46 ms)"],
  ["import.err.unreadable", "could not read that file"],
  ["import.err.tooLarge", "too large to drop — use the Import button"],
  ["import.err.notRegularFile", "not a regular file — choose an audio file"],
  ["import.err.folder", "drop one audio file, not a folder"],
  ["import.err.type", "not an audio file (WAV, AIFF, FLAC, Ogg)"],
  ["import.err.unsupported", "saved by a newer version — kept, not playable here"],
  ["import.err.generic", "import failed — the current bank is unchanged"],
  ["label.bankStack", "Bank Stack"],
  ["label.bankStackHint", "every frame, front to back — drag to scan"],
  ["label.legendKnob", "Position knob"],
  ["label.legendEff", "after LFO + env"],
  ["label.emptyBig", "Import audio to fill this bank"],
  ["label.emptySmall", "any sound file → sliced into 2048-sample frames (up to 256)"],
  ["label.currentCycle", "Current Cycle"],
  ["label.currentCycleHint", "the one cycle being read"],
  ["label.cycleFoot", "one cycle · 2048 samples"],
  ["label.harmonics", "Harmonics"],
  ["label.harmonicsHint", "1–32 of that cycle, in dB"],
  ["readout.frame", "frame {n}"],
  ["readout.frameOf", "/ {total}"],
  ["readout.heroFrame", "frame {n} / {total}"],
  ["readout.noFrames", "no frames"],
  ["readout.importedName", "Imported · {file}"],
  ["mix.none", "no frames yet"],
  ["mix.stepped", "stepped · snaps to frame {f}"],
  ["mix.on", "on frame {f}"],
  ["mix.blend", "{a}% f{i}  +  {b}% f{j}"],
  ["lesson.bankSineSaw", "frame k holds harmonics 1 … k at 1/n — a frozen additive build-up"],
  ["lesson.bankSineSquare", "odd harmonics only — the newest one fades in frame by frame, up to h31"],
  ["lesson.bankPulse", "a pulse narrowing from 50% to 3% — the first gap in the spectrum climbs from h2 to h32"],
  ["lesson.bankFormant", "vowels A → E → I → O → U, baked in at 110 Hz — they move with pitch, unlike a real voice"],
  ["lesson.bankDrive", "a sine pushed into rising soft clipping — scanning sounds like turning up drive"],
  ["lesson.bankImported", "slices aren’t matched to the pitch — each loop seam jumps, and you hear it as a buzz"],
  ["cyc.silence", "silence"],
  ["cyc.frames", "frames {a} ↔ {b}"],
  ["cyc.frame", "frame {a}"],
  ["cyc.full", "full resolution"],
  ["cyc.bits", "{b} bit · {lv} levels"],
  ["cyc.seam", "loop seam jumps {j} → buzz"],
  ["harm.noNote", "no note held"],
  ["harm.noNoteSub", "raw frame · play a key to see the mip copy"],
  ["harm.keeps", "octave copy keeps h1–{k}"],
  ["harm.keepsAll", "octave copy keeps h1–{k} (all shown)"],
  ["harm.folds", "above h{k} folds back — aliasing"],
  ["harm.raw", "raw frame · Nyquist at h{k}"],
  ["label.oscillator", "Oscillator"],
  ["label.position", "Position"],
  ["label.interp", "Interpolation"],
  ["label.bandlimit", "Band-limiting"],
  ["label.bitDepth", "Bit Depth"],
  ["label.movement", "Movement"],
  ["label.route", "→ position"],
  ["label.lfo", "LFO"],
  ["label.free", "Free"],
  ["label.tempo", "Tempo"],
  ["aria.shapeSine", "Sine"],
  ["aria.shapeTriangle", "Triangle"],
  ["aria.shapeSaw", "Saw"],
  ["aria.shapeSquare", "Square"],
  ["aria.shapeSH", "Sample and hold"],
  ["label.rate", "Rate"],
  ["label.division", "Division"],
  ["label.depth", "Depth"],
  ["label.modEnv", "Mod Envelope"],
  ["label.amount", "Amount"],
  ["label.attack", "Attack"],
  ["label.decay", "Decay"],
  ["label.sustain", "Sustain"],
  ["label.release", "Release"],
  ["label.ampOutput", "Amp + Output"],
  ["label.ampEnv", "Amp Envelope"],
  ["label.voices", "Voices"],
  ["label.poly", "Poly"],
  ["label.mono", "Mono"],
  ["label.output", "Output"],
  ["label.lessons", "Lesson Presets"],
  ["label.lessonSteppedSmooth", "Stepped vs Smooth"],
  ["label.lessonAliasDemo", "Alias Demo"],
  ["label.lessonDriveSweep", "Drive Sweep"],
  ["label.lessonVowelPad", "Vowel Pad"],
  ["label.lessonPpg8bit", "8-bit PPG"],
  ["tour.hint", "Hover any control for an explanation · pick a lesson to hear one idea."],
  ["tour.caption.steppedSmooth", "Interpolation Off: the scan jumps frame by frame. Switch it On to hear the morph."],
  ["tour.caption.aliasDemo", "Band-limiting Off: play these high keys, hear the wrong-way tones, then switch it On."],
  ["tour.caption.driveSweep", "Each note strikes driven and relaxes back to a sine as the envelope decays."],
  ["tour.caption.vowelPad", "A slow LFO drifts A → E → I → O → U. Play an octave up: the vowels move too."],
  ["tour.caption.ppg8bit", "8 bits, stepped frames and a random LFO — early digital wavetable grit."],
  ["label.play", "Play"],
  ["label.kbdHint", KBD_HINT_EN],
  ["aria.octDown", "Octave down"],
  ["aria.octUp", "Octave up"],
  ["label.presets", "Presets"],
  ["preset.save", "Save"],
  ["preset.delete", "Delete"],
  ["preset.cancel", "Cancel"],
  ["preset.saveTitle", "Save preset"],
  ["preset.namePlaceholder", "Preset name"],
  ["preset.errFactoryName", "A factory preset has that name — choose another."],
  ["preset.errEmpty", "Type a name first."],
  ["preset.errSave", "Could not save the preset."],
  ["preset.confirmReplace", "Replace “{name}”?"],
  ["preset.confirmDelete", 'Delete preset "{name}"?'],
  ["aria.presetPrev", "Previous preset"],
  ["aria.presetNext", "Next preset"],
  ["preset.init", "Init · Additive Build"],
  ["preset.steppedScan", "Stepped Scan"],
  ["preset.smoothScan", "Smooth Scan"],
  ["preset.pulseNarrowing", "Pulse Narrowing"],
  ["preset.ppg4bit", "4-bit PPG"],
];
// Tokens each caption carries; every other caption and every tooltip has none.
const EXPECTED_TOKENS = {
  "src.importedMeta": ["n"],
  "readout.frame": ["n"],
  "readout.frameOf": ["total"],
  "readout.heroFrame": ["n", "total"],
  "readout.importedName": ["file"],
  "mix.stepped": ["f"],
  "mix.on": ["f"],
  "mix.blend": ["a", "b", "i", "j"],
  "cyc.frames": ["a", "b"],
  "cyc.frame": ["a"],
  "cyc.bits": ["b", "lv"],
  "cyc.seam": ["j"],
  "harm.keeps": ["k"],
  "harm.keepsAll": ["k"],
  "harm.folds": ["k"],
  "harm.raw": ["k"],
  "preset.confirmReplace": ["name"],
  "preset.confirmDelete": ["name"],
};

const EXPECTED_BINDINGS = [
  ["#gear-btn", "settings"], ["#lang-select", "lang-select"], ["#tips-toggle", "tips-toggle"],
  ["#combo-bank", "bank"], ["#importBtn", "importBtn"], ["#sourceReadout", "sourceReadout"],
  ["#bankWrap", "bankWrap"], ["#cycleWrap", "cycleWrap"], ["#harmWrap", "harmWrap"],
  ["#knob-position", "position"], ["#seg-interp", "interp"], ["#seg-bandlimit", "bandlimit"],
  ["#knob-bit_depth", "bit_depth"], ["#seg-lfo_sync", "lfo_sync"], ["#seg-lfo_shape", "lfo_shape"],
  ["#knob-lfo_rate", "lfo_rate"], ["#knob-lfo_div", "lfo_div"], ["#knob-lfo_depth", "lfo_depth"],
  ["#menvWrap", "menvCanvas"], ["#knob-env_amount", "env_amount"],
  ["#knob-menv_attack", "menv_attack"], ["#knob-menv_decay", "menv_decay"],
  ["#knob-menv_sustain", "menv_sustain"], ["#knob-menv_release", "menv_release"],
  ["#ampWrap", "ampCanvas"], ["#knob-amp_attack", "amp_attack"], ["#knob-amp_decay", "amp_decay"],
  ["#knob-amp_sustain", "amp_sustain"], ["#knob-amp_release", "amp_release"],
  ["#seg-voice_mode", "voice_mode"], ["#knob-output_level", "output_level"],
  ["#lesson-steppedSmooth", "lessonSteppedSmooth"], ["#lesson-aliasDemo", "lessonAliasDemo"],
  ["#lesson-driveSweep", "lessonDriveSweep"], ["#lesson-vowelPad", "lessonVowelPad"],
  ["#lesson-ppg8bit", "lessonPpg8bit"], ["#keyboard", "keyboard"], ["#octDown", "octDown"],
  ["#octUp", "octUp"], ["#preset-select", "presetSelect"], ["#preset-prev", "presetPrev"],
  ["#preset-next", "presetNext"], ["#preset-save", "presetSave"], ["#preset-delete", "presetDelete"],
];

// Every text of the tables as {where, lang, text}, for the typography checks.
function allTexts() {
  const texts = [];
  for (const [key, entry] of Object.entries(I18N)) {
    for (const lang of LANGUAGES) {
      texts.push({ where: `I18N ${key} t`, key, lang, text: entry[lang].t, en: entry.en.t });
      texts.push({ where: `I18N ${key} b`, key, lang, text: entry[lang].b, en: entry.en.b });
    }
  }
  for (const [key, entry] of Object.entries(LABELS)) {
    for (const lang of LANGUAGES) {
      texts.push({ where: `LABELS ${key}`, key, lang, text: entry[lang].t, en: entry.en.t });
    }
  }
  return texts;
}

const textsIn = (lang) => allTexts().filter((entry) => entry.lang === lang);
const tokensOf = (text) => [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();

// Collects every text that breaks a rule, so one run names them all.
function assertNoneMatch(texts, rule, message) {
  const offenders = texts.filter(({ text }) => rule(text)).map(({ where, text }) => `${where}: ${JSON.stringify(text)}`);
  assert.deepEqual(offenders, [], message);
}

test("the tables hold their keys in order and are frozen whole", () => {
  assert.deepEqual([...LANGUAGES], ["en", "fr", "zh-Hans"]);
  assert.deepEqual(Object.keys(I18N), EXPECTED_TIP_TITLES.map(([key]) => key));
  assert.equal(Object.keys(I18N).length, 44);
  assert.deepEqual(Object.keys(LABELS), EXPECTED_LABELS.map(([key]) => key));
  assert.equal(Object.keys(LABELS).length, 125);

  for (const table of [LANGUAGES, I18N, LABELS, TIP_BINDINGS, I18N_EXEMPT]) assert.ok(Object.isFrozen(table));
  for (const entry of [...Object.values(I18N), ...Object.values(LABELS)]) {
    assert.ok(Object.isFrozen(entry));
    for (const member of Object.values(entry)) assert.ok(Object.isFrozen(member));
  }
  for (const row of [...TIP_BINDINGS, ...I18N_EXEMPT]) assert.ok(Object.isFrozen(row));
});

test("the module imports nothing, so a missing file cannot take the table down with it", () => {
  const source = readFileSync(MODULE_URL, "utf8");
  assert.doesNotMatch(source, /^\s*import\b|\bimport\s*\(/m);
});

test("every entry is complete in all three languages", () => {
  for (const [key, entry] of Object.entries(I18N)) {
    assert.deepEqual(Object.keys(entry), LANGUAGES, key);
    for (const lang of LANGUAGES) {
      const member = entry[lang];
      assert.equal(typeof member.t, "string", `${key} ${lang}`);
      assert.equal(typeof member.b, "string", `${key} ${lang}`);
      assert.ok(member.t.trim() && member.b.trim(), `${key} ${lang} has an empty text`);
      const extra = lang === "en" ? [] : ["reviewed"];
      assert.deepEqual(Object.keys(member).sort(), ["b", "t", ...extra].sort(), `${key} ${lang}`);
      if (lang !== "en") assert.equal(typeof member.reviewed, "boolean", `${key} ${lang}`);
    }
  }
  for (const [key, entry] of Object.entries(LABELS)) {
    assert.deepEqual(Object.keys(entry), LANGUAGES, key);
    assert.deepEqual(Object.keys(entry.en), ["t"], key);
    for (const lang of LANGUAGES) {
      const member = entry[lang];
      assert.equal(typeof member.t, "string", `${key} ${lang}`);
      assert.ok(member.t.trim(), `${key} ${lang} is empty`);
      if (lang === "en") continue;
      assert.equal(typeof member.reviewed, "boolean", `${key} ${lang}`);
      for (const name of Object.keys(member)) {
        assert.ok(["t", "reviewed", "sameAsEn", "termNote"].includes(name), `${key} ${lang} has ${name}`);
      }
      // The flag tells a reader the English was kept on purpose; it must say the truth.
      assert.equal(member.sameAsEn === true, member.t === entry.en.t, `${key} ${lang} sameAsEn`);
      if ("sameAsEn" in member) assert.equal(member.sameAsEn, true, `${key} ${lang} sameAsEn`);
      if ("termNote" in member) assert.ok(typeof member.termNote === "string" && member.termNote.trim(), `${key} ${lang} termNote`);
    }
  }
});

test("each entry has the same tokens in every language, and only the captions that take values have any", () => {
  for (const [key, entry] of Object.entries(I18N)) {
    for (const lang of LANGUAGES) {
      assert.deepEqual(tokensOf(entry[lang].t + entry[lang].b), [], `${key} ${lang}`);
    }
  }
  for (const [key, entry] of Object.entries(LABELS)) {
    const expected = EXPECTED_TOKENS[key] ?? [];
    for (const lang of LANGUAGES) assert.deepEqual(tokensOf(entry[lang].t), expected, `${key} ${lang}`);
  }
});

test("the English texts are exactly those the page and its tests rely on", () => {
  for (const [key, title] of EXPECTED_TIP_TITLES) assert.equal(I18N[key].en.t, title, key);
  for (const [key, body] of EXPECTED_TIP_BODIES) assert.equal(I18N[key].en.b, body, key);
  for (const [key, text] of EXPECTED_LABELS) assert.equal(LABELS[key].en.t, text, key);
});

test("the keyboard hint separates neighbouring letters by hair spaces in every language", () => {
  for (const lang of LANGUAGES) {
    const hint = LABELS["label.kbdHint"][lang].t;
    assert.ok(hint.endsWith(KBD_HINT_EN.slice("keys".length)), `${lang}: ${JSON.stringify(hint)}`);
    assert.doesNotMatch(hint, /[A-Z] [A-Z]|[A-Z][A-Z]/, lang);
  }
});

test("a control and its caption are named alike in every language", () => {
  const pairs = [
    ["label.bank", "bank"], ["label.bankStack", "bankWrap"], ["label.currentCycle", "cycleWrap"],
    ["label.harmonics", "harmWrap"], ["label.position", "position"], ["label.interp", "interp"],
    ["label.bandlimit", "bandlimit"], ["label.modEnv", "menvCanvas"], ["label.ampEnv", "ampCanvas"],
    ["label.hoverHelp", "tips-toggle"], ["aria.octDown", "octDown"], ["aria.octUp", "octUp"],
    ["label.presets", "presetSelect"], ["aria.presetPrev", "presetPrev"], ["aria.presetNext", "presetNext"],
    ["preset.saveTitle", "presetSave"],
  ];
  for (const lang of LANGUAGES) {
    for (const [label, tip] of pairs) assert.equal(LABELS[label][lang].t, I18N[tip][lang].t, `${label} / ${tip} in ${lang}`);
    // A lesson's tip is titled with the lesson's button caption after a shared prefix.
    const prefix = I18N.lessonAliasDemo[lang].t.split(" · ")[0];
    for (const lesson of ["SteppedSmooth", "AliasDemo", "DriveSweep", "VowelPad", "Ppg8bit"]) {
      assert.equal(I18N["lesson" + lesson][lang].t, `${prefix} · ${LABELS["label.lesson" + lesson][lang].t}`, `${lesson} in ${lang}`);
    }
  }
});

test("French typography: no-break spaces, typographic apostrophe and quotes, trame and banque", () => {
  const fr = textsIn("fr");
  assertNoneMatch(fr, (s) => /[^\u00A0][:;!?%»]/.test(s) || /^[:;!?%»]/.test(s), "U+00A0 before : ; ! ? % »");
  assertNoneMatch(fr, (s) => /«(?!\u00A0)/.test(s), "U+00A0 after «");
  assertNoneMatch(fr, (s) => /\u00A0\u00A0| \u00A0|\u00A0 /.test(s), "one space, not two");
  assertNoneMatch(fr, (s) => /['"“”]/.test(s), "apostrophe U+2019 and « » quotes");
  assertNoneMatch(fr, (s) => /(\d|\})[ ]?(kHz|Hz|ms|s|dB|bits?)(?![\p{L}])/u.test(s), "U+00A0 between a number and its unit");
  assertNoneMatch(fr, (s) => / [,.]/.test(s), "no space before , or .");
  assertNoneMatch(fr, (s) => /\bframes?\b/i.test(s), "frame is trame");
  assertNoneMatch(fr.filter(({ en }) => /\bframes?\b/i.test(en)), (s) => !/\btrames?\b/i.test(s), "English frame becomes trame");
  assertNoneMatch(fr.filter(({ en }) => /\bbanks?\b/i.test(en)), (s) => !/\bbanques?\b/i.test(s), "English bank becomes banque");
  assert.equal(LABELS["label.release"].fr.t, "Relâch.");
});

test("Chinese typography: full-width punctuation, one space between Han and Latin runs, 波表库 and 帧", () => {
  const zh = textsIn("zh-Hans");
  const han = "\\p{Script=Han}";
  const latin = "[A-Za-z0-9%{}]";
  const fullWidth = "[，。：；！？、（）“”…—]";
  assertNoneMatch(zh, (s) => new RegExp(`${han}${latin}|${latin}${han}`, "u").test(s), "a space between Han and Latin runs");
  assertNoneMatch(zh, (s) => new RegExp(`${han}\\s{2,}${latin}|${latin}\\s{2,}${han}|${han}[^\\S ]+${latin}|${latin}[^\\S ]+${han}`, "u").test(s), "exactly one ordinary space there");
  assertNoneMatch(zh, (s) => new RegExp(`${han} ${han}`, "u").test(s), "no space between Han characters");
  assertNoneMatch(zh, (s) => new RegExp(han, "u").test(s) && /[,;:!?()"']/.test(s), "no ASCII punctuation in Han text");
  assertNoneMatch(zh, (s) => /(?<!\d)\.|\.(?!\d)/.test(s), "a full stop only as a decimal point");
  assertNoneMatch(zh, (s) => new RegExp(` ${fullWidth}|${fullWidth} `, "u").test(s.replace(/ → /g, "→")), "no space beside full-width punctuation");
  assertNoneMatch(zh, (s) => /(^|[^—])—([^—]|$)/.test(s), "the dash is written ——");
  assertNoneMatch(zh, (s) => /[\u2009\u202F\u2006\u2005]/.test(s), "no thin spaces");
  assertNoneMatch(zh, (s) => /\u200A/.test(s.replace(/[A-Z]\u200A(?=[A-Z])/g, "")), "hair spaces only between key letters");
  assertNoneMatch(zh, (s) => (s.match(/库/g) ?? []).length !== (s.match(/波表库/g) ?? []).length, "bank is 波表库");
  assertNoneMatch(zh.filter(({ en }) => /\bbanks?\b/i.test(en)), (s) => !s.includes("波表库"), "English bank becomes 波表库");
  assertNoneMatch(zh.filter(({ en }) => /\bframes?\b/i.test(en)), (s) => !s.includes("帧"), "English frame becomes 帧");
  assert.equal(LABELS["label.mono"]["zh-Hans"].t, "单音");
});

test("texts in every language use the ellipsis character and no stray white space", () => {
  const texts = allTexts();
  assertNoneMatch(texts, (s) => s.includes("..."), "… rather than three dots");
  assertNoneMatch(texts, (s) => s !== s.trim() || /\n|\t/.test(s), "no leading, trailing or line-breaking white space");
});

test("tip bindings name each tooltip once, with the given selectors, in the given order", () => {
  assert.deepEqual(TIP_BINDINGS.map((row) => [...row]), EXPECTED_BINDINGS);
  assert.deepEqual(TIP_BINDINGS.map(([, key]) => key).sort(), Object.keys(I18N).sort());
});

test("the untranslated texts are the product name's two halves and two readouts", () => {
  assert.equal(I18N_EXEMPT.length, 4);
  for (const row of I18N_EXEMPT) {
    assert.ok(row.length === 2 || row.length === 3, JSON.stringify(row));
    assert.ok(row.every((part) => typeof part === "string" && part.length > 0), JSON.stringify(row));
  }
  const [first, second, minusInf, full] = I18N_EXEMPT;
  assert.equal(first[0] + second[0], "Quillscan");
  assert.equal(second[2], ".title-accent");
  assert.equal(minusInf[0], "\u2212inf");
  assert.equal(full[0], "Full");
});

test("tr of an unknown key gives the key as title, an empty body and one warning", (t) => {
  const warn = t.mock.method(console, "warn", () => {});
  for (const key of ["no-such-tip", "constructor", "__proto__", "label.bank"]) {
    warn.mock.resetCalls();
    assert.deepEqual(tr(key, "fr"), { t: key, b: "" }, key);
    assert.equal(warn.mock.callCount(), 1, key);
    assert.deepEqual(warn.mock.calls[0].arguments, ["i18n: missing key " + key]);
  }
});

test("tr falls back to English for a language the entry lacks", (t) => {
  const warn = t.mock.method(console, "warn", () => {});
  const english = { t: I18N.position.en.t, b: I18N.position.en.b };
  for (const lang of ["de", "", undefined, "toString", "__proto__", "EN"]) assert.deepEqual(tr("position", lang), english, String(lang));
  assert.deepEqual(tr("position", "fr"), { t: "Position", b: I18N.position.fr.b });
  assert.deepEqual(tr("settings", "zh-Hans"), { t: "设置", b: I18N.settings["zh-Hans"].b });
  assert.equal(warn.mock.callCount(), 0);
});

// The shipped tips take no values, so the token cases run on the module's own code loaded with
// one extra tip whose texts hold tokens.
async function loadWithTokenTip() {
  const source = readFileSync(MODULE_URL, "utf8");
  const anchor = "export const I18N = deepFreeze({";
  assert.ok(source.includes(anchor), "the fixture's anchor is in the module");
  const fixture = `
  "tokenTip": {
    en: { t: "Preset {name}", b: "Loads {name} ({count} of {total}) {constructor}" },
    fr: { t: "Préréglage {name}", b: "Charge {name} ({count} sur {total}) {constructor}", reviewed: false },
  },`;
  const url = "data:text/javascript;charset=utf-8," + encodeURIComponent(source.replace(anchor, anchor + fixture));
  return import(url);
}

test("tr fills the tokens it is given, in title and body, and leaves the others visible", async () => {
  const { tr: trWithFixture } = await loadWithTokenTip();
  const cases = [
    ["en", { name: "Pad", count: 3, total: 9 }, { t: "Preset Pad", b: "Loads Pad (3 of 9) {constructor}" }],
    ["fr", { name: "Nappe", count: 0, total: "" }, { t: "Préréglage Nappe", b: "Charge Nappe (0 sur ) {constructor}" }],
    ["zh-Hans", { name: "Pad" }, { t: "Preset Pad", b: "Loads Pad ({count} of {total}) {constructor}" }],
    ["en", { name: null, count: undefined }, { t: "Preset {name}", b: "Loads {name} ({count} of {total}) {constructor}" }],
    ["en", {}, { t: "Preset {name}", b: "Loads {name} ({count} of {total}) {constructor}" }],
    ["en", undefined, { t: "Preset {name}", b: "Loads {name} ({count} of {total}) {constructor}" }],
    ["en", "Pad", { t: "Preset {name}", b: "Loads {name} ({count} of {total}) {constructor}" }],
  ];
  for (const [lang, vars, expected] of cases) assert.deepEqual(trWithFixture("tokenTip", lang, vars), expected, JSON.stringify(vars));
});

test("tr writes token values literally, even when a value spells a text key or a token", async () => {
  const { tr: trWithFixture } = await loadWithTokenTip();
  // A preset named after a tooltip key shows its own name in every language.
  for (const name of ["position", "settings", "bank", "label.bank", "tokenTip"]) {
    assert.equal(trWithFixture("tokenTip", "en", { name }).t, `Preset ${name}`);
    assert.equal(trWithFixture("tokenTip", "fr", { name }).t, `Préréglage ${name}`);
  }
  // Values are not read again for tokens of their own.
  assert.deepEqual(trWithFixture("tokenTip", "en", { name: "{count}", count: 3, total: "{name}" }), {
    t: "Preset {count}",
    b: "Loads {count} (3 of {name}) {constructor}",
  });
});
