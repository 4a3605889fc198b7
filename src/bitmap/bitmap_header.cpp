#include "bitmap/bitmap_header.h"

namespace qvk {
namespace {

std::uint16_t le16(const RunState& state, std::size_t offset)
{
    return static_cast<std::uint16_t>(state.header[offset] | (state.header[offset + 1] << 8));
}

std::uint32_t le32(const RunState& state, std::size_t offset)
{
    return static_cast<std::uint32_t>(state.header[offset]) |
           (static_cast<std::uint32_t>(state.header[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(state.header[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(state.header[offset + 3]) << 24);
}

}  // namespace

BitmapFields bitmap_fields(const RunState& state)
{
    return BitmapFields{
        .type = le16(state, 0),
        .off_bits = le32(state, 10),
        .info_size = le32(state, 14),
        .width = static_cast<std::int32_t>(le32(state, 18)),
        .height = static_cast<std::int32_t>(le32(state, 22)),
        .bit_count = le16(state, 28),
        .compression = le32(state, 30),
    };
}

std::uint16_t row_stride_for(std::int32_t width, std::uint16_t bit_count)
{
    // Only called with widths the size tests let through (0 to 100), so the
    // 32-bit arithmetic cannot overflow.
    const std::int32_t stride = bit_count == 4 ? (width % 8 == 0 ? width / 2 : (width / 8 + 1) * 4)
                                               : (width % 4 == 0 ? width : (width / 4 + 1) * 4);
    return static_cast<std::uint16_t>(stride);
}

HeaderStatus check_bitmap_header(RunState& state)
{
    // A short file fills the record from its start; the rest stays zero and
    // the tests run on what arrived.
    state.header.fill(0);
    state.in.read_block(state.header.data(), state.header.size());

    const BitmapFields f = bitmap_fields(state);
    if (f.type != bmp_magic) return HeaderStatus::not_bitmap;
    if (f.width > max_width) return HeaderStatus::too_large;
    // A negative height is a picture stored top row first, |height| rows.
    if (f.height > max_height || f.height < -max_height) return HeaderStatus::too_large;
    if (f.width < 0) return HeaderStatus::negative_width;
    if (f.bit_count != 4 && f.bit_count != 8) return HeaderStatus::bad_bit_count;

    state.palette_size = f.bit_count == 4 ? palette_size_4bit : palette_size_8bit;
    state.row_stride = row_stride_for(f.width, f.bit_count);

    if (f.compression != 0) return HeaderStatus::compressed;
    return HeaderStatus::accepted;
}

}  // namespace qvk
