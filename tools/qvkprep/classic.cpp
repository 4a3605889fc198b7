#include "classic.h"

#include <cstdio>
#include <cstdlib>

#include "bitmap/bitmap_header.h"
#include "bitmap/convert.h"
#include "common/run_state.h"

namespace qvk::prep::cli {

std::optional<ClassicBitmap> classic_band_image(std::span<const std::uint8_t> file)
{
    if (file.empty()) return std::nullopt;
    // qvkconv's reader runs on a stream; the file in memory stands in for it.
    RunState state;
    state.in = ByteStream(::fmemopen(const_cast<std::uint8_t*>(file.data()), file.size(), "rb"));
    if (!state.in.is_open()) return std::nullopt;
    if (check_bitmap_header(state) != HeaderStatus::accepted) return std::nullopt;
    const BitmapFields fields = bitmap_fields(state);
    const LevelTable levels = read_level_table(state);
    BandImageBuffer image;
    const std::size_t length = build_band_image(state, levels, image);
    return ClassicBitmap{fields.width, std::abs(fields.height), {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)}};
}

}  // namespace qvk::prep::cli
