// SPDX-License-Identifier: MIT
// A store-only .zip writer for the page's "all files" download: the files are
// a few kilobytes each, so compression would gain little. Every entry is
// dated 1980-01-01 00:00 (the format's first day), so that the same files
// give the same bytes.
'use strict';

const storeZip = (() => {
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });

  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  const versionNeeded = 20;
  const utf8Names = 0x0800;     // general purpose flag bit 11
  const firstDosDate = 0x0021;  // 1980-01-01
  const localHeaderSize = 30;
  const centralHeaderSize = 46;
  const endRecordSize = 22;

  // files: [{ name, bytes: Uint8Array }] to the bytes of a .zip.
  return function storeZip(files) {
    const encoder = new TextEncoder();
    const entries = files.map((file) => ({ name: encoder.encode(file.name), bytes: file.bytes, crc: crc32(file.bytes) }));
    const localSize = entries.reduce((sum, e) => sum + localHeaderSize + e.name.length + e.bytes.length, 0);
    const centralSize = entries.reduce((sum, e) => sum + centralHeaderSize + e.name.length, 0);
    const out = new Uint8Array(localSize + centralSize + endRecordSize);
    const view = new DataView(out.buffer);
    let at = 0;
    const u16 = (value) => { view.setUint16(at, value, true); at += 2; };
    const u32 = (value) => { view.setUint32(at, value, true); at += 4; };
    const common = (e) => {
      u16(versionNeeded); u16(utf8Names); u16(0); u16(0); u16(firstDosDate);
      u32(e.crc); u32(e.bytes.length); u32(e.bytes.length); u16(e.name.length); u16(0);
    };
    for (const e of entries) {
      e.offset = at;
      u32(0x04034b50);
      common(e);
      out.set(e.name, at); at += e.name.length;
      out.set(e.bytes, at); at += e.bytes.length;
    }
    const centralStart = at;
    for (const e of entries) {
      u32(0x02014b50);
      u16(versionNeeded);
      common(e);
      u16(0); u16(0); u16(0); u32(0); u32(e.offset);
      out.set(e.name, at); at += e.name.length;
    }
    const centralLength = at - centralStart;
    u32(0x06054b50);
    u16(0); u16(0); u16(entries.length); u16(entries.length);
    u32(centralLength); u32(centralStart); u16(0);
    return out;
  };
})();
