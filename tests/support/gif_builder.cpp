// SPDX-License-Identifier: MIT
#include "gif_builder.h"

#include <gif_lib.h>

#include <utility>

namespace qvk::fixture {
namespace {

// Giflib calls this for each piece of output. UserData is the pointer given to EGifOpen, here the
// vector being filled; returning the full length reports that every byte was taken.
int gif_write(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

std::vector<std::uint8_t> encode_gif(int screen_width, int screen_height, const std::vector<GifColour>& colours,
                                     const std::vector<GifFrame>& frames)
{
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &error);
    // The smallest map of at least two entries that holds the colours: 5 colours give 3 bits and 8
    // entries, the last three black. Giflib accepts only powers of two.
    int bits = 1;
    while ((1u << bits) < colours.size()) ++bits;
    std::vector<GifColorType> entries(std::size_t{1} << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = {colours[i][0], colours[i][1], colours[i][2]};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
    // The version has to be set before the screen descriptor, since that call writes the file
    // header.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screen_width, screen_height, bits, 0, map);
    for (const GifFrame& frame : frames) {
        GraphicsControlBlock control{};
        control.TransparentColor = frame.transparent;
        control.DisposalMode = frame.disposal;
        control.DelayTime = frame.delay;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr);
        std::vector<int> order;
        if (frame.interlaced) {
            // Interlaced rows are sent in four passes, because giflib writes lines in the order it
            // gets them. A height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int row = start; row < frame.height; row += step) order.push_back(row);
            }
        } else {
            for (int row = 0; row < frame.height; ++row) order.push_back(row);
        }
        for (const int row : order) {
            std::vector<GifPixelType> line(frame.indices.begin() + row * frame.width,
                                           frame.indices.begin() + (row + 1) * frame.width);
            EGifPutLine(gif, line.data(), frame.width);
        }
    }
    EGifCloseFile(gif, &error);
    // Giflib keeps its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    return out;
}

}  // namespace qvk::fixture
