#include "bitmap/convert.h"

#include <algorithm>

#include "bitmap/bitmap_header.h"
#include "pack/packed_format.h"
#include "pack/packer.h"

namespace qvk {
namespace {

constexpr std::size_t palette_entry_size = 4;  // blue, green, red, reserved

// Everything the pixel rows of an accepted picture can span: 160 rows of at
// most 100 bytes each (the stride of a 100-pixel row at 8 bits).
constexpr std::size_t max_pixel_area = static_cast<std::size_t>(max_height) * max_width;

struct Picture {
    std::int64_t width;   // 0 to 100
    std::int64_t height;  // 0 to 160, rows
    bool top_down;        // rows stored top row first
    bool four_bit;
    std::uint64_t off_bits;
    std::int64_t stride;
};

Picture picture_of(const RunState& state)
{
    const BitmapFields f = bitmap_fields(state);
    const std::int64_t height = f.height;
    return Picture{
        .width = f.width,
        .height = height < 0 ? -height : height,
        .top_down = height < 0,
        .four_bit = state.palette_size == palette_size_4bit,
        .off_bits = f.off_bits,
        .stride = state.row_stride,
    };
}

// Seeks to offset and reads up to size bytes; returns how many arrived.
// Bytes that the file does not hold are simply not counted.
std::size_t read_at(ByteStream& in, std::uint64_t offset, std::uint8_t* buffer, std::size_t size)
{
    if (size == 0 || !in.seek(offset)) return 0;
    return in.read_block(buffer, size);
}

}  // namespace

std::uint64_t palette_offset(std::uint32_t info_size)
{
    return info_size >= core_info_size ? 14 + static_cast<std::uint64_t>(info_size) : bitmap_header_size;
}

LevelTable read_level_table(RunState& state)
{
    std::array<std::uint8_t, palette_size_8bit * palette_entry_size> palette{};
    const std::size_t wanted = static_cast<std::size_t>(state.palette_size) * palette_entry_size;
    const std::size_t got = read_at(state.in, palette_offset(bitmap_fields(state).info_size), palette.data(), wanted);

    auto component = [&](std::size_t at) { return at < got ? int{palette[at]} : end_value; };
    LevelTable levels{};
    for (std::size_t i = 0; i < state.palette_size; ++i) {
        const std::size_t at = i * palette_entry_size;
        levels[i] = static_cast<std::uint8_t>(grey_level(component(at), component(at + 1), component(at + 2)));
    }
    return levels;
}

std::size_t build_band_image(RunState& state, const LevelTable& levels, BandImageBuffer& image)
{
    const Picture pic = picture_of(state);

    // The stored rows lie stride bytes apart from off_bits on; one block read
    // takes all of them, up to the last byte the last row needs.
    std::array<std::uint8_t, max_pixel_area> pixels;
    std::size_t available = 0;
    if (pic.height > 0 && pic.width > 0) {
        const std::int64_t row_bytes = pic.four_bit ? (pic.width + 1) / 2 : pic.width;
        const auto span = static_cast<std::size_t>(pic.stride * (pic.height - 1) + row_bytes);
        available = read_at(state.in, pic.off_bits, pixels.data(), span);
    }

    // Each palette entry's code pair as one value, the first plane code in
    // the high byte: four of them shifted in, top row first, give both plane
    // bytes of a column at once. Looked up once per entry, not per pixel.
    std::array<std::uint16_t, palette_size_8bit> pair_of{};
    for (std::size_t i = 0; i < pair_of.size(); ++i) {
        pair_of[i] = static_cast<std::uint16_t>(code_pairs[levels[i]].first << 8 | code_pairs[levels[i]].second);
    }
    const auto width = static_cast<std::size_t>(pic.width);

    // The pairs of one band's four rows; rows below the bottom of the
    // picture take the pair 0/0.
    std::array<std::array<std::uint16_t, static_cast<std::size_t>(max_width)>, band_rows> rows;
    auto fill_row = [&](std::int64_t row, std::uint16_t* out) {
        if (row >= pic.height) {
            std::fill_n(out, width, std::uint16_t{0});
            return;
        }
        const std::int64_t stored_row = pic.top_down ? row : pic.height - 1 - row;
        const auto start = static_cast<std::size_t>(stored_row * pic.stride);
        const std::uint8_t* bytes = pixels.data() + start;
        const std::size_t held = start < available ? available - start : 0;
        std::size_t x = 0;
        if (pic.four_bit) {
            // Two pixels a byte, the left one in the high half.
            for (; x + 1 < width && x / 2 < held; x += 2) {
                out[x] = pair_of[bytes[x / 2] >> 4];
                out[x + 1] = pair_of[bytes[x / 2] & 0x0F];
            }
            if (x < width && x / 2 < held) {
                out[x] = pair_of[bytes[x / 2] >> 4];
                ++x;
            }
        } else {
            for (; x < width && x < held; ++x) out[x] = pair_of[bytes[x]];
        }
        // A pixel whose byte the file does not hold takes palette entry 0.
        std::fill(out + x, out + width, pair_of[0]);
    };

    std::size_t length = 0;
    image[length++] = static_cast<std::uint8_t>(pic.height / band_rows);
    image[length++] = static_cast<std::uint8_t>(2 * pic.width);
    for (std::int64_t y = 0; y < pic.height; y += band_rows) {
        for (std::size_t k = 0; k < band_rows; ++k) fill_row(y + static_cast<std::int64_t>(k), rows[k].data());
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned planes = rows[0][x] << 6 | rows[1][x] << 4 | rows[2][x] << 2 | rows[3][x];
            image[length++] = static_cast<std::uint8_t>(planes >> 8);
            image[length++] = static_cast<std::uint8_t>(planes);
        }
    }
    return length;
}

ConversionStatus convert_bitmap(RunState& state)
{
    if (!state.work.open(state.work_name.c_str(), "wb", state.open_work_file)) {
        return ConversionStatus::work_not_created;
    }

    const LevelTable levels = read_level_table(state);
    BandImageBuffer image;
    const std::size_t length = build_band_image(state, levels, image);

    state.work.write_block(image.data(), band_image_header_size);
    std::fprintf(state.console_out, "Converting.... ");
    state.work.write_block(image.data() + band_image_header_size, length - band_image_header_size);
    // The out-file stays empty when the band image did not reach the disk.
    if (!state.work.close()) return ConversionStatus::work_write_error;

    write_packed_header(state);
    if (!state.work.open(state.work_name.c_str(), "rb", state.open_work_file)) {
        return ConversionStatus::work_not_reopened;
    }
    std::fprintf(state.console_out, "Completed.\nCompressing... ");
    pack_band_image(state);
    if (!state.out.flush()) return ConversionStatus::out_write_error;
    return ConversionStatus::success;
}

}  // namespace qvk
