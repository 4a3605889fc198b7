// SPDX-License-Identifier: MIT
#include "prep/spread.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "prep/colour.h"

namespace qvk::prep::detail {

namespace {

using std::int32_t;
using std::int64_t;

// Gives every pixel a grey level so that equal colours share one level and, where the fixed levels
// allow it, a lighter colour never gets a lower level than a darker one. spread_levels merges the
// pixels into distinct colours, takes each one's lightness from its mean luma and sorts them.
// choose then picks the levels by dynamic programming over that order, and the result goes back to
// the pixels through index_of. luma, fixed and out must each hold at least as many elements as
// rgb, since all are indexed by pixel and out is not resized.
constexpr int no_level = -1;
// Marks a state that cannot be reached; it is tested before any cost is added, as adding to it
// would overflow.
constexpr int64_t infinite = std::numeric_limits<int64_t>::max();

struct Colour {
    std::uint32_t rgb = 0;
    std::size_t count = 0;
    int64_t luma_sum = 0;
    int32_t lightness = 0;
    int fixed = no_level;
};

// A level for every colour, lightness order kept, the most distinct levels
// and among those the least sum of count x (lightness error)^2; false when
// the fixed colours leave no such choice.
bool choose(const std::vector<const Colour*>& colours, const std::array<int32_t, level_count>& grey_lightness,
            std::vector<int>& chosen)
{
    const std::size_t n = colours.size();
    // best[i][k][d]: the least error of colours 0..i with colour i at level
    // k and d + 1 distinct levels used; from[...] the level of colour i - 1.
    using Table = std::array<std::array<int64_t, level_count>, level_count>;
    using From = std::array<std::array<std::int8_t, level_count>, level_count>;
    std::vector<Table> best(n);
    std::vector<From> from(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (auto& row : best[i]) row.fill(infinite);
        for (int k = 0; k < level_count; ++k) {
            // The other levels of a fixed colour stay infinite, so every path has to pass through
            // its fixed level.
            if (colours[i]->fixed != no_level && colours[i]->fixed != k) continue;
            const int64_t miss = colours[i]->lightness - grey_lightness[static_cast<std::size_t>(k)];
            const int64_t cost = miss * miss * static_cast<int64_t>(colours[i]->count);
            const auto kk = static_cast<std::size_t>(k);
            if (i == 0) {
                best[0][kk][0] = cost;
                continue;
            }
            // Starting from j <= k is what keeps the order: the next lighter colour may share a
            // level or go up, never down.
            for (int j = 0; j <= k; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                for (std::size_t d = 0; d < level_count; ++d) {
                    if (best[i - 1][jj][d] == infinite) continue;
                    // d is one less than the number of levels used: levels 0, 0, 2 give d = 0, 0,
                    // 1.
                    const std::size_t nd = d + (k > j ? 1 : 0);
                    if (nd >= level_count) continue;
                    const int64_t total = best[i - 1][jj][d] + cost;
                    if (total < best[i][kk][nd]) {
                        best[i][kk][nd] = total;
                        from[i][kk][nd] = static_cast<std::int8_t>(j);
                    }
                }
            }
        }
    }
    int level = no_level;
    std::size_t distinct = 0;
    // The highest reachable d wins before any error is compared, so one more distinct level
    // outweighs any gain in closeness. Within that d the least error wins, and the lower level on
    // a tie.
    for (std::size_t d = level_count; d-- > 0 && level == no_level;) {
        for (int k = 0; k < level_count; ++k) {
            const int64_t cost = best[n - 1][static_cast<std::size_t>(k)][d];
            if (cost != infinite && (level == no_level || cost < best[n - 1][static_cast<std::size_t>(level)][d])) {
                level = k;
                distinct = d;
            }
        }
    }
    if (level == no_level) return false;
    chosen.assign(n, 0);
    // Walks back from the lightest colour. distinct has to drop before level changes, because from
    // is indexed by the count that held at the colour being visited. At level 2 with distinct 1, a
    // previous level of 0 leads to distinct 0.
    for (std::size_t i = n; i-- > 0;) {
        chosen[i] = level;
        if (i == 0) break;
        const int previous = from[i][static_cast<std::size_t>(level)][distinct];
        if (previous < level) --distinct;
        level = previous;
    }
    return true;
}

}  // namespace

void spread_levels(const std::vector<std::uint32_t>& rgb, const std::vector<int32_t>& luma,
                   const std::vector<std::int8_t>& fixed, const Greys& greys, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint32_t> distinct = rgb;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<Colour> colours(distinct.size());
    std::vector<std::uint32_t> index_of(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // Every rgb value is present in distinct, so the lower bound is always an exact match.
        const auto at = static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), rgb[i]) - distinct.begin());
        index_of[i] = static_cast<std::uint32_t>(at);
        Colour& colour = colours[at];
        colour.rgb = rgb[i];
        ++colour.count;
        colour.luma_sum += luma[i];
        // The last pixel of a colour decides its fixed level, so pixels of equal colour are
        // expected to agree.
        colour.fixed = fixed[i];
    }
    for (Colour& colour : colours) {
        // count is at least 1, as each entry came from a pixel. The mean is cut to a whole number:
        // lumas 10 and 11 give 10.
        colour.lightness = lightness_of_linear(static_cast<int32_t>(colour.luma_sum / static_cast<int64_t>(colour.count)));
    }
    std::array<int32_t, level_count> grey_lightness{};
    for (std::size_t k = 0; k < level_count; ++k) grey_lightness[k] = lightness_of_linear(linear_of_srgb[greys[k]]);

    std::vector<const Colour*> order;
    for (const Colour& colour : colours) order.push_back(&colour);
    std::sort(order.begin(), order.end(), [](const Colour* a, const Colour* b) {
        // Ties fall back to rgb, which is unique here, so the order and the chosen levels do not
        // depend on how the sort treats equals.
        return a->lightness != b->lightness ? a->lightness < b->lightness : a->rgb < b->rgb;
    });
    std::vector<int> chosen;
    // This fails when, say, a darker colour is fixed at 2 and a lighter one at 1.
    if (!choose(order, grey_lightness, chosen)) {
        // The fixed colours reverse lightness order: the free ones alone.
        std::vector<const Colour*> free;
        for (const Colour* colour : order) {
            if (colour->fixed == no_level) free.push_back(colour);
        }
        std::vector<int> free_chosen;
        // Without fixed colours a choice always exists, if only one level for all, so the result
        // needs no check.
        if (!free.empty()) choose(free, grey_lightness, free_chosen);
        chosen.clear();
        std::size_t next = 0;
        // free_chosen follows the order of the free colours, so next advances only on those.
        for (const Colour* colour : order) chosen.push_back(colour->fixed != no_level ? colour->fixed : free_chosen[next++]);
    }
    std::vector<std::uint8_t> level_of(colours.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // order points into colours, so the pointer difference is the colour's index there, the
        // same one index_of holds.
        level_of[static_cast<std::size_t>(order[i] - colours.data())] = static_cast<std::uint8_t>(chosen[i]);
    }
    for (std::size_t i = 0; i < rgb.size(); ++i) out[i] = level_of[index_of[i]];
}

}  // namespace qvk::prep::detail
