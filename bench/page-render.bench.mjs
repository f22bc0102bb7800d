// How smoothly the page draws while a note plays: 30 Hz cycle updates over a 256-frame bank with
// the LFO sweeping the position, for 10 s, in headless Chromium with the page tests' stand-in for
// the plug-in. Prints the long tasks (over 50 ms) the browser reported, the render pass's median
// and longest time, and the longest gap between frames. Run on demand, after a build (it serves
// the generated fonts and image):
//   node bench/page-render.bench.mjs
import { launchBrowser, openPage } from "../tests/web/support/harness.mjs";
import { streamCycleUpdates } from "../tests/web/support/cycle-stream.mjs";
import { sawBank, cyclePayload, sinePoints, noteFields } from "../tests/web/support/payloads.mjs";

const browser = await launchBrowser();
try {
  const { page, native } = await openPage(browser, {
    payloads: { bankUpdate: sawBank(256), cycleUpdate: cyclePayload({ cycle: sinePoints(), ...noteFields(57) }) },
  });
  await native.setParameter("lfo_depth", 0.6);
  const figures = await streamCycleUpdates(page, 10);
  console.log(`cycle updates sent: ${figures.sent}, frames drawn: ${figures.renders}`);
  console.log(`long tasks (over 50 ms): ${figures.longTasks.length}` +
    (figures.longTasks.length ? `, the longest ${Math.max(...figures.longTasks).toFixed(1)} ms` : ""));
  console.log(`render pass: median ${figures.medianRender.toFixed(2)} ms, longest ${figures.maxRender.toFixed(2)} ms`);
  console.log(`longest gap between frames: ${figures.maxFrameGap.toFixed(1)} ms`);
} finally {
  await browser.close();
}
