// SPDX-License-Identifier: MIT
// Random RGBA pictures and options through qvkprep's pipeline: it must not
// crash, must give the target size and levels 0 to 4, the same result twice,
// and the same from its two halves as from the whole (but for drawn art made
// smaller, whose levels the whole decides on the drawing as it is).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "pipeline_layout.h"
#include "prep/resample.h"
#include "prep/rotate.h"
#include "qvk/prep.hpp"

using qvk::fuzz::check;
using namespace qvk::prep;
namespace layout = qvk::fuzz::pipeline;

namespace {

// Serves both the repeat check and the check of the two halves. A field of Result takes part in
// them only once it is listed here.
bool same(const Result& a, const Result& b)
{
    return a.status == b.status && a.image.width == b.image.width && a.image.height == b.image.height &&
           a.image.levels == b.image.levels && a.dither_used == b.dither_used && a.unmapped.rgb == b.unmapped.rgb &&
           a.unmapped.count == b.unmapped.count && a.unmapped.x == b.unmapped.x && a.unmapped.y == b.unmapped.y;
}

}  // namespace

// The input is a header with the two sides, the flags and the options, then up to max_fixed
// records of four bytes for fixed colours. What is left becomes pixels. With raw_options set, the
// option bytes go in nearly as they are, so that prepare has to refuse bad values itself;
// otherwise they are folded into range and must be accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The header bytes are read below, up to data[17], with no further test of size, so
    // header_size has to stay at 18 or more.
    if (size < layout::header_size) return 0;
    // Two bytes, low one first, folded to 1..max_side: bytes 0 and 0 give a side of 1, so a side
    // is never zero.
    const auto side = [&](std::size_t at) { return 1 + ((data[at] | (data[at + 1] << 8)) % layout::max_side); };
    const std::uint8_t flags = data[4];
    const bool raw = (flags & layout::raw_options) != 0;

    Options options;
    if (flags & layout::explicit_size) {
        options.width = raw ? static_cast<std::int8_t>(data[5]) : 1 + data[5] % screen_width;
        options.height = raw ? static_cast<std::int8_t>(data[6]) : 1 + data[6] % screen_height;
    }
    // In range, the low half of the byte picks the fit and the high half is kept for the kind
    // below: 0x25 gives fit 5 % 3 = 2 and kind 2 % 3 = 2. Byte 8 is shared in the same way by the
    // kernel and the level rule.
    options.fit = static_cast<Fit>(raw ? data[7] : data[7] % 16 % 3);
    options.kernel = static_cast<Kernel>(raw ? data[8] : data[8] % 16 % 5);
    options.dither = static_cast<Dither>(raw ? data[9] : data[9] % 10);
    options.rotate = 90 * (raw ? static_cast<std::int8_t>(data[10]) : data[10] % 4);
    // The remainder by 0x80 drops the top bit, which is the invert switch below: 0x83 gives
    // background 3 and, with drawn_and_toned set, invert as well.
    options.background = raw ? static_cast<std::int8_t>(data[11]) : data[11] % 0x80 % level_count;
    options.strict = (flags & layout::strict) != 0;
    options.classic = (flags & layout::classic) != 0;
    if (flags & layout::own_greys) {
        // Bytes 12 to 16 also feed the dither strength and the tone below, so with both flags set
        // one byte drives two options.
        std::copy(data + 12, data + 17, options.greys.begin());
        if (!raw) {
            // Made strictly increasing; the default when that cannot fit in 0..255.
            std::array<int, level_count> greys{};
            // Worked out in int, because the step below can pass 255, which a byte would wrap to a
            // small value.
            std::copy(options.greys.begin(), options.greys.end(), greys.begin());
            std::sort(greys.begin(), greys.end());
            // Lifts each grey to at least one above the grey before it: 3, 3, 3, 9, 9 becomes 3,
            // 4, 5, 9, 10. The last is then the largest, so testing it alone tells whether all of
            // them fit a byte.
            for (std::size_t k = 1; k < greys.size(); ++k) greys[k] = std::max(greys[k], greys[k - 1] + 1);
            if (greys.back() > 255) options.greys = default_greys;
            else std::copy(greys.begin(), greys.end(), options.greys.begin());
        }
    }
    if (flags & layout::drawn_and_toned) {
        options.kind = static_cast<Kind>(raw ? data[7] >> 4 : (data[7] >> 4) % 3);
        options.levels = static_cast<LevelRule>(raw ? data[8] >> 4 : (data[8] >> 4) % 3);
        options.dither_strength = raw ? static_cast<std::int8_t>(data[12]) : data[12] % 101;
        options.tone.brightness = raw ? static_cast<std::int8_t>(data[13]) : data[13] % 201 - 100;
        options.tone.contrast = raw ? static_cast<std::int8_t>(data[14]) : data[14] % 201 - 100;
        // In range, 64 even steps run from min_gamma at 0 to max_gamma at 63. Raw values run from
        // 0 to 255 / 32, just under 8.
        options.tone.gamma = raw ? data[15] / 32.0 : min_gamma + (data[15] % 64) * ((max_gamma - min_gamma) / 63);
        options.tone.sharpen = raw ? data[16] * 2 : data[16] % 301;
        options.tone.auto_level = (data[10] & 0x80) != 0;
        options.tone.invert = (data[11] & 0x80) != 0;
    }
    std::size_t at = layout::header_size;
    const int fixed = data[17] % (layout::max_fixed + 1);
    for (int i = 0; i < fixed && at + 4 <= size; ++i, at += 4) {
        const std::uint32_t rgb = (std::uint32_t{data[at]} << 16) | (std::uint32_t{data[at + 1]} << 8) | data[at + 2];
        // In range, a colour is listed once: two levels for one colour are refused.
        const bool listed = std::any_of(options.map.begin(), options.map.end(), [rgb](const FixedColour& f) { return f.rgb == rgb; });
        // The loop's own step still runs after this, so a repeated colour uses up its four bytes
        // and counts towards fixed.
        if (!raw && listed) continue;
        options.map.push_back({rgb, static_cast<std::uint8_t>(raw ? data[at + 3] : data[at + 3] % level_count)});
    }

    RgbaImage input;
    input.width = side(0);
    input.height = side(2);
    input.pixels.resize(static_cast<std::size_t>(input.width) * static_cast<std::size_t>(input.height) * 4);
    // The bytes left over are repeated until the picture is full. With none left the pixels stay
    // zero, and the test also keeps the remainder below from dividing by zero.
    if (at < size) {
        for (std::size_t i = 0; i < input.pixels.size(); ++i) input.pixels[i] = data[at + i % (size - at)];
    }

    const Result result = prepare(input, options);
    check(result.status != Status::empty_picture, "a picture of at least 1 x 1 is not empty");
    if (!raw) check(result.status != Status::bad_options, "options made in range are accepted");
    if (result.status == Status::ok) {
        const Size target = target_size(input.width, input.height, options);
        // Padded below to whole bands of rows, but for classic.
        const int stored = options.classic ? target.height : padded_height(target.height);
        // The stored height may include padding rows, while picture_height keeps the height
        // without them.
        check(result.image.width == target.width && result.image.height == stored && result.picture_height == target.height,
              "the output has the target size");
        check(result.image.levels.size() == static_cast<std::size_t>(target.width) * static_cast<std::size_t>(stored),
              "one level per pixel");
        check(std::all_of(result.image.levels.begin(), result.image.levels.end(), [](std::uint8_t l) { return l < level_count; }),
              "levels are 0 to 4");
        check(result.image.width <= screen_width && result.image.height <= screen_height, "the output fits the screen");
    }
    if (result.status == Status::unmapped_colour) {
        const Size target = target_size(input.width, input.height, options);
        check(options.strict, "only strict mode refuses colours");
        // The place is held against the target's sides, not the input's, as colours are looked up
        // after resampling.
        check(result.unmapped.count >= 1 && result.unmapped.x >= 0 && result.unmapped.x < target.width &&
                  result.unmapped.y >= 0 && result.unmapped.y < target.height,
              "a refused colour occurs in the picture");
    }
    check(same(result, prepare(input, options)), "the same input gives the same result");
    // Raw options may be refused, and the size, placement and halves below are worked out only
    // from options that prepare took.
    if (result.status != Status::bad_options) {
        // The kind is the input's: a caller of the halves passes it on.
        Options decided = options;
        decided.kind = picture_kind(input, options);
        // The placement is worked out from the sides after the turn, which a quarter turn swaps.
        const Size turned = detail::rotated_size(input.width, input.height, options.rotate);
        const bool shrunk_art = decided.kind == Kind::art && !options.classic &&
                                detail::kernel_for(decided.kind, options, detail::place(turned.width, turned.height, options)).light ==
                                    detail::Light::display;
        if (!shrunk_art) check(same(result, reduce(resample(input, options), decided)), "the two halves give what the whole does");
    }
    return 0;
}
