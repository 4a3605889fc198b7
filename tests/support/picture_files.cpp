// SPDX-License-Identifier: MIT
#include "picture_files.h"

#include <cstdio>  // jpeglib.h needs FILE

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <utility>

namespace qvk::pictures {

// Shifts of 24, 16, 8 and 0 put the highest byte first, the order PNG uses for lengths and CRCs:
// 0x01020304 becomes 01 02 03 04.
void put_be32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Keeps the low 16 bits and drops the rest, so 0x1234 becomes 34 12.
void put_le16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, each half low byte first: 0x01020304 becomes 04 03 02 01.
void put_le32(Bytes& out, std::uint32_t value)
{
    put_le16(out, value & 0xFFFF);
    put_le16(out, value >> 16);
}

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

namespace {

// Reads four bytes from at, which must all lie inside the file. The first three are widened before
// the shift, so a top byte of 0x80 or more does not reach an int's sign bit.
std::uint32_t be32_at(const Bytes& file, std::size_t at)
{
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 | file[at + 3];
}

// zlib's CRC-32 of a chunk's type and data, which follow its length.
std::uint32_t chunk_crc(const Bytes& file, std::size_t chunk_at, std::size_t length)
{
    // chunk_at is where the length field starts, so + 4 skips it, and length + 4 takes in the four
    // type bytes. An IHDR of 13 data bytes is summed over 17.
    return static_cast<std::uint32_t>(crc32(0, file.data() + chunk_at + 4, static_cast<uInt>(length + 4)));
}

}  // namespace

// type must be four characters, as chunk_crc counts on it. The start is noted before anything is
// appended, and the CRC comes last because it is taken from the bytes already in out. Empty data
// gives a chunk of 12 bytes.
void put_png_chunk(Bytes& out, std::string_view type, const Bytes& data)
{
    const std::size_t at = out.size();
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    append(out, type);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, chunk_crc(out, at, data.size()));
}

// Works on its own copy of the file and trusts the length stored in the chunk, so change that
// length before calling this. For a first chunk at 8 with length 13, the CRC is written at 8 + 8 +
// 13 = 29. The chunk and its CRC field must lie within the file.
Bytes with_png_chunk_crc(Bytes file, std::size_t chunk_at)
{
    const std::size_t length = be32_at(file, chunk_at);
    Bytes crc;
    put_be32(crc, chunk_crc(file, chunk_at, length));
    std::copy(crc.begin(), crc.end(), file.begin() + static_cast<std::ptrdiff_t>(chunk_at + 8 + length));
    return file;
}

// PNG -------------------------------------------------------------------------------

int png_channels(int colour_type)
{
    switch (colour_type) {
    case png_grey_alpha: return 2;
    case png_rgb: return 3;
    case png_rgba: return 4;
    // Grey and palette pictures both hold one sample per pixel.
    default: return 1;
    }
}

namespace {

void append_png(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the Bytes that encode_png gave to png_set_write_fn. libpng calls this many
    // times for one file, so each call appends.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

Bytes encode_png(const PngLayout& layout)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png, nullptr);
    // Indices past PLTE are written as given, for the damaged files that tests make.
    png_set_check_for_invalid_index(png, 0);
    // The header fields come before the palette and transparency, which libpng checks against the
    // colour type and depth.
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height), layout.depth,
                 layout.colour_type, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb& c : layout.palette) palette.push_back({c.red, c.green, c.blue});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    std::vector<png_byte> alphas(layout.palette_alpha.begin(), layout.palette_alpha.end());
    // The alphas may be fewer than the palette's entries; the entries left over are opaque.
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    if (layout.transparent_colour) {
        png_color_16 colour{};
        colour.gray = static_cast<png_uint_16>(layout.transparent_grey);
        colour.red = static_cast<png_uint_16>(layout.transparent_red);
        colour.green = static_cast<png_uint_16>(layout.transparent_green);
        colour.blue = static_cast<png_uint_16>(layout.transparent_blue);
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Writes the signature and the chunks set so far, so PLTE and tRNS must be set by now.
    png_write_info(png, info);

    const std::size_t per_row = static_cast<std::size_t>(layout.width * png_channels(layout.colour_type));
    // Rounds up to whole bytes: three samples of 4 bits are 12 bits, and (12 + 7) / 8 = 2. The
    // rows start as zeros because samples under 16 bits are ORed in.
    const std::size_t row_bytes = (per_row * static_cast<std::size_t>(layout.depth) + 7) / 8;
    std::vector<Bytes> rows(static_cast<std::size_t>(layout.height), Bytes(row_bytes, 0));
    std::vector<png_bytep> pointers;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t i = 0; i < per_row; ++i) {
            const unsigned v = layout.samples[y * per_row + i];
            if (layout.depth == 16) {
                // PNG stores 16-bit samples high byte first.
                rows[y][i * 2] = static_cast<std::uint8_t>(v >> 8);
                rows[y][i * 2 + 1] = static_cast<std::uint8_t>(v);
            } else {
                const std::size_t bit = i * static_cast<std::size_t>(layout.depth);
                // The first sample goes into the highest bits. At depth 2, sample 5 starts at bit
                // 10: byte 1, shifted by 8 - 2 - 2 = 4. A value too large for the depth would
                // spill into its neighbour's bits; at depth 8 the shift is 0.
                rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - layout.depth - static_cast<int>(bit % 8)));
            }
        }
        pointers.push_back(rows[y].data());
    }
    // Takes the whole picture at once because libpng makes the Adam7 passes itself when the header
    // asks for interlacing.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// JPEG ------------------------------------------------------------------------------

int jpeg_channels(JpegColours colours)
{
    return colours == JpegColours::grey ? 1 : colours == JpegColours::cmyk ? 4 : 3;
}

Bytes encode_jpeg(const JpegLayout& layout)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which can already report
    // errors. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer, libjpeg allocates and grows its own; buffer and size are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(layout.width);
    cinfo.image_height = static_cast<JDIMENSION>(layout.height);
    cinfo.input_components = jpeg_channels(layout.colours);
    cinfo.in_color_space = layout.colours == JpegColours::grey ? JCS_GRAYSCALE
                           : layout.colours == JpegColours::cmyk ? JCS_CMYK
                                                                 : JCS_RGB;
    // Chooses the file's colour space from in_color_space, so that is set first. It also resets
    // quality, sampling and scans, so those follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, layout.quality, TRUE);
    // Zero keeps libjpeg's default sampling. Otherwise only the first component gets the given
    // factors: 2 and 1 halve the width of the others.
    if (layout.h_sampling != 0) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = c == 0 ? layout.h_sampling : 1;
            cinfo.comp_info[c].v_samp_factor = c == 0 ? layout.v_sampling : 1;
        }
    }
    if (layout.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = layout.arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> script;
    for (const JpegScan& s : layout.scans) {
        // Each scan codes a single component.
        script.push_back({1, {s.component}, s.first_coefficient, s.last_coefficient, s.high_bit, s.low_bit});
    }
    // A script given in the layout replaces the one from jpeg_simple_progression. cinfo keeps only
    // a pointer, so script must live until compression ends.
    if (!script.empty()) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Markers can be written only after the start and before the first row. libjpeg adds the
    // marker code and length itself.
    if (!layout.app1.empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, layout.app1.data(), static_cast<unsigned>(layout.app1.size()));
    }
    const std::size_t stride = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg wants a non-const row but only reads it. jpeg_write_scanlines advances
        // next_scanline, which ends the loop.
        auto* row = const_cast<JSAMPROW>(layout.samples.data() + std::size_t{cinfo.next_scanline} * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(buffer, buffer + size);
    // jpeg_destroy_compress does not free the memory destination's buffer, so it is freed here
    // once copied.
    std::free(buffer);
    return file;
}

Bytes with_segment_after_soi(const Bytes& jpeg, const Bytes& segment)
{
    Bytes file = jpeg;
    // SOI takes the first two bytes. The segment must bring its own marker and length.
    file.insert(file.begin() + 2, segment.begin(), segment.end());
    return file;
}

Bytes exif_orientation_body(int orientation)
{
    // "Exif\0\0", a little-endian TIFF header, one IFD entry: Orientation, SHORT, 1.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0};
    b.push_back(static_cast<std::uint8_t>(orientation));
    // The orientation's high byte, two bytes that fill the four-byte value field, and a zero
    // offset meaning no further IFD.
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0});
    return b;
}

// GIF -------------------------------------------------------------------------------

namespace {

int append_gif(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    // giflib takes any other count than length as a failed write.
    return length;
}

// The rows of a frame in the order the file holds them.
std::vector<int> stored_rows(const GifFrame& frame)
{
    std::vector<int> order;
    if (!frame.interlaced) {
        for (int row = 0; row < frame.height; ++row) order.push_back(row);
        return order;
    }
    // The four passes of GIF interlacing. Ten rows are stored as 0 8, 4, 2 6, 1 3 5 7 9; in a
    // short frame some passes are empty.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int row = start; row < frame.height; row += step) order.push_back(row);
    }
    return order;
}

}  // namespace

GifLayout gif_layout(int screen_width, int screen_height, const std::vector<Rgb>& colours,
                     std::vector<GifFrame> frames)
{
    // GIF colour tables hold a power of two entries, at least two. Five colours give bits = 3 and
    // a table of eight, the last three black.
    int bits = 1;
    while ((std::size_t{1} << bits) < colours.size()) ++bits;
    std::vector<Rgb> padded(std::size_t{1} << bits, Rgb{0, 0, 0});
    std::copy(colours.begin(), colours.end(), padded.begin());
    return {screen_width, screen_height, bits, std::move(padded), std::move(frames)};
}

Bytes encode_gif(const GifLayout& layout)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_gif, &error);
    std::vector<GifColorType> colours;
    for (const Rgb& c : layout.colours) colours.push_back({c.red, c.green, c.blue});
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // The version goes out with the screen descriptor, so it is set before that.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, layout.screen_width, layout.screen_height, layout.colour_resolution, 0, map);
    for (const GifFrame& frame : layout.frames) {
        // A graphics control extension applies to the image after it, so it precedes the image
        // descriptor.
        if (frame.control) {
            GraphicsControlBlock control{};
            control.TransparentColor = frame.transparent;
            control.DisposalMode = frame.disposal;
            control.DelayTime = frame.delay;
            GifByteType extension[4];
            const std::size_t length = EGifGCBToExtension(&control, extension);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        }
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr);
        // giflib only flags the frame as interlaced and writes lines as they come, so the
        // reordering happens here. indices holds the rows from top to bottom, whatever the stored
        // order.
        for (const int row : stored_rows(frame)) {
            std::vector<GifPixelType> line(frame.indices.begin() + row * frame.width,
                                           frame.indices.begin() + (row + 1) * frame.width);
            EGifPutLine(gif, line.data(), frame.width);
        }
    }
    // Writes the trailer and frees gif, so out is complete only now. The map made above is still
    // ours to free.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace qvk::pictures
