// The bank, cycle and harmonics views, the envelope views and the LFO lamp, driven through the
// events the editor sends: the texts over the wells, what the canvases show (sampled pixels at
// places worked out from the views' geometry), the bank stack as a second position control, and
// a stream of cycle updates. Saves screenshots for a person to look at. How smoothly the stream
// renders is measured by bench/page-render.bench.mjs.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser, openPage, readout, centreOf, lastHostValue, gesturesEnded, SOURCE_DIR, ARTIFACTS_DIR } from "./support/harness.mjs";
import { streamCycleUpdates } from "./support/cycle-stream.mjs";
import { bankPayload, sawBank, sineThumbs, sawAmplitudes, frameSamples, cyclePoints, sinePoints, harmonicLevels, cyclePayload,
  noteFields, quantise, FLOOR_DB } from "./support/payloads.mjs";

const { LABELS } = await import(pathToFileURL(path.join(SOURCE_DIR, "Source/ui/public/js/i18n.js")));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const SAW_BANK = sawBank(32);
const SINE_BANK = bankPayload({ frames: sineThumbs(32) });
const EMPTY_IMPORTED = bankPayload({ frames: [], bank: 5, imported: true });
const silentCycle = (fields = {}) => cyclePayload({ cycle: sinePoints(), ...fields });
const noteCycle = (note, fields = {}) => cyclePayload({ cycle: sinePoints(), ...noteFields(note), ...fields });
const without = (payload, key) => {
  const { [key]: _, ...rest } = payload;
  return rest;
};

// How two screenshots of the same size differ, decoded by the browser: the largest difference in
// a colour channel, and how many pixels differ by more than a rounding (2 of 255).
const pixelDifference = (page, a, b) => page.evaluate(async ([a64, b64]) => {
  const pixels = async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + base64)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    return ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
  };
  const [pa, pb] = await Promise.all([pixels(a64), pixels(b64)]);
  let largest = 0, beyondRounding = 0;
  for (let i = 0; i < pa.length; i += 4) {
    const d = Math.max(Math.abs(pa[i] - pb[i]), Math.abs(pa[i + 1] - pb[i + 1]), Math.abs(pa[i + 2] - pb[i + 2]));
    largest = Math.max(largest, d);
    if (d > 2) ++beyondRounding;
  }
  return { largest, beyondRounding };
}, [a.toString("base64"), b.toString("base64")]);

// Opens the page with the bank and cycle the editor answers uiReady with, once both have arrived
// and been drawn.
async function openViews(payloads = {}, options = {}) {
  const session = await openPage(browser, { payloads: { cycleUpdate: silentCycle(), ...payloads }, ...options });
  await session.page.waitForFunction(() => ["bankUpdate", "cycleUpdate"].every((id) => window.__nativeSide.delivered.includes(id)));
  await rendered(session.page);
  return session;
}

// Lets pending relay messages arrive, then waits for the render they scheduled.
const rendered = (page) => page.evaluate(() => new Promise((resolve) =>
  setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(resolve)), 0)));

async function send(session, eventId, payload) {
  await session.native.emit(eventId, payload);
  await rendered(session.page);
}

async function setParameters(session, values) {
  for (const [id, plain] of Object.entries(values)) await session.native.setParameter(id, plain);
  await rendered(session.page);
}

// Every text over the wells, as a person reads it; null for a hidden line.
const wellTexts = (page) => page.evaluate(() => {
  const text = (id) => {
    const el = document.getElementById(id);
    return el.hidden ? null : el.textContent;
  };
  return {
    frame: text("bankFrame"), frameOf: text("bankFrameOf"), hero: text("heroFrame"), name: text("bankName"), mix: text("bankMix"),
    lesson: text("bankLesson"), empty: text("bankEmpty")?.trim().replace(/\s+/g, " ") ?? null, cycle: text("cycleFrames"),
    bits: text("cycleBits"), foot: text("cycleFoot"), seam: text("cycleSeam"), head: text("harmHead"), sub: text("harmSub"),
  };
});

function assertTexts(actual, expected, what) {
  for (const [key, value] of Object.entries(expected)) assert.equal(actual[key], value, `${what}: ${key}`);
}

const near = (actual, expected, what, tolerance = 1e-5) =>
  assert.ok(Math.abs(actual - expected) < tolerance, `${what}: ${actual} != ${expected}`);

// ---- geometry of the views, as they are laid out ------------------------------------------------

const canvasBox = (page, id) => page.evaluate((cid) => {
  const canvas = document.getElementById(cid);
  const r = canvas.getBoundingClientRect();
  return { left: r.left, top: r.top, w: canvas.clientWidth, h: canvas.clientHeight };
}, id);

function stackGeometry({ w, h }, N) {
  const g = { left: 30, frameW: Math.round(0.52 * w), amp: Math.round(0.075 * h), frontBase: h - 66, backBase: 88, dx: Math.round(0.235 * w) };
  const railA = { x: g.left + g.frameW + 24, y: g.frontBase };
  return {
    ...g,
    origin: (i) => ({ x: g.left + (g.dx * i) / (N - 1), y: g.frontBase + ((g.backBase - g.frontBase) * i) / (N - 1) }),
    rail: (u) => ({ x: railA.x + g.dx * u, y: railA.y + (g.backBase - g.frontBase) * u }),
  };
}

function cycleGeometry({ w, h }) {
  const top = 34;
  const bottom = h - 28;
  const mid = (top + bottom) / 2;
  return { padX: 12, x: (i) => 12 + (i / 255) * (w - 24), y: (v) => mid - v * ((bottom - top) / 2) };
}

function harmGeometry({ w, h }) {
  const left = 34;
  const top = 52;
  const bottom = h - 26;
  const slot = (w - 10 - left) / 32;
  const barW = Math.max(3, slot - 2.5);
  return { left, top, bottom, slot, barCentre: (k) => left + (k - 1) * slot + slot / 2, y: (d) => bottom - ((d + 60) / 60) * (bottom - top) };
}

// The pixels of a canvas within `radius` of a page point (device pixel ratio 1).
const pixelsNear = (page, id, x, y, radius = 0) => page.evaluate(([cid, px, py, r]) => {
  const data = document.getElementById(cid).getContext("2d").getImageData(px - r, py - r, 2 * r + 1, 2 * r + 1).data;
  const out = [];
  for (let i = 0; i < data.length; i += 4) out.push([data[i], data[i + 1], data[i + 2], data[i + 3]]);
  return out;
}, [id, Math.round(x), Math.round(y), radius]);

// Hues rather than exact colours: lines are antialiased, blended and glow.
const AMBER = ([r, g, b, a]) => a > 150 && r > 120 && r > g + 25 && g > b + 40;
const SAGE = ([r, g, b, a]) => a > 120 && g > r + 15 && g > b + 40;
const PARCHMENT = ([r, g, b, a]) => a > 40 && r >= g && g > b && r - b < 90;
const FAINT_PARCHMENT = ([r, g, b, a]) => a > 15 && r >= g && g > b;
const CLEAR = ([, , , a]) => a < 8;

async function assertSome(page, id, x, y, radius, predicate, what) {
  const pixels = await pixelsNear(page, id, x, y, radius);
  assert.ok(pixels.some(predicate), `${what}: ${JSON.stringify(pixels.slice(0, 9))}`);
}
async function assertAll(page, id, x, y, radius, predicate, what) {
  const pixels = await pixelsNear(page, id, x, y, radius);
  assert.ok(pixels.every(predicate), `${what}: ${JSON.stringify(pixels.filter((p) => !predicate(p)).slice(0, 9))}`);
}

// The host's change gestures for `position`, checked to be balanced and never nested.
async function positionGestures(native) {
  const events = (await native.host("position")).map((h) => h.type);
  let depth = 0;
  for (const type of events) {
    if (type === "begin") assert.equal(++depth, 1, `a gesture opened inside another: ${events}`);
    if (type === "end") assert.equal(--depth, 0, `an end without a begin: ${events}`);
  }
  assert.equal(depth, 0, `a gesture left open: ${events}`);
  return events;
}
const countOf = (events, type) => events.filter((e) => e === type).length;

// ---- readouts ---------------------------------------------------------------------------------

describe("frame readouts", () => {
  test("interpolated positions: the frame with a decimal, the blend, the frames read and the knob's frame", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK });
    await setParameters(s, { position: 0.25 });
    // [effective position, frame, blend, cycle frames], by hand: x = pos x 31, frames floor(x) + 1 and the next.
    const cases = [
      [0.4, "frame 13.4", "60% f13  +  40% f14", "frames 13 \u2194 14"],
      [0.3872, "frame 13.0", "on frame 13", "frame 13"], // x = 12.0032: within 0.005 of frame 13
      [0.4193, "frame 14.0", "on frame 14", "frame 14"], // x = 12.9983: snaps forward to frame 14
      [0.05, "frame 2.6", "45% f2  +  55% f3", "frames 2 \u2194 3"],
      [1, "frame 32.0", "on frame 32", "frame 32"],
    ];
    for (const [pos, frame, mix, cycle] of cases) {
      await send(s, "cycleUpdate", noteCycle(60, { pos }));
      assertTexts(await wellTexts(s.page), { frame, frameOf: "/ 32", mix, cycle, hero: "frame 8.8 / 32" }, `pos ${pos}`);
    }
    // Silent: the knob's own position is the one read.
    await send(s, "cycleUpdate", silentCycle({ pos: 0.9 }));
    await setParameters(s, { position: 0.5 });
    assertTexts(await wellTexts(s.page), { frame: "frame 16.5", mix: "50% f16  +  50% f17", cycle: "frames 16 \u2194 17", hero: "frame 16.5 / 32",
      name: "Sine \u2192 Saw", lesson: LABELS["lesson.bankSineSaw"].en.t }, "silent");
    assert.deepEqual(s.problems, []);
  });

  test("stepped positions: the frame the voice plays, else the knob's nearest frame", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK });
    await setParameters(s, { interp: 0, position: 0.5 });
    // [payload, frame shown]
    const cases = [
      [noteCycle(60, { pos: 0.9, frame: 20 }), 21], // the payload's frame, not the position
      [noteCycle(60, { pos: 0.5, frame: 40 }), 32], // beyond the bank: the last frame
      [noteCycle(60, { pos: 0.1, frame: -1 }), 4], // no frame: round(0.1 x 31) = 3
      [silentCycle({ pos: 0.9, frame: 3 }), 17], // silent: the knob, round(15.5) = 16
    ];
    for (const [payload, f] of cases) {
      await send(s, "cycleUpdate", payload);
      assertTexts(await wellTexts(s.page), { frame: `frame ${f}`, mix: `stepped \u00B7 snaps to frame ${f}`, cycle: `frame ${f}` }, `frame ${payload.frame}`);
    }
  });

  test("a bank of one frame reads frame 1 whatever the position", async () => {
    const s = await openViews({ bankUpdate: bankPayload({ frames: sineThumbs(1) }), cycleUpdate: noteCycle(60, { pos: 0.7 }) });
    await setParameters(s, { position: 0.6 });
    assertTexts(await wellTexts(s.page), { frame: "frame 1.0", frameOf: "/ 1", mix: "on frame 1", cycle: "frame 1", hero: "frame 1.0 / 1" }, "one frame");
  });
});

describe("harmonics head and sub-line", () => {
  // [band-limiting, payload, head, sub-line]
  const CASES = [
    [1, silentCycle(), "no note held", "raw frame \u00B7 play a key to see the mip copy"],
    [1, silentCycle({ note: 60, f0: 261.6256, kmax: 64 }), "no note held", "raw frame \u00B7 play a key to see the mip copy"],
    [1, noteCycle(69), "A4 \u00B7 440.0 Hz", "octave copy keeps h1\u201332"], // level 5 at 48 kHz
    [1, noteCycle(60), "C4 \u00B7 261.6 Hz", "octave copy keeps h1\u201364 (all shown)"],
    [1, without(noteCycle(61), "f0"), "C\u266F4", "octave copy keeps h1\u201364 (all shown)"],
    [1, noteCycle(69, { kmax: null }), "A4 \u00B7 440.0 Hz", ""],
    [0, noteCycle(97, { level: 0, kmax: 1023 }), "C\u266F7 \u00B7 2.22 kHz", "above h10 folds back \u2014 aliasing"], // 24000 / 2217.46 = 10.82
    [0, noteCycle(45, { level: 0, kmax: 1023 }), "A2 \u00B7 110.0 Hz", "raw frame \u00B7 Nyquist at h218"],
    [0, noteCycle(69, { level: 0, kmax: 1023, nyquistH: 32 }), "A4 \u00B7 440.0 Hz", "above h32 folds back \u2014 aliasing"],
  ];

  test("each state of the note, the band-limiting and the cut-off has its lines", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK });
    for (const [bandlimit, payload, head, sub] of CASES) {
      await setParameters(s, { bandlimit });
      await send(s, "cycleUpdate", payload);
      assertTexts(await wellTexts(s.page), { head, sub }, `${head} / ${sub}`);
      const colour = await s.page.evaluate(() => getComputedStyle(document.getElementById("harmSub")).color);
      assert.equal(colour === "rgb(233, 138, 90)", sub.includes("folds"), `fold warning colour: ${colour}`);
    }
  });
});

test("the empty imported bank: an outline, an invitation to import, faded readouts, and no scanning", async () => {
  const s = await openViews({ bankUpdate: EMPTY_IMPORTED, cycleUpdate: cyclePayload({ cycle: Array(256).fill(0) }) });
  await setParameters(s, { bank: 5, position: 0.5 });
  assertTexts(await wellTexts(s.page), {
    frame: "frame \u2014", frameOf: "/ 0", hero: "no frames", name: "Imported", mix: "no frames yet", lesson: "", cycle: "silence",
    empty: "Import audio to fill this bank any sound file \u2192 sliced into 2048-sample frames (up to 256)",
  }, "empty");
  const look = await s.page.evaluate(() => ({
    readout: getComputedStyle(document.querySelector(".bank-readout")).opacity,
    legend: getComputedStyle(document.querySelector(".legend")).opacity,
    cursor: getComputedStyle(document.getElementById("bankWrap")).cursor,
  }));
  assert.deepEqual(look, { readout: "0.35", legend: "0.35", cursor: "default" });

  // The stack's places are outlined, but there is no rail and no marker.
  const box = await canvasBox(s.page, "bankCanvas");
  const g = stackGeometry(box, 32);
  await assertSome(s.page, "bankCanvas", g.origin(31).x + 40, g.origin(31).y, 1, FAINT_PARCHMENT, "outline of the back card");
  // (The faint floor guide passes near the rail's front end; the rail itself is opaque.)
  for (const u of [0, 0.25, 0.5, 0.75, 1]) await assertAll(s.page, "bankCanvas", g.rail(u).x, g.rail(u).y, 2, ([, , , a]) => a < 100, `no rail at ${u}`);
  // The cycle and harmonics views show their grids only: nothing on the curve's zero line ends.
  const c = cycleGeometry(await canvasBox(s.page, "cycleCanvas"));
  await assertAll(s.page, "cycleCanvas", c.x(64), c.y(0), 2, (p) => !SAGE(p), "no cycle drawn");

  // Neither a drag nor the wheel moves the position.
  const centre = await centreOf(s.page, "#bankWrap");
  await s.page.mouse.move(centre.x, centre.y);
  await s.page.mouse.down();
  await s.page.mouse.move(centre.x, centre.y - 60, { steps: 5 });
  await s.page.mouse.up();
  await s.page.mouse.wheel(0, -100);
  await s.page.waitForTimeout(300);
  assert.deepEqual(await s.native.host("position"), []);
  assert.equal(await readout(s.page, "position"), "50.0%");
  assert.deepEqual(s.problems, []);
});

test("an imported file's name is shown as text, never as markup, in every language", async () => {
  const filename = `<img src=x onerror="window.__pwned=1"><b>loop</b> & "co".wav`;
  const s = await openViews({ bankUpdate: bankPayload({ frames: sineThumbs(4), bank: 5, imported: true, filename }) });
  await setParameters(s, { bank: 5 });
  assertTexts(await wellTexts(s.page), { name: "Imported \u00B7 " + filename, lesson: LABELS["lesson.bankImported"].en.t }, "name");
  for (const lang of ["fr", "zh-Hans", "en"]) {
    await s.page.evaluate((code) => window.__setLanguage(code), lang);
    assert.equal((await wellTexts(s.page)).name, LABELS["readout.importedName"][lang].t.replace("{file}", filename), lang);
  }
  const injected = await s.page.evaluate(() => ({ elements: document.querySelectorAll("#bankWrap img, #bankWrap b").length, ran: "__pwned" in window }));
  assert.deepEqual(injected, { elements: 0, ran: false });
});

// ---- the bank stack as a position control -----------------------------------------------------------

describe("the bank stack scans the position", () => {
  test("a drag sets the position from the pointer's height, front to back, in one gesture", async () => {
    const s = await openViews({ bankUpdate: SINE_BANK });
    const box = await canvasBox(s.page, "bankCanvas");
    const g = stackGeometry(box, 32);
    const yAt = (u) => box.top + g.frontBase - u * (g.frontBase - g.backBase);
    const x = box.left + 150;
    await s.page.mouse.move(x, yAt(0));
    await s.page.mouse.down();
    for (let i = 1; i <= 10; ++i) await s.page.mouse.move(x + i, yAt(0.075 * i)); // sideways movement does not count
    await rendered(s.page);
    near(await lastHostValue(s.native, "position"), 0.75, "at three quarters");
    assert.equal(await readout(s.page, "position"), "75.0%");
    assert.equal((await wellTexts(s.page)).hero, "frame 24.3 / 32");
    await s.page.mouse.move(x, box.top + 10); // above the back baseline: the last frame
    await s.page.mouse.up();
    near(await lastHostValue(s.native, "position"), 1, "beyond the back");
    const events = await positionGestures(s.native);
    assert.equal(countOf(events, "begin"), 1);
    assert.ok(countOf(events, "value") >= 10, "the value follows the pointer");
  });

  test("one wheel notch moves one frame; a burst is one gesture; sideways scrolling is left alone", async () => {
    const s = await openViews({ bankUpdate: SINE_BANK });
    const centre = await centreOf(s.page, "#bankWrap");
    await s.page.mouse.move(centre.x, centre.y);
    await s.page.mouse.wheel(0, -100);
    await gesturesEnded(s.page, "position", 1);
    near(await lastHostValue(s.native, "position"), 1 / 31, "one frame up");
    assert.deepEqual(await positionGestures(s.native), ["begin", "value", "end"]);

    // Two pixel deltas of one burst, sent in one turn of the page so that no timer can end the
    // burst between them: the gesture stays open until 250 ms after the last.
    const during = await s.page.evaluate(() => {
      const well = document.getElementById("bankWrap");
      for (let i = 0; i < 2; ++i) well.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, deltaMode: 0, bubbles: true, cancelable: true }));
      return window.__nativeSide.host.filter((h) => h.id === "position").map((h) => h.type);
    });
    assert.deepEqual(during.slice(3), ["begin", "value", "value"], "open during the burst");
    await gesturesEnded(s.page, "position", 2);
    near(await lastHostValue(s.native, "position"), 3 / 31, "two more frames up");
    assert.equal(countOf(await positionGestures(s.native), "begin"), 2);

    await s.page.mouse.wheel(100, -10);
    await s.page.waitForTimeout(300);
    assert.equal((await s.native.host("position")).length, 7, "sideways wheel changes nothing");
  });

  test("a wheel burst on the hero knob during a stack drag makes one host gesture in all", async () => {
    const s = await openViews({ bankUpdate: SINE_BANK });
    const stack = await centreOf(s.page, "#bankWrap");
    const knob = await centreOf(s.page, "#knob-position");
    await s.page.mouse.move(stack.x, stack.y);
    await s.page.mouse.down();
    await s.page.mouse.move(stack.x, stack.y - 30, { steps: 3 });
    await s.page.mouse.move(knob.x, knob.y); // still dragging: the stack keeps the pointer
    // The knob's wheel burst opens and ends inside the drag. Its end is a timer of the page's, so
    // it is waited for on the page's timers: one set after the knob has handled the event, for
    // longer, runs after it however late both run.
    await s.page.evaluate(() => {
      window.quillscanBurstEnded = new Promise((resolve) =>
        window.addEventListener("wheel", () => setTimeout(resolve, 300), { once: true }));
    });
    await s.page.mouse.wheel(0, -100);
    await s.page.evaluate(() => window.quillscanBurstEnded);
    const held = (await s.native.host("position")).map((h) => h.type);
    assert.deepEqual([countOf(held, "begin"), countOf(held, "end")], [1, 0], "one gesture, open while the drag is held: " + held);
    await s.page.mouse.up();
    const events = await positionGestures(s.native);
    assert.equal(countOf(events, "begin"), 1, String(events));
    assert.equal(countOf(events, "end"), 1, String(events));
    assert.equal(events[events.length - 1], "end");
  });

  test("with one frame the wheel does nothing, while a drag still sets the position", async () => {
    const s = await openViews({ bankUpdate: bankPayload({ frames: sineThumbs(1) }) });
    const box = await canvasBox(s.page, "bankCanvas");
    const g = stackGeometry(box, 2);
    const centre = await centreOf(s.page, "#bankWrap");
    await s.page.mouse.move(centre.x, centre.y);
    await s.page.mouse.wheel(0, -100);
    await s.page.waitForTimeout(300);
    assert.deepEqual(await s.native.host("position"), []);
    await s.page.mouse.move(centre.x, box.top + g.frontBase);
    await s.page.mouse.down();
    await s.page.mouse.move(centre.x, box.top + (g.frontBase + g.backBase) / 2, { steps: 4 });
    await s.page.mouse.up();
    near(await lastHostValue(s.native, "position"), 0.5, "half way up");
  });
});

// ---- what the canvases show ------------------------------------------------------------------------

describe("the canvases", () => {
  test("bank stack: cards, the frames read in amber, the rail, the knob's diamond and the effective ring", async () => {
    const s = await openViews({ bankUpdate: SINE_BANK, cycleUpdate: noteCycle(60, { pos: 0.5 }) });
    await setParameters(s, { position: 0.25 });
    const g = stackGeometry(await canvasBox(s.page, "bankCanvas"), 32);
    // Frames 16 and 17 blended half and half (x = 15.5): both inked; a sine peaks at point 32 of 128.
    for (const i of [15, 16]) {
      const o = g.origin(i);
      await assertSome(s.page, "bankCanvas", o.x + (32 / 127) * g.frameW, o.y - g.amp, 2, AMBER, `frame ${i + 1} inked`);
    }
    const back = g.origin(31);
    await assertSome(s.page, "bankCanvas", back.x + (32 / 127) * g.frameW, back.y - g.amp, 1, PARCHMENT, "the back card");
    await assertSome(s.page, "bankCanvas", g.rail(0.25).x, g.rail(0.25).y, 0, AMBER, "the knob's diamond at 0.25");
    await assertSome(s.page, "bankCanvas", g.rail(0.5).x + 7, g.rail(0.5).y, 1, SAGE, "the ring at 0.5");
    await assertSome(s.page, "bankCanvas", g.rail(0.375).x, g.rail(0.375).y, 1, SAGE, "the span between them");
    await assertSome(s.page, "bankCanvas", g.rail(0.9).x + 6, g.rail(0.9).y, 2, PARCHMENT, "a tick on the rail");
  });

  test("current cycle: the curve, the quantiser's levels up to 16 per side, and the seam of imported frames", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK });
    const c = cycleGeometry(await canvasBox(s.page, "cycleCanvas"));
    const sine = sinePoints();
    await assertSome(s.page, "cycleCanvas", c.x(64), c.y(1), 1, SAGE, "the sine's peak");

    // A 1 px level line fills the pixel row its height rounds to.
    const levelLine = () => assertSome(s.page, "cycleCanvas", c.x(200), Math.round(c.y(7.5 / 8)), 0,
      ([r, g, b, a]) => a > 20 && a < 90 && r > g && g > b, "a level line of 4 bits");
    await setParameters(s, { bit_depth: 13 }); // "4"
    await send(s, "cycleUpdate", silentCycle({ cycle: quantise(sine, 4), preQ: sine }));
    await levelLine();
    assertTexts(await wellTexts(s.page), { bits: "4 bit \u00B7 16 levels" }, "4 bits");
    assert.equal(await s.page.getAttribute("#cycleBits", "class"), "well-text cycle-bits amber");
    await setParameters(s, { bit_depth: 9 }); // "8": 128 levels a side are too many to draw
    await send(s, "cycleUpdate", silentCycle({ cycle: quantise(sine, 8), preQ: sine }));
    await assertAll(s.page, "cycleCanvas", c.x(200), c.y(7.5 / 8), 1, CLEAR, "no level lines at 8 bits");
    assertTexts(await wellTexts(s.page), { bits: "8 bit \u00B7 256 levels" }, "8 bits");
    await setParameters(s, { bit_depth: 0 });
    assertTexts(await wellTexts(s.page), { bits: "full resolution" }, "full");

    // A cycle from 0.3 down to -0.2: the loop seam jumps by 0.5, marked only on imported frames.
    const ramp = Array.from({ length: 256 }, (_, i) => Math.round((0.3 - (0.5 * i) / 255) * 1e4) / 1e4);
    const seamX = (await canvasBox(s.page, "cycleCanvas")).w - 12 + 4;
    await send(s, "cycleUpdate", silentCycle({ cycle: ramp }));
    assertTexts(await wellTexts(s.page), { seam: null, foot: "one cycle \u00B7 2048 samples" }, "built-in bank");
    await assertAll(s.page, "cycleCanvas", seamX, c.y(0.05), 1, CLEAR, "no seam mark on a built-in bank");
    await send(s, "bankUpdate", bankPayload({ frames: sineThumbs(8), bank: 5, imported: true, filename: "voice.wav" }));
    assertTexts(await wellTexts(s.page), { seam: "loop seam jumps 0.50 \u2192 buzz", foot: null }, "imported bank");
    await assertSome(s.page, "cycleCanvas", seamX, c.y(0.05), 1, AMBER, "the seam mark");
  });

  test("harmonics: bars, ghosts of what band-limiting removed, aliasing colours and the cut-off marker", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK });
    const h = harmGeometry(await canvasBox(s.page, "harmCanvas"));
    const raw = Array.from({ length: 32 }, (_, i) => (i === 0 ? 0 : -10));
    const kept12 = raw.map((d, i) => (i < 12 ? d : FLOOR_DB));
    const markerRow = h.top - 6; // inside the first dash of the marker, above the plot
    const barMiddle = (k, d) => [h.barCentre(k), (h.y(d) + h.bottom) / 2];

    // A note band-limited to 12 harmonics: bars 13 and up are dashed ghosts, the marker runs through bar 13.
    await send(s, "cycleUpdate", noteCycle(69, { harmonics: kept12, harmonicsRaw: raw, kmax: 12 }));
    await assertSome(s.page, "harmCanvas", ...barMiddle(1, 0), 0, AMBER, "the fundamental's bar");
    await assertAll(s.page, "harmCanvas", ...barMiddle(20, -10), 0, CLEAR, "a ghost is not filled");
    await assertSome(s.page, "harmCanvas", h.barCentre(20) - h.slot / 2 + 1.75, barMiddle(20, -10)[1], 1, (p) => p[3] > 20, "the ghost's outline");
    await assertSome(s.page, "harmCanvas", h.left + 12.5 * h.slot, markerRow, 1, SAGE, "the sage cut-off marker through bar 13");

    // The same levels without a note: the frame under the knob, no ghosts and no marker.
    await send(s, "cycleUpdate", silentCycle({ harmonics: raw, kmax: 12 }));
    await assertSome(s.page, "harmCanvas", ...barMiddle(20, -10), 0, (p) => p[3] > 200, "bar 20 filled");
    await assertAll(s.page, "harmCanvas", h.left + 12.5 * h.slot, markerRow, 2, CLEAR, "no marker without a note");

    // Band-limiting off, Nyquist at 20.5: bars 21 and up alias (red-brown, not amber), the
    // marker stands between bars 20 and 21.
    await setParameters(s, { bandlimit: 0 });
    await send(s, "cycleUpdate", noteCycle(69, { harmonics: raw, level: 0, kmax: 1023, nyquistH: 20.5 }));
    const nearBottom = async (k) => (await pixelsNear(s.page, "harmCanvas", h.barCentre(k), h.bottom - 3))[0];
    const aliasing = await nearBottom(25);
    const odd = await nearBottom(5);
    assert.ok(aliasing[1] < 75 && aliasing[0] > 2 * aliasing[1], `bar 25 aliasing: ${aliasing}`);
    assert.ok(odd[1] > 80, `bar 5 in the odd harmonics' amber: ${odd}`);
    await assertSome(s.page, "harmCanvas", h.left + 20 * h.slot, markerRow, 1, ([r, g, b, a]) => a > 150 && r > 180 && r > g + 50 && g > b,
      "the orange marker between bars 20 and 21");

    // Band-limited to 32 or more: nothing removed in view, no marker.
    await setParameters(s, { bandlimit: 1 });
    await send(s, "cycleUpdate", noteCycle(69, { harmonics: raw, kmax: 32 }));
    const painted = await s.page.evaluate(([x, y, w]) => [...document.getElementById("harmCanvas").getContext("2d").getImageData(x, y - 1, w - x, 3).data]
      .filter((a, i) => i % 4 === 3 && a > 8).length, [h.left, markerRow, Math.round((await canvasBox(s.page, "harmCanvas")).w)]);
    assert.equal(painted, 0, "no marker above the plot");
  });

  test("envelope views follow their knobs and show the sounding level; the LFO lamp follows the LFO", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK });
    const box = await canvasBox(s.page, "menvCanvas");
    // The mod envelope at its defaults: attack 0.5 s, decay 1 s, sustain 0, release 0.5 s, on a
    // square-root time axis against 10 s.
    const widths = [Math.sqrt(0.05) + 0.02, Math.sqrt(0.1) + 0.02, 0.55, Math.sqrt(0.05) + 0.02];
    const xAttack = 6 + (widths[0] / widths.reduce((a, b) => a + b)) * (box.w - 12);
    await assertSome(s.page, "menvCanvas", xAttack, 7, 2, AMBER, "the attack's peak");
    await assertSome(s.page, "menvCanvas", xAttack, box.h - 10, 0, ([r, g, b, a]) => a > 15 && a < 80 && r > g && g > b, "the fill");
    const levelY = (level) => box.h - 6 - level * (box.h - 12);
    await assertAll(s.page, "menvCanvas", 10, levelY(0.5), 1, CLEAR, "no level while silent");
    await send(s, "cycleUpdate", noteCycle(60, { menv: 0.5, amp: 0.8 }));
    await assertSome(s.page, "menvCanvas", 10, levelY(0.5), 0, ([r, g, b, a]) => a > 200 && r > 230 && g > 190 && b > 110, "the mod level's dot");
    const amp = await canvasBox(s.page, "ampCanvas");
    await assertSome(s.page, "ampCanvas", 10, amp.h - 6 - 0.8 * (amp.h - 12), 0, ([r, g, b, a]) => a > 200 && g > r && g > 210, "the amp level's dot");

    const lamp = () => s.page.evaluate(() => [getComputedStyle(document.getElementById("lfoLamp")).backgroundColor,
      getComputedStyle(document.getElementById("lfoLampGlow")).boxShadow]);
    await send(s, "cycleUpdate", noteCycle(60, { lfo: 1 }));
    assert.deepEqual(await lamp(), ["rgba(232, 176, 74, 0.12)", "none"], "depth 0: unlit");
    await setParameters(s, { lfo_depth: 0.5 });
    assert.deepEqual(await lamp(), ["rgb(232, 176, 74)", "rgba(232, 176, 74, 0.9) 0px 0px 6px 0px"], "full");
    await send(s, "cycleUpdate", noteCycle(60, { lfo: -1 }));
    assert.deepEqual(await lamp(), ["rgba(232, 176, 74, 0.15)", "none"], "dark end");
  });

  // The web view repaints whatever changed, and on Linux it repaints in software: a view drawn
  // again, or a text written again, with nothing new in it costs the page a repaint for nothing.
  test("an update redraws only the views it changes, and rewrites no text that stays the same", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK, cycleUpdate: noteCycle(60, { pos: 0.3, amp: 0.8, menv: 0.4 }) });
    await setParameters(s, { lfo_depth: 0.5 });
    await s.page.evaluate(() => {
      window.__drawn = [];
      const clearRect = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        if (this.canvas.id) window.__drawn.push(this.canvas.id);
        return clearRect.apply(this, args);
      };
      window.__rewritten = [];
      new MutationObserver((records) => records.forEach((r) => {
        const el = r.target.nodeType === Node.ELEMENT_NODE ? r.target : r.target.parentElement;
        if (el.id !== "lfoLamp" && el.id !== "lfoLampGlow") window.__rewritten.push(el.id || el.className);
      })).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const redrawn = async (payload) => {
      await s.page.evaluate(() => { window.__drawn = []; window.__rewritten = []; });
      await send(s, "cycleUpdate", payload);
      return s.page.evaluate(() => ({ drawn: [...new Set(window.__drawn)].sort(), rewritten: window.__rewritten }));
    };

    assert.deepEqual(await redrawn(noteCycle(60, { pos: 0.3, amp: 0.8, menv: 0.4 })), { drawn: [], rewritten: [] }, "the same update again");
    assert.deepEqual(await redrawn(noteCycle(60, { pos: 0.3, amp: 0.7, menv: 0.4 })), { drawn: ["ampCanvas"], rewritten: [] }, "the amp level");
    const moved = await redrawn(noteCycle(60, { pos: 0.6, amp: 0.7, menv: 0.4 }));
    assert.deepEqual(moved.drawn, ["bankCanvas"], "the position: the stack's markers and frames");
    assert.ok(moved.rewritten.includes("bankFrame") && !moved.rewritten.some((id) => /src-|caption/.test(id)), moved.rewritten.join());
  });

  test("the band's wells keep the stylesheet's inner shadow, drawn once on a canvas under each view", async () => {
    const s = await openViews({ bankUpdate: SAW_BANK, cycleUpdate: noteCycle(60) });
    const wells = ["bankWrap", "cycleWrap", "harmWrap"];
    // Only what the well itself paints: its background and its shadow.
    await s.page.addStyleTag({ content: ".well canvas[id], .well-text { visibility: hidden !important; }" });
    const shots = async () => Promise.all(wells.map((id) => s.page.locator("#" + id).screenshot()));
    const drawn = await shots();
    const stylesheets = await s.page.evaluate((ids) => ids.map((id) => {
      const well = document.getElementById(id);
      const shadowCanvases = well.querySelectorAll("canvas:not([id])");
      shadowCanvases.forEach((canvas) => canvas.remove());
      well.classList.remove("shadow-canvas");
      return shadowCanvases.length;
    }), wells);
    assert.deepEqual(stylesheets, [1, 1, 1], "one shadow canvas a well");
    await rendered(s.page);
    const reference = await shots();
    for (const [i, id] of wells.entries()) {
      const { largest, beyondRounding } = await pixelDifference(s.page, drawn[i], reference[i]);
      assert.ok(beyondRounding <= 64 && largest <= 32, `${id}: ${beyondRounding} pixels differ by more than 2, at most by ${largest}`);
    }
  });

  test("nothing is drawn in the envelope views before their knobs' relays report", async () => {
    const s = await openPage(browser, { holdRelays: true, waitForControls: false });
    await s.page.waitForFunction(() => window.__nativeSide.delivered.includes("cycleUpdate"));
    await rendered(s.page);
    for (const id of ["menvCanvas", "ampCanvas"]) {
      const painted = await s.page.evaluate((cid) => {
        const canvas = document.getElementById(cid);
        return [...canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data].filter((_, i) => i % 4 === 3 && _ > 0).length;
      }, id);
      assert.equal(painted, 0, id);
    }
  });
});

// ---- smoothness and the look ------------------------------------------------------------------------

test("a stream of 30 Hz cycle updates over a 256-frame bank, with the LFO moving, ends showing the last update", async () => {
  const s = await openViews({ bankUpdate: sawBank(256), cycleUpdate: noteCycle(57) });
  await setParameters(s, { lfo_depth: 0.6 });
  const figures = await streamCycleUpdates(s.page, 3);
  await rendered(s.page);
  assert.ok(figures.renders > 0, "the stream was drawn");
  const shown = Number(/[\d.]+/.exec((await wellTexts(s.page)).frame)[0]);
  near(shown, figures.last.pos * 255 + 1, "the frame read at the last update's position", 0.051);
  assert.equal(await readout(s.page, "lfo_depth"), "60%");
  assert.deepEqual(s.problems, []);
});

test("screenshots of the views: a scanned built-in bank with a band-limited note, and an imported bank at 4 bits", async () => {
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  // Sine -> Saw at position 0.6 (frames 19 and 20 blended 40 / 60), A5 keeping 16 harmonics.
  const note = noteFields(81);
  const amplitudes = sawAmplitudes(19).map((a, i) => 0.6 * a + 0.4 * (sawAmplitudes(18)[i] ?? 0));
  const s = await openViews({ bankUpdate: SAW_BANK, cycleUpdate: cyclePayload({ cycle: cyclePoints(frameSamples(amplitudes, note.kmax)),
    ...harmonicLevels(amplitudes, note.kmax), ...note, pos: 0.6, lfo: 0.4, menv: 0.45, amp: 0.72 }) });
  await setParameters(s, { position: 0.45, lfo_depth: 0.5, menv_sustain: 0.3, env_amount: 0.4 });
  await s.page.evaluate(() => document.fonts.ready);
  await rendered(s.page);
  await s.page.screenshot({ path: path.join(ARTIFACTS_DIR, "views.png") });

  // An imported bank of 24 frames at 4 bits, band-limiting off: stepped quantiser levels, the
  // seam warning and aliasing above the Nyquist harmonic.
  // Imported frames keep their level and start anywhere in the sound's period, with a drift.
  const recorded = (amplitudes) => {
    const samples = frameSamples(amplitudes);
    return samples.map((_, k) => 0.8 * samples[(k + 100) % 2048] + 0.15 * (k / 2048));
  };
  const frames = Array.from({ length: 24 }, (_, i) => recorded(sawAmplitudes(i, 24).map((a, h) => (h % 3 === 1 ? a * 0.3 : a))));
  const thumbs = frames.map((samples) => Array.from({ length: 128 }, (_, k) => Math.round(samples[k * 16] * 1000) / 1000));
  const played = 16; // 23 harmonics, played at C7 (Nyquist at h11.5) without band-limiting
  const cycle = cyclePoints(frames[played]);
  await send(s, "bankUpdate", bankPayload({ frames: thumbs, bank: 5, imported: true, filename: "field recording \u2014 wren.wav" }));
  await setParameters(s, { bank: 5, bit_depth: 13, bandlimit: 0, interp: 0, position: 0.7 });
  await send(s, "cycleUpdate", cyclePayload({ cycle: quantise(cycle, 4), preQ: cycle, ...harmonicLevels(sawAmplitudes(played, 24)),
    ...noteFields(96, { bandlimit: false }), pos: 0.7, frame: played, lfo: -0.3, menv: 0.2, amp: 0.6 }));
  await s.page.screenshot({ path: path.join(ARTIFACTS_DIR, "views-imported-4bit.png") });
  assert.deepEqual(s.problems, []);
});
