// Decoder of the band image (.QVR): checks a whole work file and turns its
// plane bytes back into grey levels. The layout is described in band_image.h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qvk {

enum class BandDecodeStatus : std::uint8_t {
    ok = 0,
    too_short,        // fewer than the 2 header bytes
    odd_band_length,  // a band length that cannot hold whole column pairs
    bad_length,       // not 2 + bands x band length
    bad_band_count,   // the band count is neither the bands held nor one less
    bad_code_pair,    // a code pair that no grey level has
};

// A short reason for the status, for messages such as "qvkview: F: reason".
const char* band_decode_status_text(BandDecodeStatus status);

struct GreyPicture {
    int width = 0;        // band length / 2
    int height = 0;       // 4 x bands held, so a partial last band counts whole
    int band_count = 0;   // the header byte as stored
    int bands_held = 0;   // bands the file holds; the band count when bands are empty
    int band_length = 0;  // the header byte as stored
    // width x height grey levels 0 (darkest) to 4, top row first.
    std::vector<std::uint8_t> levels;
};

// Decodes a whole band image into picture (reset first). On an error the
// header fields that were read are set and levels is empty. A band length of
// 0 means empty bands: the file is then the header alone, and the band count
// is taken as the bands held.
BandDecodeStatus decode_band_image(std::span<const std::uint8_t> band_image, GreyPicture& picture);

}  // namespace qvk
