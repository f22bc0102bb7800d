// Encoding of dropped files for the editor. The web view hands a dropped file to the page as
// bytes, but a native function takes only text, so the page sends the file as base64 and the
// plug-in decodes it with the framework's standard decoder.
//
// Runs in any browser engine (WebKitGTK, Chromium): it uses only `btoa` and typed arrays.

// `String.fromCharCode` takes one argument per byte, and engines cap how many arguments a call
// may pass; 32768 stays well below every engine's cap while keeping the number of calls low.
const CHUNK_BYTES = 32768;

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) of `bytes`: an ArrayBuffer or
// any typed-array view (only the bytes the view covers are encoded). The bytes become a byte
// string chunk by chunk, and the whole string is encoded at once, so no padding can appear in
// the middle of the text.
export function arrayBufferToBase64(bytes) {
  const view = ArrayBuffer.isView(bytes)
    ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new Uint8Array(bytes);
  let byteString = "";
  for (let start = 0; start < view.length; start += CHUNK_BYTES)
    byteString += String.fromCharCode.apply(null, view.subarray(start, start + CHUNK_BYTES));
  return btoa(byteString);
}
