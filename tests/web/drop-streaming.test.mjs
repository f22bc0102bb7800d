// Tests of the drop module's base64 encoding, checked against Node's own encoder.
// Run with: node --test tests/web/drop-streaming.test.mjs

import { test } from "node:test";
import assert from "node:assert/strict";

import { arrayBufferToBase64 } from "../../modules/webview-drop-streaming/webview-drop-streaming.js";

const CHUNK = 32768;

// Deterministic noise (xorshift32), so every byte value turns up in the long buffers.
function noiseBytes(length, seed = 0x9e3779b9) {
  const bytes = new Uint8Array(length);
  let state = seed >>> 0;
  for (let i = 0; i < length; ++i) {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

function expectedBase64(bytes) {
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString("base64");
}

test("matches the standard encoding at every padding length and around the chunk size", () => {
  const lengths = [0, 1, 2, 3, 4, 5, CHUNK - 1, CHUNK, CHUNK + 1, 2 * CHUNK + 2, 3 * 1024 * 1024 + 1];
  for (const length of lengths) {
    const bytes = noiseBytes(length, length + 1);
    const encoded = arrayBufferToBase64(bytes);
    assert.equal(encoded, expectedBase64(bytes), `length ${length}`);
    assert.equal(encoded.length, 4 * Math.ceil(length / 3), `length ${length}`);
  }
});

test("encodes every byte value alone, in pairs and in sequence", () => {
  for (let value = 0; value < 256; ++value) {
    for (const bytes of [Uint8Array.of(value), Uint8Array.of(value, 255 - value),
                         Uint8Array.of(value, 0, 255 - value)])
      assert.equal(arrayBufferToBase64(bytes), expectedBase64(bytes), `bytes ${bytes}`);
  }
  const sequence = Uint8Array.from({ length: 256 }, (_, i) => i);
  assert.equal(arrayBufferToBase64(sequence), expectedBase64(sequence));
});

test("the text has no line breaks and pads only at the end", () => {
  const encoded = arrayBufferToBase64(noiseBytes(3 * CHUNK + 1));
  assert.match(encoded, /^[A-Za-z0-9+/]*={0,2}$/);
  assert.ok(encoded.endsWith("=="));
});

test("takes an ArrayBuffer, and of a view only the bytes it covers", () => {
  const whole = noiseBytes(CHUNK + 100, 7);
  assert.equal(arrayBufferToBase64(whole.buffer), expectedBase64(whole));

  const part = whole.subarray(33, CHUNK + 50);
  assert.equal(arrayBufferToBase64(part), expectedBase64(part));

  const dataView = new DataView(whole.buffer, 5, 11);
  assert.equal(arrayBufferToBase64(dataView), expectedBase64(whole.subarray(5, 16)));
});
