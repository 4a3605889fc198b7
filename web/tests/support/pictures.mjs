// SPDX-License-Identifier: MIT
// The tests' pictures, opaque RGBA.

// A small scene: a sky from blue to pale, a sun, hills, a red roof. Larger
// than the screen, so that it is resampled; with smooth ramps, so that the
// dither shows; with a few pure colours for the fixed-colour tests.
export function scene(width = 180, height = 240) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const t = y / (height - 1);
      let r = Math.round(40 + 180 * t);
      let g = Math.round(90 + 140 * t);
      let b = Math.round(200 + 40 * t);
      const dx = x - width * 0.7;
      const dy = y - height * 0.25;
      if (dx * dx + dy * dy < (width * 0.12) ** 2) [r, g, b] = [255, 220, 60];
      const hill = height * (0.62 + 0.08 * Math.sin(x / width * 5));
      if (y > hill) {
        const s = (y - hill) / (height - hill);
        [r, g, b] = [Math.round(40 + 60 * s), Math.round(120 - 50 * s), Math.round(40 + 20 * s)];
      }
      if (x > width * 0.15 && x < width * 0.45 && y > height * 0.5 && y < height * 0.58) [r, g, b] = [255, 0, 0];
      const at = (y * width + x) * 4;
      rgba[at] = r;
      rgba[at + 1] = g;
      rgba[at + 2] = b;
      rgba[at + 3] = 255;
    }
  }
  return { width, height, rgba };
}

// Pixel art: the five default greys and 8 red pixels (first at 2,3), 12 x 16.
export function sprite() {
  const width = 12;
  const height = 16;
  const greys = [0, 64, 128, 191, 255];
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const red = y >= 3 && y < 5 && x >= 2 && x < 6;
      const grey = greys[(x + y) % greys.length];
      const at = (y * width + x) * 4;
      rgba.set(red ? [255, 0, 0, 255] : [grey, grey, grey, 255], at);
    }
  }
  return { width, height, rgba };
}

// An anti-aliased drawing, 150 x 120: a disc and a ring on a flat dark
// grey, each edge pixel its shape's colour mixed with the background by the
// share of 4 x 4 samples it covers. Dozens of colours, art by default.
export function antialiased(width = 150, height = 120) {
  const background = [0x1e, 0x1e, 0x1e];
  const shapes = [[0x8a, 0xe2, 0x34], [0xd0, 0xd0, 0xd0]];
  const shapeAt = (x, y) => {
    const disc = Math.hypot(x - width * 0.3, y - height * 0.5);
    if (disc < height * 0.3) return 0;
    const ring = Math.hypot(x - width * 0.75, y - height * 0.5);
    return Math.abs(ring - height * 0.2) < 2 ? 1 : -1;
  };
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const covered = [0, 0];
      for (let sy = 0; sy < 4; ++sy) {
        for (let sx = 0; sx < 4; ++sx) {
          const shape = shapeAt(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          if (shape >= 0) ++covered[shape];
        }
      }
      const shape = covered[0] >= covered[1] ? 0 : 1;
      const share = covered[shape] / 16;
      const mixed = background.map((c, i) => Math.round(c + share * (shapes[shape][i] - c)));
      rgba.set([...mixed, 255], (y * width + x) * 4);
    }
  }
  return { width, height, rgba };
}

// 16-bit ramps whose low bytes vary across the picture, with alpha from
// opaque at the top to half at the bottom: 16-bit RGBA samples.
export function ramps16(width = 150, height = 200) {
  const rgba16 = new Uint16Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = (y * width + x) * 4;
      rgba16[at] = Math.round((x / (width - 1)) * 65535);
      rgba16[at + 1] = Math.round((y / (height - 1)) * 65535);
      rgba16[at + 2] = (x * 997 + y * 313) % 65536;
      rgba16[at + 3] = 65535 - Math.round((y / (height - 1)) * 32767);
    }
  }
  return { width, height, rgba16 };
}

// A 24-bit bottom-up BMP of picture (alpha left out), its rows padded to
// four bytes.
export function encodeBmp({ width, height, rgba }) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const out = Buffer.alloc(54 + stride * height);
  out.write('BM', 0, 'latin1');
  out.writeUInt32LE(out.length, 2);
  out.writeUInt32LE(54, 10);
  out.writeUInt32LE(40, 14);
  out.writeInt32LE(width, 18);
  out.writeInt32LE(height, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(24, 28);
  for (let y = 0; y < height; ++y) {
    const row = 54 + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      const at = (y * width + x) * 4;
      out[row + x * 3] = rgba[at + 2];
      out[row + x * 3 + 1] = rgba[at + 1];
      out[row + x * 3 + 2] = rgba[at];
    }
  }
  return out;
}

// A sprite sheet: columns x rows frames of the sprite, the red block moved
// one pixel right in each, so that every frame differs.
export function sheet(columns = 3, rows = 2) {
  const one = sprite();
  const width = one.width * columns;
  const height = one.height * rows;
  const rgba = new Uint8Array(width * height * 4);
  for (let frame = 0; frame < columns * rows; ++frame) {
    const left = (frame % columns) * one.width;
    const top = Math.floor(frame / columns) * one.height;
    for (let y = 0; y < one.height; ++y) {
      for (let x = 0; x < one.width; ++x) {
        const red = y >= 3 && y < 5 && x >= 2 + frame && x < 6 + frame;
        const grey = [0, 64, 128, 191, 255][(x + y) % 5];
        rgba.set(red ? [255, 0, 0, 255] : [grey, grey, grey, 255], ((top + y) * width + left + x) * 4);
      }
    }
  }
  return { width, height, rgba };
}

// A GIF89a animation of width x height: frames are palette indices (one a
// pixel, each frame the whole screen), palette [r, g, b] entries (at most
// 256), delays in hundredths of a second. Its LZW data holds every index as
// a literal code, with a clear code often enough that the codes keep one
// width: larger than a real encoder's, and read by every decoder.
export function encodeGif(width, height, palette, frames, delays) {
  const bytes = [];
  const u16 = (value) => bytes.push(value & 0xff, value >> 8);
  const tableBits = Math.max(1, Math.ceil(Math.log2(palette.length)));
  bytes.push(...Buffer.from('GIF89a', 'latin1'));
  u16(width);
  u16(height);
  bytes.push(0x80 | (tableBits - 1), 0, 0);  // a global colour table
  for (let i = 0; i < 1 << tableBits; ++i) bytes.push(...(palette[i] || [0, 0, 0]));
  const minCodeSize = 8;
  const clear = 1 << minCodeSize;
  const codeBits = minCodeSize + 1;
  const literalsPerClear = clear - 4;  // below the decoders' first widening of the codes
  frames.forEach((indices, frame) => {
    // Graphic control: left in place (disposal 1), its delay, no transparency.
    bytes.push(0x21, 0xf9, 4, 1 << 2);
    u16(delays[frame]);
    bytes.push(0, 0);
    bytes.push(0x2c);
    u16(0); u16(0); u16(width); u16(height);
    bytes.push(0);
    const data = [];
    let bits = 0;
    let held = 0;
    const put = (code) => {
      held |= code << bits;
      bits += codeBits;
      while (bits >= 8) {
        data.push(held & 0xff);
        held >>= 8;
        bits -= 8;
      }
    };
    indices.forEach((index, i) => {
      if (i % literalsPerClear === 0) put(clear);
      put(index);
    });
    put(clear + 1);
    if (bits > 0) data.push(held & 0xff);
    bytes.push(minCodeSize);
    for (let at = 0; at < data.length; at += 255) {
      const block = data.slice(at, at + 255);
      bytes.push(block.length, ...block);
    }
    bytes.push(0);
  });
  bytes.push(0x3b);
  return Buffer.from(bytes);
}

// Three frames of a 20 x 24 animation: the greys' stripes with a red block
// that moves down, each frame shown for its own time.
export function walkingGif() {
  const width = 20;
  const height = 24;
  const palette = [[0, 0, 0], [64, 64, 64], [128, 128, 128], [191, 191, 191], [255, 255, 255], [255, 0, 0]];
  const red = 5;
  const frames = [0, 1, 2].map((frame) => {
    const indices = new Array(width * height);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const block = x >= 6 && x < 12 && y >= 4 + frame * 5 && y < 10 + frame * 5;
        indices[y * width + x] = block ? red : (x + y) % 5;
      }
    }
    return indices;
  });
  return encodeGif(width, height, palette, frames, [10, 20, 35]);
}

// An 8-bit palette BMP (the bitmaps qvkconv reads) of width x height, a grey
// ramp, bottom-up, with only the first rows stored bytes: the file is cut
// short after rowsStored rows, its header still saying the whole size.
export function cutShortBmp(width = 40, height = 30, rowsStored = 12) {
  const stride = Math.ceil(width / 4) * 4;
  const colours = 256;
  const offset = 14 + 40 + colours * 4;
  const whole = offset + stride * height;
  const out = Buffer.alloc(offset + stride * rowsStored);
  out.write('BM', 0, 'latin1');
  out.writeUInt32LE(whole, 2);
  out.writeUInt32LE(offset, 10);
  out.writeUInt32LE(40, 14);
  out.writeInt32LE(width, 18);
  out.writeInt32LE(height, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(8, 28);
  out.writeUInt32LE(stride * height, 34);
  out.writeUInt32LE(colours, 46);
  for (let i = 0; i < colours; ++i) out.writeUInt32LE(i * 0x010101, 54 + i * 4);
  for (let row = 0; row < rowsStored; ++row) {
    for (let x = 0; x < width; ++x) out[offset + row * stride + x] = Math.round(((x + row) % width) * 255 / (width - 1));
  }
  return out;
}
