// Readouts: every control at its default, and the formats at their edges (units, signs,
// decimals, and units decided on the value as shown).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, readout } from "./support/harness.mjs";

let browser;
let session;
before(async () => {
  browser = await launchBrowser();
  session = await openPage(browser);
});
after(async () => { await browser?.close(); });

const MINUS = "\u2212";

// Worked out by hand from the parameter layout's defaults.
const DEFAULT_READOUTS = {
  position: "0.0%",
  lfo_rate: "0.50 Hz",
  lfo_depth: "0%",
  menv_attack: "500 ms",
  menv_decay: "1.00 s",
  menv_sustain: "0%",
  menv_release: "500 ms",
  env_amount: "0%",
  amp_attack: "5 ms",
  amp_decay: "300 ms",
  amp_sustain: "80%",
  amp_release: "200 ms",
  output_level: MINUS + "6.0 dB",
  bit_depth: "Full",
  lfo_div: "1/1",
};

test("every readout at its default, also as the knob's accessible value", async () => {
  const { page } = session;
  for (const [id, text] of Object.entries(DEFAULT_READOUTS)) {
    assert.equal(await readout(page, id), text, id);
    assert.equal(await page.getAttribute("#knob-" + id, "aria-valuetext"), text, id);
  }
});

test("controls without a readout show their default choice", async () => {
  const { page } = session;
  const pressed = (id) => page.locator(`#seg-${id} button[aria-pressed="true"]`).getAttribute("data-v");
  assert.equal(await pressed("interp"), "1");
  assert.equal(await pressed("bandlimit"), "1");
  assert.equal(await pressed("lfo_sync"), "0");
  assert.equal(await pressed("lfo_shape"), "1");
  assert.equal(await pressed("voice_mode"), "0");
  assert.equal(await page.locator("#combo-bank").inputValue(), "0");
  assert.equal(await page.isVisible("#knob-lfo_rate"), true);
  assert.equal(await page.isVisible("#knob-lfo_div"), false);
});

// [parameter, value the relay reports, text]
const CASES = [
  ["position", 0.12345, "12.3%"],
  ["position", 1, "100.0%"],
  ["lfo_rate", 9.994, "9.99 Hz"],
  ["lfo_rate", 9.996, "10.0 Hz"],
  ["lfo_rate", 20, "20.0 Hz"],
  ["lfo_depth", 0.555, "56%"],
  ["menv_decay", 0.99999988, "1.00 s"],
  ["menv_decay", 0.9994, "999 ms"],
  ["menv_decay", 0.9995, "1.00 s"],
  ["menv_decay", 9.994, "9.99 s"],
  ["menv_decay", 9.996, "10.0 s"],
  ["amp_release", 0.001, "1 ms"],
  ["amp_attack", 5, "5.00 s"],
  ["menv_attack", 10, "10.0 s"],
  ["env_amount", 0.5, "+50%"],
  ["env_amount", -0.25, MINUS + "25%"],
  ["env_amount", -0.004, "0%"],
  ["env_amount", 0.006, "+1%"],
  ["output_level", -60, MINUS + "inf"],
  ["output_level", -59.9, MINUS + "59.9 dB"],
  ["output_level", -0.04, "0.0 dB"],
  ["output_level", 0.04, "0.0 dB"],
  ["output_level", 3, "+3.0 dB"],
];

// Sends each value through the native side and reads the readout back: waits for the expected
// text (as long as the browser's default allows), then shows what is there if it never came.
async function checkReadouts(page, send, cases) {
  for (const [id, value, text] of cases) {
    await send(id, value);
    await page.waitForFunction(([pid, t]) => document.getElementById("val-" + pid).textContent === t, [id, text])
      .catch(() => {});
    assert.equal(await readout(page, id), text, `${id} at ${value}`);
  }
}

test("readout formats at their edges, deciding units on the shown value", async () => {
  await checkReadouts(session.page, session.native.sendRelayValue, CASES);
});

test("stepped readouts: bit depth adds 'bit' except at full resolution; divisions read verbatim", async () => {
  await checkReadouts(session.page, session.native.setParameter, [["bit_depth", 5, "12 bit"], ["bit_depth", 14, "3 bit"],
    ["bit_depth", 0, "Full"], ["lfo_div", 8, "1/2."], ["lfo_div", 15, "1/16T"]]);
});

test("a stepped knob carries one pip per choice, the current one lit", async () => {
  const { page, native } = session;
  await native.setParameter("bit_depth", 3);
  await page.waitForFunction(() => document.getElementById("val-bit_depth").textContent === "14 bit");
  assert.equal(await page.locator("#wrap-bit_depth .pip").count(), 15);
  const lit = await page.locator("#wrap-bit_depth .pip").evaluateAll((pips) => pips.findIndex((p) => p.classList.contains("lit")));
  assert.equal(lit, 3);
});
