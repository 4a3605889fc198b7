// SPDX-License-Identifier: MIT
#include <iterator>

#include "qvk/qvk.hpp"

namespace qvk {
namespace {

// The status is stored beside its text only so that the compile-time check can compare it with its
// position; the lookup itself goes by index.
struct StatusText {
    Status status;
    const char* text;
};

// In the order of the values, 0 down to the last: the check below keeps the
// table and the enum in step.
constexpr StatusText status_texts[] = {
    {Status::ok, "success"},
    {Status::bad_argument, "bad argument (a null pointer, or a size or level out of range)"},
    {Status::output_too_small, "output buffer too small"},
    {Status::bad_magic, "not a packed image (no \"QVK\" magic)"},
    {Status::bad_format, "unknown format byte (only format 1 is known)"},
    {Status::truncated, "packed stream ends before its end marker"},
    {Status::trailing_bytes, "bytes after the end marker"},
    {Status::bad_code_pair, "plane bytes hold a code pair that no grey level has"},
    {Status::bad_length, "length is not 2 + bands x band length"},
    {Status::too_short, "too short for a band image (fewer than 2 header bytes)"},
    {Status::odd_band_length, "band length is odd (every column takes 2 bytes)"},
    {Status::bad_band_count, "band count is neither the bands held nor one less"},
    {Status::not_bitmap, "not a bitmap file (it does not begin with \"BM\")"},
    {Status::too_large, "picture size too large (more than 100 x 160 pixels)"},
    {Status::negative_width, "invalid picture size (negative width)"},
    {Status::bad_bit_count, "neither 4 nor 8 bits per pixel"},
    {Status::compressed, "compressed bitmap (unknown format)"},
    {Status::file_too_large, "larger than any valid file of its kind"},
};

constexpr bool texts_follow_the_values()
{
    for (std::size_t i = 0; i < std::size(status_texts); ++i) {
        if (static_cast<int>(status_texts[i].status) != -static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(texts_follow_the_values(), "status_texts lists every Status once, in the order of its values");
static_assert(static_cast<int>(Status::file_too_large) == 1 - static_cast<int>(std::size(status_texts)),
              "status_texts ends with the last Status");

}  // namespace

const char* status_text(Status status)
{
    // The range is tested before the value is negated: any int can arrive
    // through the C interface, and -INT_MIN does not fit an int.
    const int value = static_cast<int>(status);
    const int last = 1 - static_cast<int>(std::size(status_texts));
    if (value > 0 || value < last) return "unknown status";
    return status_texts[static_cast<std::size_t>(-value)].text;
}

}  // namespace qvk
