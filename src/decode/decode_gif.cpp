// SPDX-License-Identifier: MIT
// GIF through giflib, from memory: the frames asked for, each on the whole
// logical screen after the frames before it and their disposal. Pixels no
// frame covers, and a frame's transparent colour, are alpha 0.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "decode/decoders.h"

namespace qvk::decode {
namespace {

struct Source {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int length)
{
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)), source->file.size() - source->at);
    std::memcpy(out, source->file.data() + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

constexpr int no_transparency = -1;

// Interlaced rows come in four passes: every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1.
constexpr int interlace_start[4] = {0, 4, 2, 1};
constexpr int interlace_step[4] = {8, 8, 4, 2};

std::string gif_error(int code)
{
    if (code == D_GIF_ERR_READ_FAILED) return "file cut short";  // reading from memory fails only at its end
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "error " + std::to_string(code);
}

// Errors of data that ends early or is corrupt, rather than of a file that
// is not a GIF at all.
Result<Decoded> gif_failure(int code)
{
    const bool corrupt = code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON ||
                         code == D_GIF_ERR_IMAGE_DEFECT || code == D_GIF_ERR_DATA_TOO_BIG;
    return corrupt ? damaged("GIF", gif_error(code)) : decode_failure("GIF", gif_error(code));
}

// The most pixels an LZW stream of this many bytes decodes to. Codes take at
// least 3 bits; each new code's string is at most one longer than any
// before it, until the table is full at 4096 entries.
constexpr std::uint64_t lzw_min_code_bits = 3;
constexpr std::uint64_t lzw_table_size = 4096;
constexpr std::uint64_t lzw_pixels_bound(std::uint64_t bytes)
{
    const std::uint64_t codes = bytes * 8 / lzw_min_code_bits;
    const std::uint64_t growing = std::min(codes, lzw_table_size);
    return growing * (growing + 3) / 2 + (codes - growing) * (lzw_table_size + 1);
}

struct Closer {
    GifFileType* gif;
    ~Closer()
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

}  // namespace

Result<Decoded> decode_gif(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    Source source{file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, on_read, &error);
    if (gif == nullptr) return gif_failure(error);
    const Closer closer{gif};
    const auto fail = [&] { return gif_failure(gif->Error); };

    Decoded decoded;
    decoded.format = "GIF";
    RgbaImage canvas;  // the logical screen, as the frames so far left it
    std::vector<MemoryBudget::Reservation> reservations;
    std::vector<RgbaImage> frames;  // those asked for
    std::size_t kept_pixels = 0;
    const std::size_t pixel_limit = std::min(max_animation_pixels, hint.max_pixels);
    const std::size_t memory_limit = input_memory_limit(file.size());
    int number = -1;  // of the frame last read
    // A frame kept is copied from the screen only when another frame comes
    // to change it, and what the frame leaves is done then too: the last
    // frame of a file takes the screen itself, so a still picture costs no
    // copy whatever frames were asked for.
    bool kept_on_screen = false;
    int disposal = DISPOSAL_UNSPECIFIED;
    int dispose_left = 0, dispose_top = 0, dispose_right = 0, dispose_bottom = 0;
    std::vector<std::uint8_t> before;  // the screen before the frame, for a frame to be undone
    GraphicsControlBlock control{};
    const auto reset_control = [&] {
        control = {};
        control.TransparentColor = no_transparency;
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
    };
    reset_control();

    while (number < hint.last_frame) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return fail();
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail();
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && DGifExtensionToGCB(block[0], block + 1, &control) != GIF_OK) {
                reset_control();
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail();
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return fail();
        ++number;

        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (map == nullptr) return decode_failure("GIF", "no colour map");
        if (frame.Width < 0 || frame.Height < 0 || frame.Left < 0 || frame.Top < 0) {
            return decode_failure("GIF", "bad frame position");
        }
        const std::uint64_t remaining = lzw_pixels_bound(file.size() - source.at);
        if (number == 0) {
            // A screen smaller than its first frame is grown to hold it; later
            // frames are cut to that screen.
            const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width);
            const std::int64_t height = std::max<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height);
            if (!size_allowed(hint, width, height)) {
                return decode_failure("GIF", "unsupported size " + std::to_string(width) + " x " + std::to_string(height));
            }
            const std::uint64_t pixels = static_cast<std::uint64_t>(width * height);
            if (pixels > std::min(remaining, std::uint64_t{max_picture_pixels}) + unbacked_pixels) {
                return damaged("GIF", "file too short for " + std::to_string(width) + " x " + std::to_string(height));
            }
            if (pixels * 4 > memory_limit) return too_large_to_convert("GIF", file.size());
            reservations.push_back(budget_of(hint).reserve(static_cast<std::size_t>(pixels) * 4));
            canvas.width = static_cast<int>(width);
            canvas.height = static_cast<int>(height);
            canvas.pixels.assign(static_cast<std::size_t>(pixels) * 4, 0);
        } else if (static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height) > remaining + unbacked_pixels) {
            return damaged("GIF", "file too short for frame " + std::to_string(number));
        }

        const std::size_t stride = static_cast<std::size_t>(canvas.width);
        if (kept_on_screen) {
            reservations.push_back(budget_of(hint).reserve(canvas.pixels.size()));
            frames.push_back(canvas);
            kept_on_screen = false;
        }
        // What the frame before left for this one: itself, the screen's
        // background (transparent, as browsers show it) where it was, or the
        // screen as it was before it.
        if (disposal == DISPOSE_BACKGROUND) {
            for (int y = dispose_top; y < dispose_bottom; ++y) {
                std::uint8_t* row = canvas.pixels.data() + static_cast<std::size_t>(y) * stride * 4;
                std::fill(row + static_cast<std::size_t>(dispose_left) * 4, row + static_cast<std::size_t>(dispose_right) * 4, 0);
            }
        } else if (disposal == DISPOSE_PREVIOUS) {
            canvas.pixels = std::move(before);
        }
        before.clear();
        // Every copy of the screen counts against the limit, so that frames
        // skipped or undone cost no more than frames kept.
        const auto copy_allowed = [&] {
            kept_pixels += canvas.pixels.size() / 4;
            return kept_pixels <= pixel_limit;
        };
        const auto copy_fits = [&] { return kept_pixels * 4 <= memory_limit; };
        const auto too_many = [&] {
            return decode_failure("GIF", "too many frames of " + std::to_string(canvas.width) + " x " +
                                             std::to_string(canvas.height) + " (more than " + std::to_string(pixel_limit) +
                                             " pixels in all)");
        };
        // The screen before this frame, for a frame that is to be undone.
        const bool undone = control.DisposalMode == DISPOSE_PREVIOUS && number != hint.last_frame;
        if (undone && !copy_allowed()) return too_many();
        if (undone && !copy_fits()) return too_large_to_convert("GIF", file.size());
        if (undone) before = canvas.pixels;
        std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(frame.Width, 1)));
        auto put_row = [&](int row) {
            const int y = frame.Top + row;
            if (y >= canvas.height) return;
            const int right = std::min(frame.Width, canvas.width - frame.Left);
            std::uint8_t* out = canvas.pixels.data() + (static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(frame.Left)) * 4;
            for (int x = 0; x < right; ++x, out += 4) {
                const int index = line[static_cast<std::size_t>(x)];
                if (index == control.TransparentColor) continue;
                if (index < map->ColorCount) {
                    out[0] = map->Colors[index].Red;
                    out[1] = map->Colors[index].Green;
                    out[2] = map->Colors[index].Blue;
                } else {
                    out[0] = out[1] = out[2] = 0;  // an index past the map is black
                }
                out[3] = 255;
            }
        };
        if (frame.Width > 0) {
            if (frame.Interlace) {
                for (int pass = 0; pass < 4; ++pass) {
                    for (int row = interlace_start[pass]; row < frame.Height; row += interlace_step[pass]) {
                        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return fail();
                        put_row(row);
                    }
                }
            } else {
                for (int row = 0; row < frame.Height; ++row) {
                    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return fail();
                    put_row(row);
                }
            }
        }

        if (number >= hint.first_frame) {
            if (!copy_allowed()) return too_many();
            if (!copy_fits()) return too_large_to_convert("GIF", file.size());
            if (static_cast<int>(decoded.delays_ms.size()) == max_animation_frames) {
                return decode_failure("GIF", "more than " + std::to_string(max_animation_frames) + " frames");
            }
            decoded.delays_ms.push_back(control.DelayTime * gif_delay_ms);
            kept_on_screen = true;
        }
        disposal = control.DisposalMode;
        dispose_left = frame.Left;
        dispose_top = frame.Top;
        dispose_right = std::max(std::min(frame.Left + frame.Width, canvas.width), frame.Left);
        dispose_bottom = std::min(frame.Top + frame.Height, canvas.height);
        reset_control();
    }
    if (kept_on_screen) frames.push_back(std::move(canvas));
    if (number < 0) return decode_failure("GIF", "no image");
    if (frames.empty()) {
        return decode_failure("GIF", "no frame " + std::to_string(hint.first_frame) + " (its frames are 0 to " +
                                         std::to_string(number) + ")");
    }
    decoded.image = std::move(frames.front());
    frames.erase(frames.begin());
    decoded.more_frames = std::move(frames);
    if (decoded.more_frames.empty()) decoded.delays_ms.clear();
    decoded.reservation = std::make_shared<std::vector<MemoryBudget::Reservation>>(std::move(reservations));
    return decoded;
}

}  // namespace qvk::decode
