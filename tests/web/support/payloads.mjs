// Payloads of the editor's bankUpdate and cycleUpdate events for the page tests, worked out from
// the banks' formulas (sums of sine partials) and rounded to the decimals the editor sends.

const FRAME_SIZE = 2048;
const PREVIEW_STRIDE = 16;
const CYCLE_STRIDE = 8;
export const FLOOR_DB = -60;

// Halves away from zero, as the editor rounds.
export const roundTo = (x, d) => {
  const scale = 10 ** d;
  return (Math.sign(x) * Math.round(Math.abs(x) * scale)) / scale || 0;
};

// One cycle of sine partials, amplitudes[h - 1] for harmonic h, scaled by 1 / peak.
function partialSum(amplitudes, peak = 1) {
  const samples = new Float64Array(FRAME_SIZE);
  amplitudes.forEach((a, index) => {
    if (!a) return;
    const h = index + 1;
    for (let k = 0; k < FRAME_SIZE; ++k) samples[k] += a * Math.sin((2 * Math.PI * h * k) / FRAME_SIZE);
  });
  return samples.map((v) => v / peak);
}

function peakOf(samples) {
  let peak = 0;
  for (const v of samples) peak = Math.max(peak, Math.abs(v));
  return peak;
}

// The "Sine → Saw" recipe stretched over n frames: frame i holds harmonics 1 .. 1 + 31 i / (n - 1)
// at 1/h (for 32 frames, frame i holds 1 .. i + 1).
export function sawAmplitudes(i, n = 32) {
  const count = 1 + Math.round((31 * i) / Math.max(1, n - 1));
  return Array.from({ length: count }, (_, index) => 1 / (index + 1));
}

// A frame as the bank stores it: normalised to a level-0 peak of 1; `keep` band-limits it.
export function frameSamples(amplitudes, keep = Infinity) {
  const peak = peakOf(partialSum(amplitudes));
  return partialSum(amplitudes.map((a, index) => (index + 1 <= keep ? a : 0)), peak);
}

const preview = (samples) => Array.from({ length: FRAME_SIZE / PREVIEW_STRIDE }, (_, k) => roundTo(samples[k * PREVIEW_STRIDE], 3));

export function bankPayload({ frames, bank = 0, imported = false, filename = "" }) {
  return { bank, imported, numFrames: frames.length, filename, frames };
}

export function sawBank(n = 32) {
  return bankPayload({ frames: Array.from({ length: n }, (_, i) => preview(frameSamples(sawAmplitudes(i, n)))) });
}

// Every frame the same single sine, as thumbnails.
export const sineThumbs = (n) => Array.from({ length: n }, () => preview(frameSamples([1])));

// Levels of harmonics 1..32 in dB against the strongest partial of the played (band-limited)
// cycle; `raw` measures the full-band frame against that same peak.
export function harmonicLevels(amplitudes, keep = Infinity) {
  const kept = amplitudes.map((a, index) => (index + 1 <= keep ? a : 0));
  const peak = Math.max(...kept.map(Math.abs));
  const db = (list) => Array.from({ length: 32 }, (_, index) => {
    const a = Math.abs(list[index] ?? 0);
    return a > 0 ? roundTo(Math.min(0, Math.max(FLOOR_DB, 20 * Math.log10(a / peak))), 2) : FLOOR_DB;
  });
  return { harmonics: db(kept), harmonicsRaw: db(amplitudes) };
}

// The 256 display points of a 2048-sample cycle.
export const cyclePoints = (samples) => Array.from({ length: FRAME_SIZE / CYCLE_STRIDE }, (_, k) => roundTo(samples[k * CYCLE_STRIDE], 4));

export const sinePoints = (harmonic = 1, scale = 1) =>
  Array.from({ length: 256 }, (_, k) => roundTo(scale * Math.sin((2 * Math.PI * harmonic * k * CYCLE_STRIDE) / FRAME_SIZE), 4));

const flat = () => Array(32).fill(FLOOR_DB);

// A cycleUpdate with the editor's keys in its order; `preQ` only when given.
export function cyclePayload({ cycle = sinePoints(), harmonics = flat(), harmonicsRaw = harmonics, preQ, pos = 0, frame = -1,
  level = 0, kmax = 1023, nyquistH = 0, note = -1, f0 = 0, lfo = 0, menv = 0, amp = 0, sounding = false } = {}) {
  return {
    cycle, harmonics, harmonicsRaw, ...(preQ ? { preQ } : {}),
    pos: roundTo(pos, 4), frame, level, kmax, nyquistH: roundTo(nyquistH, 4), note, f0: roundTo(f0, 4),
    lfo: roundTo(lfo, 3), menv: roundTo(menv, 3), amp: roundTo(amp, 3), sounding,
  };
}

// What a voice playing `note` shows: its pitch, the band-limited level that pitch calls for
// (the highest kept harmonic at or below half the sample rate) and the harmonic at Nyquist.
export function noteFields(note, { bandlimit = true, sampleRate = 48000 } = {}) {
  const f0 = 440 * 2 ** ((note - 69) / 12);
  const x = (f0 * FRAME_SIZE) / sampleRate;
  const level = bandlimit ? Math.min(10, Math.max(1, Math.ceil(Math.log2(x)))) : 0;
  return { note, f0, level, kmax: level > 0 ? 1024 >> level : 1023, nyquistH: sampleRate / 2 / f0, sounding: true };
}

// A steady tone seen through the quantiser: the mid-rise levels of `bits` bits.
export function quantise(points, bits) {
  const levels = 2 ** (bits - 1);
  return points.map((v) => {
    const q = Math.min(Math.trunc(Math.abs(v) * levels), levels - 1);
    const y = (q + 0.5) / levels;
    return v < 0 ? -y : y;
  });
}
