// Controls and gestures, driven as a person drives them (pointer, Shift, wheel, keys,
// double-click), checking what the page shows and what the host sees: values and change
// gestures per parameter.
import { test, describe, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, readout, centreOf, dragVertically, lastHostValue, gesturesEnded } from "./support/harness.mjs";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-5, `${what}: ${actual} != ${expected}`);

// The host's change gestures for one parameter as begin/value/end, checked to be balanced and
// never nested.
async function gestures(native, id) {
  const events = (await native.host(id)).map((h) => h.type);
  let depth = 0;
  for (const type of events) {
    if (type === "begin") assert.equal(++depth, 1, `${id}: a gesture opened inside another: ${events}`);
    if (type === "end") assert.equal(--depth, 0, `${id}: an end without a begin: ${events}`);
  }
  assert.equal(depth, 0, `${id}: a gesture left open: ${events}`);
  return events;
}
const count = (events, type) => events.filter((e) => e === type).length;
const waitForReadout = (page, id, text) =>
  page.waitForFunction(([pid, t]) => document.getElementById("val-" + pid).textContent === t, [id, text]);
const pause = (page, ms) => page.waitForTimeout(ms);

// Pixel wheel events on an element, all dispatched within one task of the page.
const wheelBurst = (page, selector, deltas) =>
  page.evaluate(([sel, dys]) => {
    const target = document.querySelector(sel);
    for (const deltaY of dys)
      target.dispatchEvent(new WheelEvent("wheel", { deltaY, deltaMode: WheelEvent.DOM_DELTA_PIXEL, bubbles: true, cancelable: true }));
  }, [selector, deltas]);

describe("continuous knobs", () => {
  let s;
  beforeEach(async () => { s = await openPage(browser); });

  test("a drag of 110 px up from 0 sets 0.5 in one gesture", async () => {
    await dragVertically(s.page, "#knob-position", -110);
    near(await lastHostValue(s.native, "position"), 0.5, "position");
    assert.equal(await readout(s.page, "position"), "50.0%");
    const events = await gestures(s.native, "position");
    assert.equal(count(events, "begin"), 1);
    assert.ok(count(events, "value") >= 5, "the value follows the pointer during the drag");
  });

  test("with Shift held from the start, 110 px sets 0.1", async () => {
    await dragVertically(s.page, "#knob-position", -110, { shift: true });
    near(await lastHostValue(s.native, "position"), 0.1, "position");
    assert.equal(await readout(s.page, "position"), "10.0%");
  });

  test("pressing Shift halfway through a drag continues from the current value without a jump", async () => {
    const { page, native } = s;
    const { x, y } = await centreOf(page, "#knob-position");
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 5; ++i) await page.mouse.move(x, y - 11 * i);
    near(await lastHostValue(native, "position"), 0.25, "before Shift");
    await page.keyboard.down("Shift");
    for (let i = 6; i <= 10; ++i) await page.mouse.move(x, y - 11 * i);
    await page.mouse.up();
    await page.keyboard.up("Shift");
    const values = (await native.host("position")).filter((h) => h.type === "value").map((h) => h.value);
    near(values[values.length - 1], 0.25 + 55 / 1100, "after Shift");
    assert.ok(values.every((v, i) => i === 0 || v >= values[i - 1]), "no jump back or forth: " + values);
    assert.equal(count(await gestures(native, "position"), "begin"), 1);
  });

  test("Env Amount snaps to its centre within the detent, and not beyond it", async () => {
    const { page, native } = s;
    // Fine mode: 11 px is 0.01 of the range.
    await dragVertically(page, "#knob-env_amount", -11, { shift: true, steps: 11 });
    assert.equal(await lastHostValue(native, "env_amount"), 0);
    assert.equal(await readout(page, "env_amount"), "0%");
    await dragVertically(page, "#knob-env_amount", -22, { shift: true, steps: 11 });
    near(await lastHostValue(native, "env_amount"), Math.fround(0.04), "0.52 of the range");
    assert.equal(await readout(page, "env_amount"), "+4%");
  });

  test("arrow keys nudge by 0.02, each press one gesture", async () => {
    const { page, native } = s;
    await page.focus("#knob-position");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    near(await lastHostValue(native, "position"), 0.04, "position");
    assert.equal(await readout(page, "position"), "4.0%");
    assert.deepEqual(await gestures(native, "position"), Array(4).fill(["begin", "value", "end"]).flat());
  });

  test("one wheel notch moves 0.02; a burst is one gesture, ended 250 ms after its last event", async () => {
    const { page, native } = s;
    const { x, y } = await centreOf(page, "#knob-position");
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100);
    await waitForReadout(page, "position", "2.0%");
    await gesturesEnded(page, "position", 1);
    const [begin, value, end] = await native.host("position");
    assert.deepEqual([begin, value, end].map((h) => h?.type), ["begin", "value", "end"]);
    // Open for 250 ms after the notch, measured on the page's clock from the gesture's begin,
    // which goes out before the page starts its timer: a loaded machine can only make the end
    // later. (The value goes out after the timer starts, so it is no such bound.)
    assert.ok(end.at - begin.at >= 249, `ended ${end.at - begin.at} ms after the gesture began`);
    // 200 px in small pixel deltas: one step for the first event, one per further 100 px. The
    // events go out in one task, so that a loaded machine cannot stretch the burst past its end.
    await wheelBurst(page, "#knob-position", Array(20).fill(-10));
    await gesturesEnded(page, "position", 2);
    near(await lastHostValue(native, "position"), 0.06, "position");
    assert.equal(count(await gestures(native, "position"), "begin"), 2);
  });

  test("a reversal inside a wheel burst discards the pixels gathered so far", async () => {
    const { page, native } = s;
    await native.setParameter("position", 0.5);
    await waitForReadout(page, "position", "50.0%");
    const { x, y } = await centreOf(page, "#knob-position");
    await page.mouse.move(x, y);
    await wheelBurst(page, "#knob-position", [-60, -60, 30, 80]);
    await gesturesEnded(page, "position", 1);
    near(await lastHostValue(native, "position"), 0.5, "one step up, then one down");
  });

  test("sideways wheel movement is left to the page", async () => {
    const { page, native } = s;
    const { x, y } = await centreOf(page, "#knob-position");
    await page.mouse.move(x, y);
    await page.mouse.wheel(100, -10);
    await pause(page, 400);
    assert.deepEqual(await native.host("position"), []);
  });

  test("a drag started during a wheel burst first ends the wheel's gesture", async () => {
    const { page, native } = s;
    const { x, y } = await centreOf(page, "#knob-position");
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100);
    await dragVertically(page, "#knob-position", -22);
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100); // after the drag: a new burst
    await gesturesEnded(page, "position", 3);
    assert.equal(count(await gestures(native, "position"), "begin"), 3);
  });

  test("double-click resets to the default inside one gesture", async () => {
    const { page, native } = s;
    await native.setParameter("output_level", 3);
    await waitForReadout(page, "output_level", "+3.0 dB");
    await page.dblclick("#knob-output_level");
    await waitForReadout(page, "output_level", "\u22126.0 dB");
    const events = await gestures(native, "output_level");
    near(await lastHostValue(native, "output_level"), -6, "output level"); // -6 in single precision steps of 0.1
    assert.deepEqual(events.slice(-3), ["begin", "value", "end"]);
  });
});

describe("stepped knobs", () => {
  let s;
  beforeEach(async () => { s = await openPage(browser); });

  test("a 40 px drag up from index 0 crosses detents at 7, 21 and 35 px, in one processor gesture", async () => {
    const { page, native } = s;
    await dragVertically(page, "#knob-bit_depth", -40, { steps: 40 });
    await waitForReadout(page, "bit_depth", "14 bit");
    assert.deepEqual(await native.calls("stepKnobDrag"),
      [["bit_depth", 0, 0], ["bit_depth", 1, 1], ["bit_depth", 1, 2], ["bit_depth", 1, 3], ["bit_depth", 2, 3]]);
    assert.deepEqual(await gestures(native, "bit_depth"), ["begin", "value", "value", "value", "end"]);
  });

  test("keys, a wheel notch and double-click move by detents, each one complete gesture", async () => {
    const { page, native } = s;
    await page.focus("#knob-bit_depth");
    await page.keyboard.press("ArrowUp");
    await waitForReadout(page, "bit_depth", "16 bit");
    const { x, y } = await centreOf(page, "#knob-bit_depth");
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100);
    await waitForReadout(page, "bit_depth", "15 bit");
    await page.dblclick("#knob-bit_depth");
    await waitForReadout(page, "bit_depth", "Full");
    const values = (await native.host("bit_depth")).filter((h) => h.type === "value").map((h) => h.value);
    assert.deepEqual(values, [1, 2, 0]);
  });
});

describe("segments and the bank select", () => {
  let s;
  beforeEach(async () => { s = await openPage(browser); });

  test("Tempo shows the division knob with its pips; Free brings the rate knob back", async () => {
    const { page, native } = s;
    await page.click('#seg-lfo_sync button[data-v="1"]');
    await page.waitForSelector("#knob-lfo_div", { state: "visible" });
    assert.equal(await page.isVisible("#knob-lfo_rate"), false);
    assert.equal(await page.locator("#wrap-lfo_div .pip").count(), 16);
    assert.deepEqual(await gestures(native, "lfo_sync"), ["begin", "value", "end"]);
    assert.equal(await lastHostValue(native, "lfo_sync"), 1);
    await page.click('#seg-lfo_sync button[data-v="0"]');
    await page.waitForSelector("#knob-lfo_rate", { state: "visible" });
    assert.equal(await page.isVisible("#knob-lfo_div"), false);
  });

  test("a toggle and a shape write one complete gesture each; the pressed button writes nothing", async () => {
    const { page, native } = s;
    await page.click('#seg-interp button[data-v="1"]');
    await page.click('#seg-interp button[data-v="0"]');
    await page.click('#seg-lfo_shape button[data-v="4"]');
    await page.waitForFunction(() => document.querySelector('#seg-lfo_shape button[data-v="4"]').getAttribute("aria-pressed") === "true");
    assert.deepEqual(await gestures(native, "interp"), ["begin", "value", "end"]);
    assert.equal(await lastHostValue(native, "interp"), 0);
    assert.equal(await lastHostValue(native, "lfo_shape"), 4);
    assert.equal(await page.getAttribute('#seg-interp button[data-v="0"]', "aria-pressed"), "true");
  });

  test("the bank select lists the parameter's choices verbatim and writes the chosen index", async () => {
    const { page, native } = s;
    assert.deepEqual(await page.locator("#combo-bank option").allTextContents(),
      ["Sine \u2192 Saw", "Sine \u2192 Square", "Pulse Width", "Formant", "Drive", "Imported"]);
    await page.selectOption("#combo-bank", "3");
    await page.waitForFunction(() => window.__nativeSide.host.some((h) => h.id === "bank" && h.type === "end"));
    assert.deepEqual(await gestures(native, "bank"), ["begin", "value", "end"]);
    assert.equal(await lastHostValue(native, "bank"), 3);
  });

  test("note keys on a focused select change neither the bank nor the language", async () => {
    const { page, native } = s;
    await page.focus("#combo-bank");
    for (const key of ["d", "f", "p", "s", "a", "z"]) await page.keyboard.press(key);
    await page.click("#gear-btn");
    await page.focus("#lang-select");
    for (const key of ["f", "z", "e"]) await page.keyboard.press(key);
    await pause(page, 100);
    assert.equal(await page.locator("#combo-bank").inputValue(), "0");
    assert.deepEqual(await native.host("bank"), []);
    assert.equal(await page.locator("#lang-select").inputValue(), "en");
    assert.deepEqual(await native.calls("setUiLanguage"), []);
    assert.equal(await page.getAttribute("html", "lang"), "en");
  });
});

// The plug-in echoes every value the page writes back through the relay, and on a loaded machine
// an echo can reach the page after it has taken the next input. Here the echoes of the first two
// inputs are held back and the first of them arrives between the second input and the third: the
// third must build on the second (and a choice clicked again must still be written), not on the
// value the late echo brings. Then the rest arrive, and the control shows the newest value.
describe("late echoes of the page's own values", () => {
  const press = (key) => (page) => page.keyboard.press(key);
  const notch = (page) => page.mouse.wheel(0, -100);
  const onto = async (page, selector) => {
    const { x, y } = await centreOf(page, selector);
    await page.mouse.move(x, y);
  };
  const shape = (index) => (page) => page.click(`#seg-lfo_shape button[data-v="${index}"]`);
  const pressedShape = (page) => page.locator('#seg-lfo_shape [aria-pressed="true"]').getAttribute("data-v");
  const cases = [
    { what: "arrow keys on a knob", id: "position", start: (page) => page.focus("#knob-position"),
      inputs: Array(3).fill(press("ArrowUp")), value: 0.06, shown: (page) => readout(page, "position"), shows: "6.0%" },
    { what: "wheel notches on a knob", id: "position", start: (page) => onto(page, "#knob-position"),
      inputs: Array(3).fill(notch), value: 0.06, shown: (page) => readout(page, "position"), shows: "6.0%" },
    { what: "arrow keys on a stepped knob", id: "bit_depth", start: (page) => page.focus("#knob-bit_depth"),
      inputs: Array(3).fill(press("ArrowUp")), value: 3, shown: (page) => readout(page, "bit_depth"), shows: "14 bit" },
    { what: "clicks on a choice", id: "lfo_shape", start: async () => {},
      inputs: [shape(4), shape(2), shape(4)], value: 4, shown: pressedShape, shows: "4" },
  ];

  for (const c of cases) {
    test(c.what, async () => {
      const { page, native } = await openPage(browser);
      await c.start(page);
      await native.holdEchoes(true);
      await c.inputs[0](page);
      await c.inputs[1](page);
      await native.releaseEchoes(1);
      await c.inputs[2](page);
      await native.holdEchoes(false);
      near(await lastHostValue(native, c.id), c.value, c.id);
      assert.equal(await c.shown(page), c.shows);
    });
  }
});

test("before the relays report, no control writes anything; afterwards they do", async () => {
  const { page, native } = await openPage(browser, { holdRelays: true, waitForControls: false });
  await page.waitForFunction(() => window.__nativeSide.received.some((m) => m.fn === "uiReady"));
  assert.equal(await readout(page, "position"), "\u2014");
  await page.click('#seg-lfo_sync button[data-v="1"]');
  await page.click('#seg-voice_mode button[data-v="1"]');
  await page.click('#seg-lfo_shape button[data-v="3"]');
  await dragVertically(page, "#knob-bit_depth", -40);
  await dragVertically(page, "#knob-output_level", -50);
  await page.focus("#knob-lfo_rate");
  await page.keyboard.press("ArrowUp");
  await pause(page, 100);
  const writes = (await native.received()).filter((m) => m.payload?.eventType === "valueChanged" || m.fn === "stepKnobDrag");
  assert.deepEqual(writes, []);

  await native.releaseRelays();
  await waitForReadout(page, "output_level", "\u22126.0 dB");
  assert.equal(await page.getAttribute('#seg-lfo_sync button[data-v="0"]', "aria-pressed"), "true");
  await page.click('#seg-lfo_sync button[data-v="1"]');
  await page.waitForFunction(() => window.__nativeSide.host.some((h) => h.id === "lfo_sync" && h.type === "end"));
  assert.equal(await lastHostValue(native, "lfo_sync"), 1);
});
