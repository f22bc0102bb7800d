// A note held while the LFO sweeps the position, sent to the page as the editor's 33 ms tick
// sends it: every update moves the frames read, the cycle, its harmonics and the lamp. Shared by
// the views test (that every update is shown) and the page benchmark (how smoothly).

// Streams for `seconds` and returns what the page's frames measured: the updates sent, the last
// one, the long tasks the browser reported, each render pass's time and the gaps between frames.
export function streamCycleUpdates(page, seconds) {
  return page.evaluate(async (duration) => {
    const longTasks = [];
    const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: "longtask" });
    const renderCosts = [];
    const frameGaps = [];
    let lastFrame = 0;
    let running = true;
    const watchFrames = (now) => {
      if (lastFrame) frameGaps.push(now - lastFrame);
      lastFrame = now;
      if (running) requestAnimationFrame(watchFrames);
    };
    requestAnimationFrame(watchFrames);
    const start = performance.now();
    let sent = 0;
    let last = null;
    await new Promise((resolve) => {
      const timer = setInterval(() => {
        const time = (performance.now() - start) / 1000;
        if (time >= duration) {
          clearInterval(timer);
          resolve();
          return;
        }
        const lfo = Math.sin(2 * Math.PI * 0.4 * time);
        const pos = 0.5 + 0.45 * lfo;
        const partials = Math.max(1, Math.round(32 * pos));
        const cycle = Array.from({ length: 256 }, (_, k) => {
          let v = 0;
          for (let h = 1; h <= Math.min(partials, 16); ++h) v += Math.sin((2 * Math.PI * h * k) / 256) / h;
          return Math.round(v * 0.55 * 1e4) / 1e4;
        });
        const harmonics = Array.from({ length: 32 }, (_, i) => (i < partials ? Math.round(-20 * Math.log10(i + 1) * 100) / 100 : -60));
        last = { cycle, harmonics: harmonics.map((d, i) => (i < 16 ? d : -60)), harmonicsRaw: harmonics, pos: Math.round(pos * 1e4) / 1e4,
          frame: -1, level: 6, kmax: 16, nyquistH: 109.0909, note: 57, f0: 220, lfo: Math.round(lfo * 1e3) / 1e3,
          menv: 0.5, amp: 0.8, sounding: true };
        ++sent;
        window.__nativeSide.emit("cycleUpdate", last).then(() => {
          // Runs after the page's render in the same frame: the time since the frame began is
          // what the frame's callbacks, the render first among them, took.
          requestAnimationFrame((frameStart) => renderCosts.push(performance.now() - frameStart));
        });
      }, 1000 / 30);
    });
    running = false;
    await new Promise((resolve) => setTimeout(resolve, 200));
    observer.disconnect();
    const sorted = [...renderCosts].sort((a, b) => a - b);
    return { sent, last, longTasks, renders: renderCosts.length, medianRender: sorted[Math.floor(sorted.length / 2)],
             maxRender: sorted[sorted.length - 1], maxFrameGap: Math.max(...frameGaps) };
  }, seconds);
}
