// SPDX-License-Identifier: MIT
#include "prep/clusters.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "prep/colour.h"
#include "prep/kind.h"
#include "prep/rotate.h"

namespace qvk::prep::detail {

namespace {

double distance_squared(const Lab& p, const Lab& q)
{
    return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

struct Cluster {
    Lab centre;  // its first colour's
    std::array<std::uint64_t, 3> sums{};  // of its pixels' channels
    std::uint64_t pixels = 0;
    std::uint32_t mean = 0;
};

// Past this many clusters the colours are a photograph's, whatever the
// largest hold: the count bounds the work on one.
constexpr std::size_t max_clusters = 256;

}  // namespace

std::optional<RgbaImage> flat_colours(const RgbaImage& picture)
{
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    std::vector<std::uint32_t> colours;
    colours.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = picture.pixels.data() + i * rgba_channels;
        if (p[3] >= opaque_alpha) colours.push_back(rgb_of(p));
    }
    if (colours.empty()) return std::nullopt;
    const std::size_t opaque = colours.size();
    std::sort(colours.begin(), colours.end());
    // Each distinct colour with its pixels, the most frequent first (ties by colour).
    std::vector<std::pair<std::uint64_t, std::uint32_t>> frequent;
    for (std::size_t a = 0; a < colours.size();) {
        std::size_t b = a;
        while (b < colours.size() && colours[b] == colours[a]) ++b;
        frequent.emplace_back(b - a, colours[a]);
        a = b;
    }
    colours = {};
    sort_most_frequent_first(frequent);
    const double radius_squared = cluster_radius * cluster_radius;
    const auto slack = static_cast<std::uint64_t>(flat_slack * static_cast<double>(opaque));
    // Clusters in the order of their first colour's frequency: a flat
    // area's own colour comes before the mixes at its edges.
    std::vector<Cluster> clusters;
    std::vector<std::size_t> home_of;  // each distinct colour's cluster
    home_of.reserve(frequent.size());
    for (const auto& [pixels, rgb] : frequent) {
        const Lab lab = lab_of_rgb(rgb);
        std::size_t home = 0;
        while (home < clusters.size() && distance_squared(lab, clusters[home].centre) > radius_squared) ++home;
        // A photograph's colours make clusters without end: stop at once.
        if (home == clusters.size() && clusters.size() >= max_clusters) return std::nullopt;
        if (home == clusters.size()) clusters.push_back(Cluster{lab, {}, 0, 0});
        home_of.push_back(home);
        Cluster& cluster = clusters[home];
        cluster.pixels += pixels;
        for (int c = 0; c < 3; ++c) cluster.sums[static_cast<std::size_t>(c)] += pixels * ((rgb >> (16 - 8 * c)) & 0xFF);
    }
    // Clusters that touch are one colour, its noise wider than a radius
    // (a saturated colour's chroma); the first (largest) is its core. A
    // colour reaching further than colour_span from its core is a gradient's.
    const auto major = static_cast<std::uint64_t>(major_share * static_cast<double>(opaque));
    std::vector<std::size_t> group(clusters.size());
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        group[i] = i;
        for (std::size_t j = 0; j < i; ++j) {
            if (distance_squared(clusters[i].centre, clusters[j].centre) <= 4 * radius_squared) {
                group[i] = group[j];
                break;
            }
        }
        if (distance_squared(clusters[i].centre, clusters[group[i]].centre) > colour_span * colour_span) {
            // A few pixels so far off are an edge's mix, a colour of their
            // own; many are a gradient's.
            if (clusters[i].pixels >= major) return std::nullopt;
            group[i] = i;
        }
    }
    std::vector<Cluster> colours_of(clusters.size());
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        Cluster& merged = colours_of[group[i]];
        merged.centre = clusters[group[i]].centre;
        merged.pixels += clusters[i].pixels;
        for (std::size_t c = 0; c < 3; ++c) merged.sums[c] += clusters[i].sums[c];
    }
    // The drawing's colours are the large ones, at most art_max_colours,
    // and must hold all but the slack; the rest (edges) go to the nearest.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (group[i] == i && colours_of[i].pixels >= major) kept.push_back(i);
    }
    if (kept.empty() || kept.size() > static_cast<std::size_t>(art_max_colours)) return std::nullopt;
    std::uint64_t inside = 0;
    for (const std::size_t k : kept) inside += colours_of[k].pixels;
    if (opaque - inside > slack) return std::nullopt;
    std::vector<Lab> means;
    for (const std::size_t k : kept) {
        Cluster& colour = colours_of[k];
        std::uint32_t mean = 0;
        for (const std::uint64_t sum : colour.sums) mean = mean << 8 | static_cast<std::uint32_t>((sum + colour.pixels / 2) / colour.pixels);
        colour.mean = mean;
        means.push_back(lab_of_rgb(mean));
    }
    // Every opaque pixel to its colour's mean, or, outside the colours kept,
    // to the nearest one; each distinct colour looked up once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> snapped;  // colour, mean
    snapped.reserve(frequent.size());
    for (std::size_t f = 0; f < frequent.size(); ++f) {
        const std::uint32_t rgb = frequent[f].second;
        const std::size_t own = group[home_of[f]];
        const auto at = std::find(kept.begin(), kept.end(), own);
        std::size_t nearest = static_cast<std::size_t>(at - kept.begin());
        if (at == kept.end()) {
            const Lab lab = lab_of_rgb(rgb);
            nearest = 0;
            for (std::size_t k = 1; k < means.size(); ++k) {
                if (distance_squared(lab, means[k]) < distance_squared(lab, means[nearest])) nearest = k;
            }
        }
        snapped.emplace_back(rgb, colours_of[kept[nearest]].mean);
    }
    std::sort(snapped.begin(), snapped.end());
    RgbaImage out = picture;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = out.pixels.data() + i * rgba_channels;
        if (p[3] < opaque_alpha) continue;
        const std::uint32_t rgb = rgb_of(p);
        const auto found = std::lower_bound(snapped.begin(), snapped.end(), std::pair{rgb, std::uint32_t{0}});
        const std::uint32_t mean = found->second;
        p[0] = static_cast<std::uint8_t>(mean >> 16);
        p[1] = static_cast<std::uint8_t>(mean >> 8);
        p[2] = static_cast<std::uint8_t>(mean);
    }
    return out;
}

}  // namespace qvk::prep::detail
