// SPDX-License-Identifier: MIT
// Writes the pictures the decoders are compared on, with the system's
// encoders: JPEG of every sampling the decoder meets (4:4:4, 4:2:2, 4:2:0,
// progressive, arithmetic, grey, CMYK, EXIF-turned), PNG of every colour type
// and depth (16-bit, interlaced and transparent ones among them), an
// interlaced GIF and a BMP. Each is a smooth picture with an edge and a
// speckle in it, so that the IDCT, upsampling and scaling all show.
//
//   decoder_fixtures FOLDER
#include <cstdio>  // jpeglib.h needs FILE

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int width = 61;  // neither a multiple of 8 nor of 16: edge blocks at every scale
// Both sides are odd, so halved chroma has to round up: at 2x2 sampling 61 x 45 gives chroma
// planes of 31 x 23.
constexpr int height = 45;

// The test picture's channel c (0 red, 1 green, 2 blue, 3 alpha) at x, y, 0..65535.
unsigned sample(int x, int y, int c)
{
    // The sum passes 65535 towards the right and bottom (60 * 1000 + 44 * 400 = 77600 in channel
    // 0), so the ramp wraps to a low value and makes a second sharp step there.
    const unsigned smooth = static_cast<unsigned>((x * 1000 + y * 400 + c * 9000) % 65536);
    const bool edge = x > width / 2 && y > height / 3;
    // At most 12 * 2500 = 30000, so the XOR below stays within 16 bits. At x = 3, y = 0, c = 0 the
    // remainder is 6, and 3000 ^ 15000 gives 12576.
    const unsigned speckle = static_cast<unsigned>((x * 7919 + y * 104729 + c * 31) % 13) * 2500;
    return (edge ? 65535 - smooth : smooth) ^ speckle;
}

// Ends the whole program with status 1 on a failure, so callers have no result to test.
void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and makes the write do nothing, so this
    // one test covers both.
    if (!out) {
        std::cerr << "decoder_fixtures: cannot write " << path << '\n';
        std::exit(1);
    }
}

// One JPEG to write. The name has no extension; main adds it. The space describes the samples
// handed to the encoder, which stores RGB input as YCbCr by default.
struct Jpeg {
    const char* name;
    J_COLOR_SPACE space;
    int h_samp;  // of the first component; the others take 1
    int v_samp;
    bool progressive;
    bool arithmetic;
    int orientation;  // EXIF, 0 for no APP1 segment
};

Bytes exif_app1(int orientation)
{
    // "Exif\0\0", a little-endian TIFF header, one IFD entry: Orientation, SHORT, 1.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0};
    // The value field is four bytes wide and little-endian: the orientation fills the first byte,
    // three of the zeros below complete the field, and the last four say that no further IFD
    // follows.
    b.push_back(static_cast<std::uint8_t>(orientation));
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0});
    return b;
}

Bytes encode_jpeg(const Jpeg& j)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The standard handler prints the message and exits the process on a fatal error, which is why
    // the calls below are not checked.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes the library allocate the buffer and grow it as needed.
    // Ownership passes to this function, which frees it with std::free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = j.space == JCS_GRAYSCALE ? 1 : j.space == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = j.space;
    // Needs the input colour space and component count set first. It fills in num_components and
    // resets sampling and coding choices, so the settings below must come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        // Factors are relative to the largest one: 2x1 on the first component halves the others
        // horizontally (4:2:2), and 2x2 halves them both ways (4:2:0).
        cinfo.comp_info[c].h_samp_factor = c == 0 ? j.h_samp : 1;
        cinfo.comp_info[c].v_samp_factor = c == 0 ? j.v_samp : 1;
    }
    if (j.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = j.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // A marker can only be written after jpeg_start_compress and before the first scanline. The
    // tag alone changes: the pixels are stored unturned, and turning them is left to the reader.
    if (j.orientation != 0) {
        const Bytes app1 = exif_app1(j.orientation);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    Bytes row(static_cast<std::size_t>(width * cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < cinfo.input_components; ++c) {
                row[static_cast<std::size_t>(x * cinfo.input_components + c)] = static_cast<std::uint8_t>(sample(x, y, c) >> 8);
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    // Flushes the last data and sets buffer and size to their final values, so the copy into file
    // has to wait until after this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// libpng calls this repeatedly with successive pieces of the file; the io pointer is the Bytes
// that encode_png registered.
void append_png(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

struct Png {
    int colour_type;
    int depth;
    bool interlaced;
    bool transparency;  // tRNS: palette alphas or a transparent colour
};

// The name is built from all four fields, so two table entries differing in any of them get
// separate files, while a repeated entry would overwrite the first one's file.
std::string png_name(const Png& p)
{
    const char* type = p.colour_type == PNG_COLOR_TYPE_GRAY         ? "grey"
                       : p.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? "grey-alpha"
                       : p.colour_type == PNG_COLOR_TYPE_RGB        ? "rgb"
                       : p.colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? "rgba"
                                                                    : "palette";
    return std::string("png-") + type + std::to_string(p.depth) + (p.interlaced ? "-interlaced" : "") +
           (p.transparency ? "-trns" : "");
}

Bytes encode_png(const Png& p)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png, nullptr);
    png_set_IHDR(png, info, width, height, p.depth, p.colour_type, p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const int channels = p.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : p.colour_type == PNG_COLOR_TYPE_RGB      ? 3
                         : p.colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                     : 1;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (p.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // There are 2^depth entries, so each index that a pixel of this depth can hold has a
        // colour. The casts wrap modulo 256: entry 10 is (114, 145, 50) with alpha 202.
        for (int i = 0; i < 1 << p.depth; ++i) {
            palette.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11), static_cast<png_byte>(i * 5)});
            alphas.push_back(static_cast<png_byte>(i * 97));
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        // Gives alphas to just over half the palette, 9 of 16 entries at depth 4; PNG treats the
        // entries beyond the list as opaque.
        if (p.transparency) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size() / 2 + 1), nullptr);
    } else if (p.transparency) {
        png_color_16 colour{};
        const unsigned shift = 16 - static_cast<unsigned>(p.depth);
        // The transparent colour is that of the pixel at (3, 0), reduced with the same shift as
        // the pixels, so at least that pixel matches exactly. At depth 8 the grey is 12576 >> 8 =
        // 49.
        colour.gray = static_cast<png_uint_16>(sample(3, 0, 0) >> shift);
        colour.red = static_cast<png_uint_16>(sample(3, 0, 0) >> shift);
        colour.green = static_cast<png_uint_16>(sample(3, 0, 1) >> shift);
        colour.blue = static_cast<png_uint_16>(sample(3, 0, 2) >> shift);
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // Rows are packed and rounded up to whole bytes: 61 one-bit pixels take 8 bytes, 61 four-bit
    // pixels take 31.
    const std::size_t row_bytes = (static_cast<std::size_t>(width * channels * p.depth) + 7) / 8;
    // Zeroed because samples below 16 bits are ORed in. All rows are kept, since interlacing
    // visits the picture several times.
    std::vector<Bytes> rows(height, Bytes(row_bytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Grey with alpha: the second channel is alpha.
                const int channel = channels == 2 && c == 1 ? 3 : c;
                const unsigned v = sample(x, y, channel) >> (16 - p.depth);
                const std::size_t at = static_cast<std::size_t>(x * channels + c);
                if (p.depth == 16) {
                    // PNG stores 16-bit samples high byte first.
                    rows[y][at * 2] = static_cast<std::uint8_t>(v >> 8);
                    rows[y][at * 2 + 1] = static_cast<std::uint8_t>(v);
                } else {
                    const std::size_t bit = at * static_cast<std::size_t>(p.depth);
                    // The leftmost pixel takes the highest bits. At depth 2, pixel 5 of a
                    // one-channel row starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. At
                    // depth 8 the shift is 0.
                    rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - p.depth - static_cast<int>(bit % 8)));
                }
            }
        }
        pointers.push_back(rows[y].data());
    }
    // Runs the Adam7 passes itself when the header asks for them, so the rows are passed in plain
    // top-to-bottom order either way.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Returns the full length because giflib takes a smaller count as a failed write.
int append_gif(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

Bytes encode_gif()
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_gif, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 3)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // Must precede the screen descriptor, since that call writes the version signature at the
    // start of the file.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    // The interlace flag is only recorded here; giflib writes lines in the order they arrive, so
    // the loop below has to order them. The null map makes the image use the global one.
    EGifPutImageDesc(gif, 0, 0, width, height, true, nullptr);
    std::vector<GifPixelType> line(width);
    // Interlaced: the rows go in the order of the four passes.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        // The passes cover 6, 6, 11 and 22 rows, 45 in all, so each row is sent exactly once.
        for (int y = start; y < height; y += step) {
            for (int x = 0; x < width; ++x) line[x] = static_cast<GifPixelType>(sample(x, y, 0) >> 8);
            EGifPutLine(gif, line.data(), width);
        }
    }
    // Writes the trailer and releases gif, so out is complete only after this. The map made above
    // is still this function's to free.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Shifting puts the lowest byte first whatever the host's byte order: 54 becomes 54, 0, 0, 0.
void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 24-bit bottom-up BMP with BITMAPINFOHEADER.
Bytes encode_bmp()
{
    // BMP rows are padded to a multiple of 4 bytes: 183 bytes of pixels become 184.
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    Bytes b = {'B', 'M'};
    put32(b, 54 + stride * height);
    put32(b, 0);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    put32(b, 54);
    put32(b, 40);
    put32(b, width);
    put32(b, height);
    // Two 16-bit fields: one plane, 24 bits a pixel.
    b.insert(b.end(), {1, 0, 24, 0});
    // Zero compression means plain RGB; the image size, resolutions and colour counts may be zero
    // for such a picture. These 24 bytes complete the 40-byte header.
    for (int i = 0; i < 6; ++i) put32(b, 0);
    // A positive height in the header means the bottom row is stored first; within a pixel the
    // order is blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 2; c >= 0; --c) b.push_back(static_cast<std::uint8_t>(sample(x, y, c) >> 8));
        }
        b.resize(b.size() + stride - width * 3, 0);
    }
    return b;
}

}  // namespace

// Returns 2 for wrong usage, while a file that cannot be written ends the run with 1 through
// write_file. The folder must already exist, as nothing here creates it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: decoder_fixtures FOLDER\n";
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const Jpeg jpegs[] = {
        {"jpeg-444", JCS_RGB, 1, 1, false, false, 0},
        {"jpeg-422", JCS_RGB, 2, 1, false, false, 0},
        {"jpeg-420", JCS_RGB, 2, 2, false, false, 0},
        {"jpeg-440", JCS_RGB, 1, 2, false, false, 0},
        {"jpeg-420-progressive", JCS_RGB, 2, 2, true, false, 0},
        {"jpeg-444-progressive", JCS_RGB, 1, 1, true, false, 0},
        {"jpeg-420-arithmetic", JCS_RGB, 2, 2, false, true, 0},
        {"jpeg-grey", JCS_GRAYSCALE, 1, 1, false, false, 0},
        {"jpeg-grey-progressive", JCS_GRAYSCALE, 1, 1, true, false, 0},
        {"jpeg-cmyk", JCS_CMYK, 1, 1, false, false, 0},
        {"jpeg-420-exif6", JCS_RGB, 2, 2, false, false, 6},
        {"jpeg-420-exif3", JCS_RGB, 2, 2, true, false, 3},
    };
    for (const Jpeg& j : jpegs) write_file(folder + j.name + ".jpg", encode_jpeg(j));
    const Png pngs[] = {
        {PNG_COLOR_TYPE_GRAY, 1, false, false},      {PNG_COLOR_TYPE_GRAY, 2, false, false},
        {PNG_COLOR_TYPE_GRAY, 4, false, false},      {PNG_COLOR_TYPE_GRAY, 8, false, false},
        {PNG_COLOR_TYPE_GRAY, 16, false, false},     {PNG_COLOR_TYPE_GRAY, 16, false, true},
        {PNG_COLOR_TYPE_GRAY, 8, false, true},       {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false}, {PNG_COLOR_TYPE_RGB, 8, false, false},
        {PNG_COLOR_TYPE_RGB, 8, false, true},        {PNG_COLOR_TYPE_RGB, 16, false, false},
        {PNG_COLOR_TYPE_RGB, 16, true, false},       {PNG_COLOR_TYPE_RGB, 16, false, true},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false}, {PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {PNG_COLOR_TYPE_PALETTE, 2, false, false},   {PNG_COLOR_TYPE_PALETTE, 4, false, true},
        {PNG_COLOR_TYPE_PALETTE, 8, false, false},   {PNG_COLOR_TYPE_PALETTE, 8, true, true},
    };
    for (const Png& p : pngs) write_file(folder + png_name(p) + ".png", encode_png(p));
    write_file(folder + "gif-interlaced.gif", encode_gif());
    write_file(folder + "bmp-24.bmp", encode_bmp());
    return 0;
}
