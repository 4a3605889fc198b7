// Stand-in for the real core: crude but deterministic, so that the page, its
// bindings and its browser tests can be built and run before the real
// pipeline and format core are merged. Not part of the product.
#include <algorithm>
#include <cstdio>
#include <string>

#include "qvk/prep.hpp"
#include "qvk/qvk.h"

namespace qvk::prep {

// Turns RGBA pixels into levels 0 to 4 and those into bytes, with results that depend on the
// arguments alone. prepare chains resample, which copies one source pixel to each output pixel,
// and reduce, which chooses the levels or reports a status; the encoders work from the resulting
// levels. For a packed file, the caller sizes a buffer with qvk_band_image_size, fills it with
// qvk_encode_band_image, then does the same with qvk_packed_bound and qvk_pack. Nothing is kept
// between calls, so one resampled picture can be reduced again under other options.
const char* status_text(Status status)
{
    // Without a default case the compiler can warn about a Status that is not handled; the return
    // below serves values outside the enumeration.
    switch (status) {
    case Status::ok: return "ok";
    case Status::bad_options: return "an option is out of range";
    case Status::empty_picture: return "the picture is empty";
    case Status::unmapped_colour: return "a colour is not mapped";
    }
    return "unknown status";
}

// An explicit size applies only when both sides are positive. Otherwise a picture that fits the
// screen keeps its size, and a larger one shrinks with its proportions kept.
Size target_size(int width, int height, const Options& options)
{
    // The swap comes first so that the screen limits are tested against the turned picture.
    if (options.rotate == 90 || options.rotate == 270) std::swap(width, height);
    if (options.width > 0 && options.height > 0) return {options.width, options.height};
    if (width <= screen_width && height <= screen_height) return {width, height};
    // Comparing cross products finds the tighter side without fractions: sw < sh means the picture
    // is wider in proportion than the screen, so its width sets the scale. The max below keeps a
    // very thin picture at least one pixel thick.
    const long long sw = static_cast<long long>(screen_width) * height;
    const long long sh = static_cast<long long>(screen_height) * width;
    if (sw < sh) return {screen_width, std::max(1, static_cast<int>(static_cast<long long>(height) * screen_width / width))};
    return {std::max(1, static_cast<int>(static_cast<long long>(width) * screen_height / height)), screen_height};
}

// Walks the output and looks up a source pixel for each place, so no output pixel is missed.
// Neither fit nor kernel is read: the picture is stretched to the target size.
RgbaImage resample(const RgbaImage& input, const Options& options)
{
    const Size size = target_size(input.width, input.height, options);
    RgbaImage out{size.width, size.height, std::vector<std::uint8_t>(std::size_t(size.width) * size.height * 4)};
    // With an explicit target size, an empty source gives a fully transparent picture, which
    // reduce then fills with the background level.
    if (input.width <= 0 || input.height <= 0) return out;
    const bool turned = options.rotate == 90 || options.rotate == 270;
    const int rw = turned ? input.height : input.width;
    const int rh = turned ? input.width : input.height;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // Rounding down keeps sx below rw and sy below rh: from 4 columns to 2, x = 0 and 1
            // read columns 0 and 2.
            const int sx = static_cast<int>(static_cast<long long>(x) * rw / size.width);
            const int sy = static_cast<int>(static_cast<long long>(y) * rh / size.height);
            int ix = sx, iy = sy;
            // sx and sy are places in the turned picture; these lines map them back to the stored
            // one. For 90, the top left output pixel comes from the bottom left of the source,
            // which is a clockwise turn.
            if (options.rotate == 90) { ix = sy; iy = input.height - 1 - sx; }
            if (options.rotate == 180) { ix = input.width - 1 - sx; iy = input.height - 1 - sy; }
            if (options.rotate == 270) { ix = input.width - 1 - sy; iy = sx; }
            std::copy_n(&input.pixels[(std::size_t(iy) * input.width + ix) * 4], 4,
                        &out.pixels[(std::size_t(y) * size.width + x) * 4]);
        }
    }
    return out;
}

// Chooses each level by the first rule that applies: transparency, the colour map, classic, the
// strict refusal, then the nearest grey with dithering. The order matters, since a mapped colour
// must never be refused by strict.
Result reduce(const RgbaImage& fitted, const Options& options)
{
    Result result;
    if (fitted.width <= 0 || fitted.height <= 0) {
        result.status = Status::empty_picture;
        return result;
    }
    // Checked before the image is made, so a bad background returns an empty image along with the
    // status.
    if (options.background < 0 || options.background > 4) {
        result.status = Status::bad_options;
        return result;
    }
    result.dither_used = options.dither == Dither::automatic ? Dither::floyd_steinberg : options.dither;
    result.image = {fitted.width, fitted.height, std::vector<std::uint8_t>(std::size_t(fitted.width) * fitted.height)};
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < fitted.height; ++y) {
        for (int x = 0; x < fitted.width; ++x) {
            const std::uint8_t* p = &fitted.pixels[(std::size_t(y) * fitted.width + x) * 4];
            const std::uint32_t rgb = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            std::uint8_t& level = result.image.levels[std::size_t(y) * fitted.width + x];
            if (p[3] == 0) {
                level = static_cast<std::uint8_t>(options.background);
                continue;
            }
            // The first entry for a colour wins if the map holds it twice.
            const auto mapped = std::find_if(options.map.begin(), options.map.end(),
                                             [&](const FixedColour& c) { return c.rgb == rgb; });
            if (mapped != options.map.end()) {
                level = mapped->level;
                continue;
            }
            if (options.classic) {
                level = static_cast<std::uint8_t>(classic_level(p[0], p[1], p[2]));
                continue;
            }
            // The weights add up to 256, so white stays 255 and the result fits the range of the
            // greys.
            const int grey = (p[0] * 54 + p[1] * 183 + p[2] * 19) / 256;
            // An exact colour is a neutral grey equal to one of the five; it passes strict and is
            // never dithered.
            const bool exact = p[0] == p[1] && p[1] == p[2] &&
                               std::find(options.greys.begin(), options.greys.end(), p[0]) != options.greys.end();
            if (options.strict && !exact) {
                // The first refused colour is kept with its position, and only its own pixels are
                // counted. Refused pixels stay at level 0.
                if (result.unmapped.count == 0) result.unmapped = {rgb, 0, x, y};
                if (result.unmapped.rgb == rgb) ++result.unmapped.count;
                continue;
            }
            int best = 0;
            for (int l = 1; l < level_count; ++l) {
                // The strict comparison leaves a tie with the lower level.
                if (std::abs(options.greys[l] - grey) < std::abs(options.greys[best] - grey)) best = l;
            }
            // The test on best keeps best + 1 inside greys.
            if (!exact && result.dither_used != Dither::none && best < 4 && grey > options.greys[best]) {
                const int step = options.greys[best + 1] - options.greys[best];
                const int t = result.dither_used == Dither::ordered ? bayer[y % 4][x % 4] : bayer[(y + x) % 4][(x * 3) % 4];
                // A pixel moves up a level when its distance above the lower grey, in sixteenths
                // of the step, exceeds the cell's threshold. With greys 0 and 100, a grey of 30
                // gives 480 > t * 100, true for t from 0 to 4, so 5 cells in 16 move up.
                if (step > 0 && (grey - options.greys[best]) * 16 > t * step) ++best;
            }
            level = static_cast<std::uint8_t>(best);
        }
    }
    // Set after the whole scan, so the count is complete and the image is still returned beside
    // the refusal.
    if (result.unmapped.count > 0) result.status = Status::unmapped_colour;
    return result;
}

Result prepare(const RgbaImage& input, const Options& options) { return reduce(resample(input, options), options); }

std::vector<std::uint8_t> encode_bitmap(const LevelImage& image)
{
    std::vector<std::uint8_t> out(2 + image.levels.size());
    out[0] = 'B';
    out[1] = 'M';
    std::copy(image.levels.begin(), image.levels.end(), out.begin() + 2);
    return out;
}

std::string c_identifier(std::string_view file_name)
{
    const std::size_t dot = file_name.rfind('.');
    // Only the last extension goes, and a leading dot does not count as one: a.b.png gives a_b,
    // .png gives _png.
    if (dot != std::string_view::npos && dot > 0) file_name = file_name.substr(0, dot);
    std::string name;
    // The cast matters because isalnum is undefined for negative char values.
    for (const char c : file_name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name.empty() ? "_" : name;
}

std::string encode_c_header(std::string_view name, int width, int height, std::span<const std::uint8_t> packed)
{
    std::string out = "/* stand-in */\n#define " + std::string(name) + "_WIDTH " + std::to_string(width) + "\n#define " +
                      std::string(name) + "_HEIGHT " + std::to_string(height) + "\nstatic const unsigned char " +
                      std::string(name) + "[] = {";
    for (const std::uint8_t b : packed) out += std::to_string(b) + ",";
    return out + "};\n";
}

std::vector<std::uint8_t> encode_preview_png(const LevelImage& image, const Greys& greys, int scale)
{
    // Not a real PNG: the tests only compare bytes with the native build.
    std::vector<std::uint8_t> out(5 + image.levels.size());
    out[0] = 0x89;
    // The scale only marks the output and enlarges nothing, but two scales still give different
    // bytes.
    out[4] = static_cast<std::uint8_t>(scale);
    for (std::size_t i = 0; i < image.levels.size(); ++i) out[5 + i] = greys[image.levels[i]];
    return out;
}

}  // namespace qvk::prep

extern "C" {

// Two header bytes, then two bytes per column for each band of four rows, the last band possibly
// partial: 5 x 6 pixels take 2 + 2 * 5 * 2 = 22. A size out of range gives 0.
size_t qvk_band_image_size(int width, int height)
{
    if (width < 0 || width > 127 || height < 0 || height > 1023) return 0;
    return 2 + std::size_t(2) * width * ((height + 3) / 4);
}

int qvk_encode_band_image(const uint8_t* levels, int width, int height, uint8_t* out, size_t out_size, size_t* written)
{
    // Each level is split over two 2-bit values, one for each byte of a column.
    static constexpr std::uint8_t first[5] = {3, 3, 2, 1, 0};
    static constexpr std::uint8_t second[5] = {3, 2, 1, 0, 0};
    const std::size_t size = qvk_band_image_size(width, height);
    if (levels == nullptr || out == nullptr || written == nullptr || (size == 0 && width != 0)) return QVK_E_ARGUMENT;
    if (out_size < size) return QVK_E_OUTPUT_SIZE;
    out[0] = static_cast<std::uint8_t>(height / 4);
    out[1] = static_cast<std::uint8_t>(2 * width);
    std::size_t at = 2;
    for (int band = 0; band < (height + 3) / 4; ++band) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t a = 0, b = 0;
            for (int r = 0; r < 4; ++r) {
                const int y = band * 4 + r;
                const int level = y < height ? std::min<int>(levels[std::size_t(y) * width + x], 4) : 4;
                // Shifting puts the band's top row in the highest bits: levels 0, 1, 2, 3
                // downwards give a = 0xF9 and b = 0xE4. Rows below the picture add zero bits.
                a = static_cast<std::uint8_t>(a << 2 | (y < height ? first[level] : 0));
                b = static_cast<std::uint8_t>(b << 2 | (y < height ? second[level] : 0));
            }
            out[at++] = a;
            out[at++] = b;
        }
    }
    *written = at;
    return QVK_OK;
}

// Four header bytes, the end byte, the data and at most one count byte for each started block of
// 127: 254 bytes give 262, of which qvk_pack uses 261.
size_t qvk_packed_bound(size_t band_size) { return 5 + band_size + band_size / 127 + 1; }

// Stores the band uncompressed, as blocks of a count byte and that many bytes. Room for the full
// bound is demanded up front, so the loop needs no checks of its own.
int qvk_pack(const uint8_t* band, size_t size, uint8_t* out, size_t out_size, size_t* written)
{
    if (band == nullptr || out == nullptr || written == nullptr) return QVK_E_ARGUMENT;
    if (out_size < qvk_packed_bound(size)) return QVK_E_OUTPUT_SIZE;
    std::size_t at = 0;
    out[at++] = 'Q';
    out[at++] = 'V';
    out[at++] = 'K';
    out[at++] = 1;
    for (std::size_t i = 0; i < size;) {
        const std::size_t n = std::min<std::size_t>(127, size - i);
        out[at++] = static_cast<std::uint8_t>(n);
        std::copy_n(band + i, n, out + at);
        at += n;
        i += n;
    }
    // A count of zero ends the data; no block can have it, as n is at least 1 inside the loop.
    out[at++] = 0;
    *written = at;
    return QVK_OK;
}

const char* qvk_error_text(int status) { return status == QVK_OK ? "ok" : "error"; }
}
