// SPDX-License-Identifier: MIT
// Pictures made to hurt a decoder: headers that claim far more than their
// files hold, chunks that claim gigabytes, progressive JPEGs of many scans,
// and corrupt data. Each comes with the reason qvkprep gives for it. The
// tests, the benchmarks' hostile set and the fuzz seeds share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvk::hostile {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::string name;    // a file name, with the format's extension
    Bytes bytes;
    std::string reason;  // what the decoders say of it
};

// Every hostile picture, each small (at most about 1 MB).
std::vector<Picture> pictures();

// Valid pictures that claim much from small files, each of which the
// decoders accept: a 64-megapixel PNG, a progressive JPEG, a GIF screen and
// an RLE bitmap as large as a file can claim beyond its data, an animation
// of as many frames as a GIF may have. reason: none.
std::vector<Picture> large_pictures();

// Valid pictures for the fuzzers' seeds and the checks beside the hostile
// ones: a small PNG, a baseline and a progressive JPEG, a GIF, an RLE bitmap.
Bytes small_png(int width, int height);
Bytes small_jpeg(int width, int height, bool progressive);
Bytes small_gif(int width, int height);
Bytes small_rle_bmp(int width, int height);
// A grey PNG, all black: deflate's densest case.
Bytes black_png(int width, int height);
// The same, interlaced: decoded whole.
Bytes black_interlaced_png(int width, int height);
// A GIF of frames frames of one pixel each on a width x height screen.
Bytes gif_frames(int frames, int width, int height);
// A GIF screen of width x height around a frame of one pixel.
Bytes screen_gif(int width, int height);

}  // namespace qvk::hostile
