// SPDX-License-Identifier: MIT
// A minimal PNG writer for the tests' own pictures: 8- or 16-bit RGB or
// RGBA, filter 0, one IDAT (node's zlib).
import { deflateSync } from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// rgba: width x height x 4 bytes; alpha kept only when withAlpha.
export function encodePng(width, height, rgba, withAlpha = false) {
  const channels = withAlpha ? 4 : 3;
  const raw = Buffer.alloc((width * channels + 1) * height);
  for (let y = 0; y < height; ++y) {
    const row = y * (width * channels + 1);
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < channels; ++c) raw[row + 1 + x * channels + c] = rgba[(y * width + x) * 4 + c];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = withAlpha ? 6 : 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// rgba16: width x height x 4 samples of 16 bits; alpha kept only when
// withAlpha. The low bytes count: a decoder that keeps only the high ones
// gives other pixels than one that rounds.
export function encodePng16(width, height, rgba16, withAlpha = false) {
  const channels = withAlpha ? 4 : 3;
  const raw = Buffer.alloc((width * channels * 2 + 1) * height);
  for (let y = 0; y < height; ++y) {
    const row = y * (width * channels * 2 + 1);
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < channels; ++c) raw.writeUInt16BE(rgba16[(y * width + x) * 4 + c], row + 1 + (x * channels + c) * 2);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 16;
  header[9] = withAlpha ? 6 : 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
