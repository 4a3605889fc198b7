// SPDX-License-Identifier: MIT
#include "decode/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "decode/decoders.h"
#include "qvk/qvk.hpp"

namespace qvk::decode {
namespace {

// The information header starts right after these 14 bytes, and read_bmp counts its field offsets
// from the start of the file: the field at 14 is the header's own size.
constexpr std::size_t file_header_size = 14;
constexpr std::size_t core_header_size = 12;    // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr std::size_t info_header_size = 40;    // Windows 3: the masks, if any, follow it
// 40 bytes plus three masks of 4 bytes each; a fourth mask, for alpha, makes 56.
constexpr std::size_t rgb_masks_in_header = 52; // the smallest header that holds the colour masks
constexpr std::size_t alpha_mask_in_header = 56;

constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_rle8 = 1;
constexpr std::uint32_t bi_rle4 = 2;
constexpr std::uint32_t bi_bitfields = 3;
constexpr std::uint32_t bi_alphabitfields = 6;

constexpr std::size_t max_palette_entries = 256;

constexpr std::size_t size_at = 2;         // bfSize: the whole file's length
constexpr std::size_t image_size_at = 34;  // biSizeImage: the pixel data's, an RLE stream's length

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at)
{
    // There is no bounds check here or in le32: the caller must already know that the bytes from
    // at onwards exist.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at)
{
    // le16 returns an unsigned 32-bit value, so shifting the upper half by 16 cannot run into a
    // sign bit. The bytes 28 00 00 00 give 40.
    return le16(b, at) | le16(b, at + 2) << 16;
}

Failure failure(const std::string& reason)
{
    return decode_failure("BMP", reason);
}

Failure damaged(const std::string& reason)
{
    return decode::damaged("BMP", reason);
}

// An RLE stream codes at most 255 pixels in a two-byte run.
constexpr std::uint64_t rle_pixels_per_byte = 128;

// Its pixels are cut short, when reading stops inside a run or a delta.
constexpr const char* rle_cut_short = "RLE data cut short";

// One channel of a BITFIELDS pixel, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // the mask's value shifted down

    // The mask 0x7C00 gives shift 10 and max 31. A mask of 0 returns early with max 0, because its
    // shift would be 32, which is undefined for a 32-bit value.
    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        max = mask >> shift;
    }
    [[nodiscard]] std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (max == 0) return 0;
        // 64 bits are needed because a mask may cover all 32 bits, and the value times 255 would
        // then overflow. Adding max / 2 rounds to nearest: 16 out of 31 gives (4080 + 15) / 31 =
        // 132.
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
};

// What the headers say about the pixels, filled in by read_bmp and then only read by the row and
// RLE readers. Its sizes are 64-bit and signed, so that a height of -2^31 can be negated.
struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // |height|
    bool top_down = false;
    unsigned bit_count = 0;
    std::uint32_t compression = bi_rgb;
    std::size_t pixels_at = 0;
    std::vector<std::array<std::uint8_t, 4>> palette;  // RGBA
    std::array<std::uint32_t, 4> masks{};             // red, green, blue, alpha
};

std::uint8_t* pixel_at(RgbaImage& image, const Layout& layout, std::int64_t x, std::int64_t stored_row)
{
    // Rows are stored from the bottom up unless the height was negative: in a picture 3 rows high,
    // stored row 0 is row 2 of the image. Both readers count in stored rows and leave the turning
    // to this line.
    const std::int64_t row = layout.top_down ? stored_row : layout.height - 1 - stored_row;
    return image.pixels.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.width) +
                                  static_cast<std::size_t>(x)) * 4;
}

const std::array<std::uint8_t, 4>& colour_of(const Layout& layout, unsigned index)
{
    static constexpr std::array<std::uint8_t, 4> black = {0, 0, 0, 255};
    return index < layout.palette.size() ? layout.palette[index] : black;
}

void put_index(RgbaImage& image, const Layout& layout, std::int64_t x, std::int64_t row, unsigned index)
{
    const auto& colour = colour_of(layout, index);
    std::copy(colour.begin(), colour.end(), pixel_at(image, layout, x, row));
}

std::uint64_t row_stride(const Layout& layout)
{
    // Rows are padded to a multiple of 4 bytes. 10 pixels of 24 bits are 240 bits, and (240 + 31)
    // / 32 * 4 gives 32 bytes, of which 30 hold pixels.
    return (static_cast<std::uint64_t>(layout.width) * layout.bit_count + 31) / 32 * 4;
}

// The bytes uncompressed rows take; the last row's padding may be missing.
std::uint64_t rows_size(const Layout& layout)
{
    // Rounded up to whole bytes only: 5 pixels of 24 bits need 15 bytes here, where the stride is
    // 16.
    const std::uint64_t last_row = (static_cast<std::uint64_t>(layout.width) * layout.bit_count + 7) / 8;
    return row_stride(layout) * static_cast<std::uint64_t>(layout.height - 1) + last_row;
}

// Uncompressed rows, every bit count.
void read_rows(std::span<const std::uint8_t> file, const Layout& layout, RgbaImage& image)
{
    const std::uint64_t stride = row_stride(layout);
    const std::span<const std::uint8_t> pixels = file.subspan(layout.pixels_at);
    if (layout.bit_count <= 8) {
        // Palette indices through the core's one reader of such rows.
        const qvk::PixelRows rows{.width = static_cast<std::size_t>(layout.width),
                                  .height = static_cast<std::size_t>(layout.height),
                                  .bits_per_pixel = layout.bit_count,
                                  .top_down = layout.top_down,
                                  .stride = static_cast<std::size_t>(stride)};
        std::vector<std::uint8_t> indices(rows.width);
        std::uint8_t* out = image.pixels.data();
        for (std::size_t y = 0; y < rows.height; ++y) {
            qvk::read_pixel_row(rows, pixels, y, qvk::index_identity, indices.data());
            for (const std::uint8_t index : indices) {
                const auto& colour = colour_of(layout, index);
                out = std::copy(colour.begin(), colour.end(), out);
            }
        }
        return;
    }
    const Channel red(layout.masks[0]);
    const Channel green(layout.masks[1]);
    const Channel blue(layout.masks[2]);
    const Channel alpha(layout.masks[3]);
    for (std::int64_t row = 0; row < layout.height; ++row) {
        const std::uint8_t* in = file.data() + layout.pixels_at + static_cast<std::size_t>(stride) * static_cast<std::size_t>(row);
        const std::span<const std::uint8_t> row_bytes{in, static_cast<std::size_t>(stride)};
        for (std::int64_t x = 0; x < layout.width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            std::uint8_t* out = pixel_at(image, layout, x, row);
            if (layout.bit_count == 24) {
                out[0] = in[ux * 3 + 2];
                out[1] = in[ux * 3 + 1];
                out[2] = in[ux * 3];
                out[3] = 255;
                continue;
            }
            const std::uint32_t value = layout.bit_count == 16 ? le16(row_bytes, ux * 2) : le32(row_bytes, ux * 4);
            out[0] = red(value);
            out[1] = green(value);
            out[2] = blue(value);
            out[3] = alpha.mask == 0 ? 255 : alpha(value);
        }
    }
}

// RLE8 and RLE4: pairs of (count, index) and escapes (0, 0: end of line;
// 0, 1: end of bitmap; 0, 2, dx, dy: delta; 0, n: n absolute indices,
// padded to a 16-bit boundary). claimed_end: where the header says the
// file ends; a stream that stops at the end of a file shorter than that is
// cut short, not merely without its end of bitmap.
std::string read_rle(std::span<const std::uint8_t> file, const Layout& layout, std::uint64_t claimed_end,
                     RgbaImage& image)
{
    for (std::int64_t row = 0; row < layout.height; ++row) {
        for (std::int64_t x = 0; x < layout.width; ++x) put_index(image, layout, x, row, 0);
    }
    const bool four = layout.compression == bi_rle4;
    std::size_t at = layout.pixels_at;
    std::int64_t x = 0;
    std::int64_t row = 0;
    // ImageMagick codes each row's padding as pixels too: those past the end
    // of a row are dropped.
    auto place = [&](unsigned index) -> bool {
        if (row >= layout.height) return false;
        if (x < layout.width) put_index(image, layout, x, row, index);
        ++x;
        return true;
    };
    while (at + 2 <= file.size()) {
        const unsigned count = file[at];
        const unsigned value = file[at + 1];
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i) {
                const unsigned index = four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
                if (!place(index)) return "RLE data below the last row";
            }
            continue;
        }
        if (value == 0) {
            x = 0;
            ++row;
            continue;
        }
        if (value == 1) return {};
        if (value == 2) {
            if (at + 2 > file.size()) return rle_cut_short;
            x += file[at];
            row += file[at + 1];
            at += 2;
            if (x > layout.width || row > layout.height) return "RLE delta past the end of the picture";
            continue;
        }
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        const std::size_t padded = (bytes + 1) / 2 * 2;
        if (at + bytes > file.size()) return rle_cut_short;
        for (unsigned i = 0; i < value; ++i) {
            const std::uint8_t byte = file[at + (four ? i / 2 : i)];
            const unsigned index = four ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte;
            if (!place(index)) return "RLE data below the last row";
        }
        at += std::min(padded, file.size() - at);
    }
    if (at != file.size() || claimed_end > file.size()) return rle_cut_short;  // one byte of a pair, or more
    return {};
}

}  // namespace

Result<Decoded> read_bmp(std::span<const std::uint8_t> file, MemoryBudget& budget, std::size_t max_pixels)
{
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return failure("not a bitmap");
    if (file.size() < file_header_size + 4) return damaged("file cut short in the header");
    const std::size_t info_size = le32(file, 14);
    const bool core = info_size == core_header_size;
    if (!core && info_size < info_header_size) return failure("unsupported header size " + std::to_string(info_size));
    const std::size_t header_end = file_header_size + (core ? core_header_size : info_header_size);
    if (file.size() < header_end) return damaged("file cut short in the header");

    Layout layout;
    std::int64_t height = 0;
    if (core) {
        layout.width = le16(file, 18);
        height = le16(file, 20);
        layout.bit_count = le16(file, 24);
    } else {
        layout.width = static_cast<std::int32_t>(le32(file, 18));
        height = static_cast<std::int32_t>(le32(file, 22));
        layout.bit_count = le16(file, 28);
        layout.compression = le32(file, 30);
    }
    layout.top_down = height < 0;
    layout.height = height < 0 ? -height : height;
    if (!picture_size_allowed(layout.width, layout.height) ||
        static_cast<std::uint64_t>(layout.width * layout.height) > max_pixels) {
        return failure("unsupported size " + std::to_string(layout.width) + " x " + std::to_string(height));
    }

    const unsigned bits = layout.bit_count;
    const std::uint32_t compression = layout.compression;
    const bool palette_bits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    if (!palette_bits && bits != 16 && bits != 24 && bits != 32) {
        return failure("unsupported bit count " + std::to_string(bits));
    }
    const bool compression_fits = (compression == bi_rgb) || (compression == bi_rle8 && bits == 8) ||
                                  (compression == bi_rle4 && bits == 4) ||
                                  ((compression == bi_bitfields || compression == bi_alphabitfields) &&
                                   (bits == 16 || bits == 32));
    if (!compression_fits) {
        if (compression <= bi_bitfields || compression == bi_alphabitfields) {
            return failure("compression " + std::to_string(compression) + " with " + std::to_string(bits) + " bits");
        }
        return failure("unsupported compression " + std::to_string(compression));
    }

    // Masks: after a 40-byte header (3, or 4 with ALPHABITFIELDS), or inside a larger one.
    std::size_t masks_end = header_end;
    if (compression == bi_bitfields || compression == bi_alphabitfields) {
        const std::size_t count = compression == bi_alphabitfields || info_size >= alpha_mask_in_header ? 4 : 3;
        if (file.size() < header_end + 4 * count) return damaged("file cut short in the colour masks");
        for (std::size_t i = 0; i < count; ++i) layout.masks[i] = le32(file, header_end + 4 * i);
        if (info_size < rgb_masks_in_header) masks_end = header_end + 4 * count;
    } else if (bits == 16) {
        layout.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (bits == 32) {
        layout.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};  // the fourth byte is unused under BI_RGB
    }

    const std::size_t palette_at = core ? header_end : std::max(masks_end, file_header_size + info_size);
    const std::uint32_t off_bits = le32(file, 10);
    if (palette_bits) {
        const std::size_t entry_size = core ? 3 : 4;
        std::size_t entries = core ? std::size_t{1} << bits : le32(file, 46);
        if (entries == 0 || entries > (std::size_t{1} << bits)) entries = std::size_t{1} << bits;
        entries = std::min(entries, max_palette_entries);
        // The palette ends where the pixels begin, or at the end of the file.
        std::size_t palette_end = file.size();
        if (off_bits >= palette_at && off_bits < palette_end) palette_end = off_bits;
        if (palette_at < palette_end) entries = std::min(entries, (palette_end - palette_at) / entry_size);
        else entries = 0;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t at = palette_at + entry_size * i;
            layout.palette.push_back({file[at + 2], file[at + 1], file[at], 255});
        }
    }
    // Some writers leave bfOffBits 0: the pixels then follow the palette.
    layout.pixels_at = off_bits != 0 ? off_bits : palette_at + layout.palette.size() * (core ? 3 : 4);
    if (layout.pixels_at >= file.size()) return failure("no pixel data (offset " + std::to_string(off_bits) + ")");

    const bool rle = compression == bi_rle8 || compression == bi_rle4;
    const std::uint64_t available = file.size() - layout.pixels_at;
    if (!rle && available < rows_size(layout)) {
        return damaged("pixel data cut short (" + std::to_string(available) + " of " +
                       std::to_string(rows_size(layout)) + " bytes)");
    }

    const auto pixels = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    if (rle && pixels > std::min(available, max_picture_pixels / rle_pixels_per_byte) * rle_pixels_per_byte + unbacked_pixels) {
        return damaged("RLE data too short for " + std::to_string(layout.width) + " x " + std::to_string(layout.height));
    }

    // Decoded whole: refused where the picture passes what its file may take.
    if (pixels * 4 > input_memory_limit(file.size())) return too_large_to_convert("BMP", file.size());
    Decoded result;
    result.format = "BMP";
    result.reservation = budget.reserve(static_cast<std::size_t>(pixels) * 4);
    result.image.width = static_cast<int>(layout.width);
    result.image.height = static_cast<int>(layout.height);
    result.image.pixels.resize(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height) * 4);
    if (rle) {
        // Both the file size and the pixel data's size count: writers fill in
        // at least one, and a file cut short is shorter than either claims.
        const std::uint64_t claimed_end =
            std::max<std::uint64_t>(le32(file, size_at), layout.pixels_at + std::uint64_t{le32(file, image_size_at)});
        std::string reason = read_rle(file, layout, claimed_end, result.image);
        if (reason == rle_cut_short) return damaged(reason);
        if (!reason.empty()) return failure(reason);
    } else {
        read_rows(file, layout, result.image);
    }
    return result;
}

}  // namespace qvk::decode
