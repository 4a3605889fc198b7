// SPDX-License-Identifier: MIT
// JPEG through libjpeg(-turbo), from memory or from a file read as libjpeg
// consumes it, scaled in the decoder (DCT scaling) as far as the target
// allows, with the EXIF orientation applied.
// libjpeg reports errors by longjmp: the frame that calls setjmp holds
// nothing with a destructor, and the message goes into a fixed buffer.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "prep/rotate.h"

// RGBA output straight from the decoder is libjpeg-turbo's.
#if !defined(JCS_EXTENSIONS) || !defined(JCS_ALPHA_EXTENSIONS)
#error "qvkprep needs libjpeg-turbo's jpeglib.h (Debian: libjpeg62-turbo-dev)"
#endif

namespace qvk::decode {
namespace {

constexpr unsigned dct_scale_denominator = 8;  // libjpeg scales by n/8
constexpr int app1_marker = JPEG_APP0 + 1;
constexpr unsigned max_marker_length = 0xFFFF;

// Huffman coding takes at least a bit for each 8 x 8 block of the
// full-resolution component, even in a progressive file's first scan:
// a picture needing more blocks than the file has bits is cut short.
// Arithmetic coding can take less than a bit a block: it is given room.
constexpr std::uint64_t huffman_pixels_per_byte = 8 * 64;
constexpr std::uint64_t arithmetic_pixels_per_byte = 64 * huffman_pixels_per_byte;
constexpr std::size_t bytes_per_coefficient_block = 64 * sizeof(JCOEF);
// The zeros given an arithmetic decoder past its scan's data (ArithmeticPadding).
constexpr std::size_t arithmetic_padding = 64;

struct ErrorManager {
    jpeg_error_mgr base;  // first, so that the library's pointer is ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool damaged = false;  // the data is corrupt or ends early
    bool too_large = false;  // libjpeg's arrays would pass the input's memory limit
};

void fail_with(j_common_ptr cinfo, const char* message, bool damaged)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::strncpy(errors->message, message, sizeof errors->message - 1);
    errors->damaged = damaged;
    std::longjmp(errors->jump, 1);
}

void on_error(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    errors->base.format_message(cinfo, errors->message);
    // With no backing store, an array past max_memory_to_use is refused here.
    errors->too_large = cinfo->err->msg_code == JERR_NO_BACKING_STORE;
    std::longjmp(errors->jump, 1);
}

// Warnings and traces are never printed. libjpeg decodes a file that ends
// early, or whose data is corrupt, with a warning and its missing part grey:
// those are errors here, since the picture would be wrong.
void on_message(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    // What an arithmetic-coded scan leaves of its padding, at most all of it.
    const bool padding_left = code == JWRN_EXTRANEOUS_DATA && reinterpret_cast<j_decompress_ptr>(cinfo)->arith_code &&
                              cinfo->err->msg_parm.i[0] <= static_cast<int>(arithmetic_padding);
    if (padding_left) return;
    if (code == JWRN_JPEG_EOF) fail_with(cinfo, "file cut short", true);
    char message[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, message);
    constexpr const char corrupt[] = "Corrupt JPEG data";
    const bool damaged = std::strncmp(message, corrupt, sizeof corrupt - 1) == 0 || code == JWRN_MUST_RESYNC ||
                         code == JWRN_NOT_SEQUENTIAL || code == JWRN_BOGUS_PROGRESSION || code == JWRN_HUFF_BAD_CODE;
    if (damaged) fail_with(cinfo, message, true);
}

// What the scans so far have cost: libjpeg's progress manager first, so
// that the library's pointer is ours.
struct ScanCount {
    jpeg_progress_mgr base;
    int scan = 0;
    std::uint64_t blocks = 0;
};

// An arithmetic-coded scan whose decoder meets the marker after its data,
// past the padding the source gives it (ArithmeticPadding), with a whole row
// of blocks still to decode. Called between rows, as libjpeg reports its
// progress; a restart marker comes inside the scan.
void check_arithmetic_data(j_decompress_ptr cinfo)
{
    const int marker = cinfo->unread_marker;
    const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
    // A DC refinement codes a bit a block at a fixed even chance: the zeros
    // a coder leaves out after its last one may be as many as its blocks.
    const bool dc_refinement = cinfo->Ss == 0 && cinfo->Ah != 0;
    if (cinfo->arith_code == 0 || marker == 0 || restart || dc_refinement ||
        cinfo->input_iMCU_row >= cinfo->total_iMCU_rows) {
        return;
    }
    char message[JMSG_LENGTH_MAX] = {};  // nothing with a destructor: fail_with jumps
    std::snprintf(message, sizeof message, "scan %d cut short after %u of %u rows of blocks", cinfo->input_scan_number,
                  cinfo->input_iMCU_row, cinfo->total_iMCU_rows);
    fail_with(reinterpret_cast<j_common_ptr>(cinfo), message, true);
}

// A progressive file may have as many scans as it likes, each a pass over
// its components' blocks: counted as each begins, and stopped past the
// limits before its pass.
void on_progress(j_common_ptr cinfo)
{
    const auto decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    check_arithmetic_data(decompress);
    auto* count = reinterpret_cast<ScanCount*>(cinfo->progress);
    if (decompress->input_scan_number == count->scan) return;
    count->scan = decompress->input_scan_number;
    static const std::string too_many = "more than " + std::to_string(max_jpeg_scans) + " scans";
    if (count->scan > max_jpeg_scans) fail_with(cinfo, too_many.c_str(), false);
    for (int c = 0; c < decompress->comps_in_scan; ++c) {
        const jpeg_component_info* component = decompress->cur_comp_info[c];
        count->blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
    }
    static const std::string too_long = "too many scans for the picture's size (more than " +
                                        std::to_string(max_jpeg_scans_of_the_largest) + " over " +
                                        std::to_string(largest_scanned_pixels >> 20) + " megapixels)";
    if (count->blocks > max_jpeg_scan_blocks) fail_with(cinfo, too_long.c_str(), false);
}

// EXIF orientation ---------------------------------------------------------------

constexpr std::uint16_t orientation_tag = 0x0112;
constexpr std::uint16_t tiff_short = 3;
constexpr std::size_t exif_prefix_size = 6;  // "Exif\0\0"
constexpr std::size_t ifd_entry_size = 12;

// The orientation (1..8) in an APP1 segment's bytes, 1 when there is none or
// the segment is damaged.
int exif_orientation(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t prefix[exif_prefix_size] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < exif_prefix_size + 8 || std::memcmp(data, prefix, exif_prefix_size) != 0) return 1;
    const std::uint8_t* tiff = data + exif_prefix_size;
    const std::size_t length = size - exif_prefix_size;
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] != 'M' || tiff[1] != 'M') return 1;
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) {
        return little ? std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16
                      : std::uint32_t{u16(at)} << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const std::uint32_t ifd = u32(4);
    if (ifd > length || length - ifd < 2) return 1;
    const std::size_t entries = u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + i * ifd_entry_size;
        if (at + ifd_entry_size > length) return 1;
        if (u16(at) != orientation_tag) continue;
        if (u16(at + 2) != tiff_short || u32(at + 4) < 1) return 1;
        const int value = u16(at + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// The turn that brings the stored picture upright: orientation 2 mirrors, 3
// turns 180 degrees, 4 flips, 5 transposes, 6 turns 90 degrees clockwise, 7
// transverses, 8 turns 90 degrees anticlockwise.
prep::detail::Turn upright_turn(int orientation)
{
    constexpr int quarter = 90;
    constexpr int half = 180;
    constexpr int three_quarters = 270;
    switch (orientation) {
    case 2: return {0, true, false};
    case 3: return {half, false, false};
    case 4: return {0, false, true};
    case 5: return {quarter, true, false};
    case 6: return {quarter, false, false};
    case 7: return {quarter, false, true};
    case 8: return {three_quarters, false, false};
    default: return {};
    }
}

RgbaImage oriented(RgbaImage stored, int orientation)
{
    if (orientation <= 1 || orientation > 8) return stored;
    return prep::detail::copied(prep::detail::turned_view(stored, upright_turn(orientation)));
}

// libjpeg's arithmetic decoder reads zeros past the marker that ends a
// scan's data, without a word, so that a scan cut short decodes as a whole
// one. Those zeros are given it here as data, arithmetic_padding of them
// before each marker that ends an arithmetic-coded scan: a whole scan ends
// within them, since a coder leaves out only the zeros its last bytes end
// in, and the rows of blocks those code cost next to nothing. A decoder that
// still meets the marker with a row of blocks to decode read past the data.
class ArithmeticPadding {
public:
    // The bytes of in, with the padding where it belongs, onto out; an FF
    // in coded data waits for the byte after it, fill bytes are dropped.
    void feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out)
    {
        for (const std::uint8_t byte : in) take(byte, out);
    }
    // The end of the file: an FF still waiting.
    void finish(std::vector<std::uint8_t>& out)
    {
        if (state_ == State::entropy_ff) out.push_back(0xFF);
        state_ = State::between;
    }

private:
    enum class State { between, marker, length_high, length_low, segment, entropy, entropy_ff };
    static constexpr std::uint8_t start_of_scan = 0xDA;  // SOS: its coded data follows its header

    static bool without_length(std::uint8_t code)
    {
        constexpr std::uint8_t tem = 0x01;
        constexpr std::uint8_t start_of_image = 0xD8;
        return code == JPEG_EOI || code == start_of_image || code == tem ||
               (code >= JPEG_RST0 && code <= JPEG_RST0 + 7);
    }
    // SOF9 to SOF15, but for DAC (0xCC): the frames of arithmetic coding.
    static bool arithmetic_frame(std::uint8_t code) { return code >= 0xC9 && code <= 0xCF && code != 0xCC; }

    void take(std::uint8_t byte, std::vector<std::uint8_t>& out)
    {
        switch (state_) {
        case State::between:
            if (byte == 0xFF) state_ = State::marker;
            break;
        case State::marker:
            if (byte == 0xFF) break;
            code_ = byte;
            arithmetic_ = arithmetic_ || arithmetic_frame(byte);
            state_ = without_length(byte) ? State::between : State::length_high;
            break;
        case State::length_high:
            left_ = std::size_t{byte} << 8;
            state_ = State::length_low;
            break;
        case State::length_low:
            left_ |= byte;
            left_ = left_ >= 2 ? left_ - 2 : 0;
            state_ = left_ > 0 ? State::segment : code_ == start_of_scan ? State::entropy : State::between;
            break;
        case State::segment:
            if (--left_ == 0) state_ = code_ == start_of_scan ? State::entropy : State::between;
            break;
        case State::entropy:
            if (byte == 0xFF) {
                state_ = State::entropy_ff;
                return;  // it waits
            }
            break;
        case State::entropy_ff:
            if (byte == 0xFF) return;  // a fill byte, which libjpeg skips as well
            if (byte == 0 || (byte >= JPEG_RST0 && byte <= JPEG_RST0 + 7)) {
                state_ = State::entropy;  // a stuffed FF, a restart inside the scan
            } else {
                if (arithmetic_) out.insert(out.end(), arithmetic_padding, 0);
                state_ = State::marker;
            }
            out.push_back(0xFF);
            if (state_ == State::marker) {
                take(byte, out);
                return;
            }
            break;
        }
        out.push_back(byte);
    }

    State state_ = State::between;
    std::uint8_t code_ = 0;
    std::size_t left_ = 0;
    bool arithmetic_ = false;
};

// A file read as libjpeg consumes it: first the bytes already read, then
// read's, a buffer at a time, through the arithmetic padding. The end of the
// file is the warning that jpeg_mem_src gives there.
constexpr std::size_t stream_step = std::size_t{64} << 10;

struct StreamSource {
    jpeg_source_mgr base;  // first, so that the library's pointer is ours
    std::span<const std::uint8_t> first;
    const ReadStep* read = nullptr;  // none: the file is first
    std::vector<std::uint8_t> read_buffer;
    std::vector<std::uint8_t> buffer;  // what libjpeg reads
    ArithmeticPadding padding;
    bool ended = false;
    std::exception_ptr read_error;  // thrown by read, passed on once libjpeg is gone
};

void on_source_start(j_decompress_ptr) {}

boolean on_fill(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<StreamSource*>(cinfo->src);
    source->buffer.clear();
    while (source->buffer.empty() && !source->ended) {
        std::span<const std::uint8_t> got;
        if (!source->first.empty()) {
            got = source->first.first(std::min(source->first.size(), stream_step));
            source->first = source->first.subspan(got.size());
        } else if (source->read != nullptr) {
            source->read_buffer.resize(stream_step);
            try {
                got = std::span(source->read_buffer).first((*source->read)(source->read_buffer));
            } catch (...) {
                source->read_error = std::current_exception();
                fail_with(reinterpret_cast<j_common_ptr>(cinfo), "read error", false);
            }
        }
        source->padding.feed(got, source->buffer);
        if (got.empty()) {
            source->padding.finish(source->buffer);
            source->ended = source->buffer.empty();
        }
    }
    source->base.next_input_byte = source->buffer.data();
    source->base.bytes_in_buffer = source->buffer.size();
    if (source->buffer.empty()) {
        static const JOCTET end_marker[] = {0xFF, JPEG_EOI};
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->base.next_input_byte = end_marker;
        source->base.bytes_in_buffer = sizeof end_marker;
    }
    return TRUE;
}

void on_skip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    auto left = static_cast<std::size_t>(count);
    while (left > source->bytes_in_buffer) {
        left -= source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        on_fill(cinfo);
    }
    source->next_input_byte += left;
    source->bytes_in_buffer -= left;
}

void on_source_end(j_decompress_ptr) {}

// Decoding ------------------------------------------------------------------------

enum class Step { done, too_large, over_memory, cut_short, failed };

struct Job {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    ScanCount progress;
    DecodeHint hint;
    MemoryBudget::Reservation reservation;
    int orientation = 1;
    unsigned source_width = 0;
    unsigned source_height = 0;
    StreamSource* stream = nullptr;  // the file read as it is decoded,
    std::uint64_t file_size = 0;     // this long
};

// The smallest n/8 at which the picture, upright, still covers the target.
void choose_scale(jpeg_decompress_struct& cinfo, const DecodeHint& hint, int orientation)
{
    const bool swap = orientation >= 5;  // the target is upright, the stored picture is not
    Size target{hint.target_width, hint.target_height};
    if (hint.needed_size) {
        const auto width = static_cast<int>(cinfo.image_width);
        const auto height = static_cast<int>(cinfo.image_height);
        target = swap ? hint.needed_size(height, width) : hint.needed_size(width, height);
    }
    const unsigned want_width = static_cast<unsigned>(std::max(swap ? target.height : target.width, 0));
    const unsigned want_height = static_cast<unsigned>(std::max(swap ? target.width : target.height, 0));
    if (want_width == 0 && want_height == 0) return;
    for (unsigned n = 1; n <= dct_scale_denominator; ++n) {
        cinfo.scale_num = n;
        cinfo.scale_denom = dct_scale_denominator;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= want_width && cinfo.output_height >= want_height) return;
    }
}

Step read(Job& job, std::vector<std::uint8_t>& samples, RgbaImage& image)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (setjmp(job.errors.jump)) return Step::failed;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(max_library_memory);
    cinfo.progress = &job.progress.base;
    cinfo.src = &job.stream->base;
    jpeg_save_markers(&cinfo, app1_marker, max_marker_length);
    jpeg_read_header(&cinfo, TRUE);
    job.source_width = cinfo.image_width;
    job.source_height = cinfo.image_height;
    if (!size_allowed(job.hint, cinfo.image_width, cinfo.image_height)) return Step::too_large;
    const std::uint64_t pixels_per_byte = cinfo.arith_code ? arithmetic_pixels_per_byte : huffman_pixels_per_byte;
    if (!file_can_hold(cinfo.image_width, cinfo.image_height, job.file_size, pixels_per_byte)) return Step::cut_short;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != app1_marker) continue;
        job.orientation = exif_orientation(marker->data, marker->data_length);
        if (job.orientation != 1) break;
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    choose_scale(cinfo, job.hint, job.orientation);
    jpeg_calc_output_dimensions(&cinfo);
    // The picture and its upright copy, and the coefficients of a file of
    // more than one scan (progressive, or sequential with a component's scan
    // apart), which libjpeg holds whole whatever the entropy coding.
    const std::size_t picture = std::size_t{cinfo.output_width} * cinfo.output_height * 4 * (job.orientation > 1 ? 2 : 1);
    std::size_t held = picture;
    if (cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& component = cinfo.comp_info[c];
            held += std::size_t{component.width_in_blocks} * component.height_in_blocks * bytes_per_coefficient_block;
        }
    }
    const std::size_t memory_limit = input_memory_limit(job.file_size);
    if (held > memory_limit) return Step::over_memory;
    // libjpeg's own arrays, whatever the coding asks of them, stay within
    // what the picture leaves of the limit: past it, they are refused before
    // they are allocated.
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min(memory_limit - picture, max_library_memory));
    job.reservation = budget_of(job.hint).reserve(held);
    jpeg_start_decompress(&cinfo);

    const std::size_t width = cinfo.output_width;
    const std::size_t height = cinfo.output_height;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    samples.resize(width * 4);
    image.pixels.resize(width * height * 4);
    // Adobe writes CMYK inverted; without its marker the values are taken as ink.
    const bool inverted = cinfo.saw_Adobe_marker != 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        std::uint8_t* out = image.pixels.data() + y * width * 4;
        JSAMPROW row = cmyk ? samples.data() : out;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (!cmyk) continue;
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned k = inverted ? samples[x * 4 + 3] : 255u - samples[x * 4 + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                const unsigned v = inverted ? samples[x * 4 + c] : 255u - samples[x * 4 + c];
                out[x * 4 + c] = static_cast<std::uint8_t>((v * k + 127) / 255);
            }
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return Step::done;
}

Result<Decoded> decoded_jpeg(Job& job, const DecodeHint& hint)
{
    job.hint = hint;
    job.cinfo.err = jpeg_std_error(&job.errors.base);
    job.errors.base.error_exit = on_error;
    job.errors.base.emit_message = on_message;
    job.progress.base.progress_monitor = on_progress;

    Decoded decoded;
    decoded.format = "JPEG";
    std::vector<std::uint8_t> samples;
    const Step step = read(job, samples, decoded.image);
    jpeg_destroy_decompress(&job.cinfo);
    if (job.stream->read_error) std::rethrow_exception(job.stream->read_error);
    switch (step) {
    case Step::done:
        decoded.image = oriented(std::move(decoded.image), job.orientation);
        // EXIF orientations 5 to 8 turn the picture by a quarter.
        decoded.stored_width = static_cast<int>(job.orientation >= 5 ? job.source_height : job.source_width);
        decoded.stored_height = static_cast<int>(job.orientation >= 5 ? job.source_width : job.source_height);
        decoded.reservation = std::move(job.reservation);
        return decoded;
    case Step::too_large:
        return decode_failure("JPEG", "unsupported size " + std::to_string(job.source_width) + " x " +
                                          std::to_string(job.source_height));
    case Step::over_memory:
        return too_large_to_convert("JPEG", job.file_size);
    case Step::cut_short:
        return damaged("JPEG", "file too short for " + std::to_string(job.source_width) + " x " +
                                   std::to_string(job.source_height));
    case Step::failed:
        break;
    }
    if (job.errors.too_large) return too_large_to_convert("JPEG", job.file_size);
    return job.errors.damaged ? damaged("JPEG", job.errors.message) : decode_failure("JPEG", job.errors.message);
}

Result<Decoded> decode_jpeg_from(std::span<const std::uint8_t> first, const ReadStep* read, std::uint64_t file_size,
                                 const DecodeHint& hint)
{
    StreamSource source{};
    source.base.init_source = on_source_start;
    source.base.fill_input_buffer = on_fill;
    source.base.skip_input_data = on_skip;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = on_source_end;
    source.first = first;
    source.read = read;
    Job job{};
    job.stream = &source;
    job.file_size = file_size;
    return decoded_jpeg(job, hint);
}

}  // namespace

Result<Decoded> decode_jpeg(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    return decode_jpeg_from(file, nullptr, file.size(), hint);
}

Result<Decoded> decode_jpeg_stream(std::span<const std::uint8_t> first, const ReadStep& read, std::uint64_t file_size,
                           const DecodeHint& hint)
{
    return decode_jpeg_from(first, &read, file_size, hint);
}

}  // namespace qvk::decode
