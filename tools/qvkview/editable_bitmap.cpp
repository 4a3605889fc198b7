// SPDX-License-Identifier: MIT
#include "editable_bitmap.h"

#include <algorithm>


namespace qvkview {

// Copies the picture's levels from the top down to a chosen height. That is the full height unless
// the last band is partial; then the rows of that band are searched for the lowest one with a
// level other than 4, and what lies below it is cut off.
qvk::prep::LevelImage editable_levels(const qvk::GreyPicture& picture)
{
    constexpr std::uint8_t padding_level = 4;  // the code pair 0/0
    int height = picture.height;
    if (picture.bands_held > 0 && picture.band_count == picture.bands_held - 1) {
        const int band_top = picture.band_count * qvk::band_rows;
        const auto width = static_cast<std::size_t>(picture.width);
        // Keeps the band's first row even if it is all padding, so the search starts one row
        // below. If only the second row holds another level, height ends as band_top + 2.
        height = band_top + 1;
        for (int row = band_top + 1; row < picture.height; ++row) {
            const auto start = picture.levels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * width);
            if (std::any_of(start, start + static_cast<std::ptrdiff_t>(width), [](std::uint8_t l) { return l != padding_level; })) {
                height = row + 1;
            }
        }
    }
    qvk::prep::LevelImage image{picture.width, height, {}};
    image.levels.assign(picture.levels.begin(),
                        picture.levels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(picture.width) *
                                                                              static_cast<std::size_t>(height)));
    return image;
}

}  // namespace qvkview
