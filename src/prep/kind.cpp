// SPDX-License-Identifier: MIT
#include "prep/kind.h"

#include <algorithm>
#include <array>
#include <utility>

#include "prep/colour.h"
#include "prep/rotate.h"

namespace qvk::prep::detail {

namespace {

// Past every 24-bit rgb: a free slot of the table.
constexpr std::uint32_t empty_key = 0xFFFFFFFF;
// Twice the colours it holds at most: probes stay short.
constexpr std::size_t table_size = 2 * kind_max_colours;
static_assert((table_size & (table_size - 1)) == 0, "the table's index is a mask");
// Fibonacci hashing: neighbouring colours land far apart.
constexpr std::uint32_t hash_multiplier = 2654435761u;

// A colour in the two spaces that renderers blend in.
struct Colour {
    std::array<double, 3> srgb{};    // 0 to 255
    std::array<double, 3> linear{};  // 0 to linear_max
};

Colour colour_of(std::uint32_t rgb)
{
    Colour colour;
    for (std::size_t c = 0; c < 3; ++c) {
        const auto code = static_cast<std::uint8_t>(rgb >> (16 - 8 * c));
        colour.srgb[c] = code;
        colour.linear[c] = linear_of_srgb[code];
    }
    return colour;
}

// Where on the segment from a to b the point nearest to p lies, 0 to 1.
double along(const std::array<double, 3>& p, const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    double dot = 0;
    double length = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        dot += (p[c] - a[c]) * (b[c] - a[c]);
        length += (b[c] - a[c]) * (b[c] - a[c]);
    }
    return length > 0 ? std::clamp(dot / length, 0.0, 1.0) : 0.0;
}

// Whether colour lies within blend_tolerance of a blend of a and b, mixed
// in sRGB (most font renderers) or in linear light (the rest, and resampling).
bool blend_of(const Colour& colour, const Colour& a, const Colour& b)
{
    constexpr double tolerance_squared = blend_tolerance * blend_tolerance;
    const double t = along(colour.srgb, a.srgb, b.srgb);
    double off = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const double d = colour.srgb[c] - (a.srgb[c] + t * (b.srgb[c] - a.srgb[c]));
        off += d * d;
    }
    if (off <= tolerance_squared) return true;
    const double u = along(colour.linear, a.linear, b.linear);
    off = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const double mixed = a.linear[c] + u * (b.linear[c] - a.linear[c]);
        const double d = colour.srgb[c] - srgb_of_linear(static_cast<std::int32_t>(mixed + 0.5));
        off += d * d;
    }
    return off <= tolerance_squared;
}

// The colours, the most frequent first, taken as the drawing's while they
// are no rare blend of two before them and art_max_colours are not yet taken.
Kind blended_kind(std::vector<std::pair<std::uint64_t, std::uint32_t>> frequent)
{
    sort_most_frequent_first(frequent);
    std::uint64_t opaque = 0;
    for (const auto& entry : frequent) opaque += entry.first;
    const auto strays_allowed = static_cast<std::uint64_t>(stray_share * static_cast<double>(opaque));
    const auto blend_max_pixels = static_cast<std::uint64_t>(blend_max_share * static_cast<double>(opaque));
    const auto dominant_needed = static_cast<std::uint64_t>(dominant_share * static_cast<double>(opaque));
    std::vector<Colour> drawn;
    drawn.reserve(art_max_colours);
    std::uint64_t dominant = 0;
    std::uint64_t strays = 0;
    for (const auto& [pixels, rgb] : frequent) {
        const Colour colour = colour_of(rgb);
        bool blend = false;
        for (std::size_t i = 1; i < drawn.size() && !blend && pixels <= blend_max_pixels; ++i) {
            for (std::size_t j = 0; j < i && !blend; ++j) blend = blend_of(colour, drawn[i], drawn[j]);
        }
        if (blend) continue;
        if (drawn.size() < static_cast<std::size_t>(art_max_colours)) {
            drawn.push_back(colour);
            dominant += pixels;
            continue;
        }
        // The drawing's colours are all taken: what they cover is final.
        if (dominant < dominant_needed) return Kind::photo;
        strays += pixels;
        if (strays > strays_allowed) return Kind::photo;
    }
    return dominant >= dominant_needed ? Kind::art : Kind::photo;
}

}  // namespace

void sort_most_frequent_first(std::vector<std::pair<std::uint64_t, std::uint32_t>>& colours)
{
    std::sort(colours.begin(), colours.end(), [](const auto& p, const auto& q) {
        return p.first != q.first ? p.first > q.first : p.second < q.second;
    });
}

ColourCount::ColourCount() : keys_(table_size, empty_key), pixels_(table_size, 0) {}

void ColourCount::add(const std::uint8_t* rgba, std::size_t pixels)
{
    decided_.reset();
    // Neighbours often share a colour: one look-up for a run of it.
    std::uint32_t run_rgb = empty_key;
    std::size_t run_slot = 0;
    for (std::size_t i = 0; i < pixels && !past_limit_; ++i) {
        const std::uint8_t* p = rgba + i * rgba_channels;
        if (p[3] < opaque_alpha) continue;
        const std::uint32_t rgb = rgb_of(p);
        if (rgb != run_rgb) {
            std::size_t slot = (rgb * hash_multiplier) & (table_size - 1);
            while (keys_[slot] != rgb && keys_[slot] != empty_key) slot = (slot + 1) & (table_size - 1);
            if (keys_[slot] == empty_key) {
                if (distinct_ == kind_max_colours) {
                    past_limit_ = true;
                    break;
                }
                keys_[slot] = rgb;
                ++distinct_;
            }
            run_rgb = rgb;
            run_slot = slot;
        }
        ++pixels_[run_slot];
    }
}

Kind ColourCount::kind() const
{
    if (decided_) return *decided_;
    if (past_limit_) {
        decided_ = Kind::photo;
    } else if (distinct_ <= static_cast<std::size_t>(art_max_colours)) {
        decided_ = Kind::art;
    } else {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> frequent;
        frequent.reserve(distinct_);
        for (std::size_t slot = 0; slot < table_size; ++slot) {
            if (keys_[slot] != empty_key) frequent.emplace_back(pixels_[slot], keys_[slot]);
        }
        decided_ = blended_kind(std::move(frequent));
    }
    return *decided_;
}

Kind colour_kind(std::span<const RgbaImage> pictures)
{
    ColourCount count;
    for (const RgbaImage& picture : pictures) {
        count.add(picture.pixels.data(), static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
        if (count.past_limit()) break;
    }
    return count.kind();
}

std::optional<double> blend_position(std::uint32_t colour, std::uint32_t a, std::uint32_t b)
{
    const Colour mixed = colour_of(colour);
    const Colour from = colour_of(a);
    const Colour to = colour_of(b);
    if (!blend_of(mixed, from, to)) return std::nullopt;
    return along(mixed.srgb, from.srgb, to.srgb);
}

}  // namespace qvk::prep::detail
