// The contrast of a text against what lies behind it, by the WCAG 2 formula, read from the
// page's computed styles: the text's colour, and the colours behind it (the stops of a gradient
// background, or a translucent fill laid over the first opaque background beneath it).

const luminance = ([r, g, b]) => {
  const channel = (c) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
};

export function contrastRatio(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// [{ text: [r, g, b], behind: [[r, g, b], ...] }] for the element, read in the page.
function coloursOf(page, selector) {
  return page.evaluate((sel) => {
    const rgba = (text) => (text.match(/[\d.]+/g) || []).map(Number);
    const over = ([r, g, b, a = 1], [br, bg, bb]) => [r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a)];
    const el = document.querySelector(sel);
    // Translucent fills met on the way out, innermost first, laid over what lies beneath them.
    const fills = [];
    const underFills = (base) => fills.reduceRight((below, fill) => over(fill, below), base.slice(0, 3));
    for (let node = el; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      const stops = style.backgroundImage.match(/rgba?\([^)]*\)/g);
      const text = rgba(getComputedStyle(el).color);
      if (stops) return { text, behind: stops.map((stop) => underFills(rgba(stop))) };
      const fill = rgba(style.backgroundColor);
      if (fill.length === 3 || fill[3] === 1) return { text, behind: [underFills(fill)] };
      if (fill[3] > 0) fills.push(fill);
    }
    throw new Error("no opaque background behind " + sel);
  }, selector);
}

// The lowest contrast of the element's text against the colours behind it.
export async function lowestContrast(page, selector) {
  const { text, behind } = await coloursOf(page, selector);
  return Math.min(...behind.map((colour) => contrastRatio(text.slice(0, 3), colour)));
}
