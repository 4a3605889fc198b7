// SPDX-License-Identifier: MIT
#include "summary.h"

#include <cstdio>

namespace qvkview {
namespace {

// Builds the one-line summaries by joining a shared description of the picture, made by
// picture_text, with a size part for packed images only. The packed summary takes its percentage
// from packed_percent.
std::string picture_text(const char* kind, const std::string& name, const qvk::GreyPicture& picture)
{
    // Only the bounded part is formatted in here; name is joined outside the buffer, so its length
    // cannot cut the text short.
    char line[128];
    std::snprintf(line, sizeof line, ": %s, %d x %d pixels, %d %s of %d bytes", kind, picture.width, picture.height,
                  picture.bands_held, picture.bands_held == 1 ? "band" : "bands", picture.band_length);
    return name + line;
}

}  // namespace

int packed_percent(std::size_t packed_size, std::size_t unpacked_size)
{
    // Adding half the divisor rounds the integer division: 1 byte of 8 gives (100 + 4) / 8 = 13.
    return static_cast<int>((packed_size * 100 + unpacked_size / 2) / unpacked_size);
}

std::string band_image_summary(const std::string& name, const qvk::GreyPicture& picture)
{
    return picture_text("band image", name, picture);
}

std::string packed_image_summary(const std::string& name, const qvk::GreyPicture& picture, std::size_t unpacked_size,
                                 std::size_t packed_size)
{
    char sizes[96];
    std::snprintf(sizes, sizeof sizes, ", %zu bytes packed into %zu (%d%%)", unpacked_size, packed_size,
                  packed_percent(packed_size, unpacked_size));
    return picture_text("packed image", name, picture) + sizes;
}

}  // namespace qvkview
