// SPDX-License-Identifier: MIT
#include "prep/assign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "prep/colour.h"

namespace qvk::prep::detail {

namespace {

constexpr int no_level = -1;
constexpr std::size_t levels = level_count;
constexpr std::size_t no_major = levels;  // the DP's "level of the latest major group" before there is one
constexpr std::size_t major_states = levels + 1;

// Colours closer than this (dE76) look the same side by side.
constexpr double look_alike = 3.0;
// Colours this far apart (dE76) are clearly different colours.
constexpr double clearly_apart = 10.0;
// A colour covering more than this share of a frame is part of what the
// frame shows: it must not melt into the background.
constexpr std::size_t visible_per_cent = 1;
constexpr std::size_t per_cent = 100;

// The cost of a choice is one number, each rule's term weighted far above
// the next rule's so that a lower rule only breaks the ties of those above.
// A colour covering a frame that has free levels, on the background's
// level: the sprite would vanish, worse than any merge of colours.
constexpr double cost_vanishes = 1e16;
// Two clearly different colours seen together on one level: a detail
// lost. Plus a share for their distance, so that the closest share first
// (dE76 stays far below cost_merge / cost_merge_per_distance), unless that
// leaves the picture's mean lightness off (see max_mean_pull); a tenth of
// a dE76 still outweighs cost_occupied.
constexpr double cost_merge = 1e12;
constexpr double cost_merge_per_distance = 1e7;
// An exact grey of the panel off its own level, in a picture drawn in the
// panel's greys alone: the artist drew for the panel and meant them; only a
// vanishing sprite moves one.
constexpr double cost_inexact = 1e14;
// A colour on the background's level or on a pinned colour's: allowed only
// where no level is free.
constexpr double cost_occupied = 1e6;
// Clearly different colours that no frame shows together on one level
// (two sprites' bodies): nothing is lost on screen, but their own levels are
// better where free; the closest share first here too.
constexpr double cost_merge_unseen = 1e5;
constexpr double cost_merge_unseen_per_distance = 1e2;
// Below all of them the pixel-weighted mean of the squared L* error, at
// most 100^2: each level's grey near its colours' lightness. In its units,
// two distinct colours seen together on one level though not clearly
// different (a sprite's cream body on white): as bad as moving the smaller
// one this many L* (squared), so that free levels keep them apart but dark
// or pale art is not stretched to black and white for them.
constexpr double cost_merge_near = 30.0 * 30.0;
// A mean lightness this far (L*) from the colours' own makes the whole
// picture look darker or paler than drawn.
constexpr double max_mean_error = 15.0;
// The pull toward the mean, per L* of mean error, in the cost's units. The
// mean error of any choice lies within 100 L* either way, so two choices'
// pulls differ by at most 200 times the pull: at its most, half a merge of
// clearly different colours seen together, so no pull ever merges them.
constexpr double max_mean_pull = cost_merge / (2 * 2 * 100.0);
// The first pull tried: a squared L* of a level's error per L* of the
// mean, far too little to outweigh the lightness term, so the doubling
// starts below the least pull that changes a choice.
constexpr double min_mean_pull = 1.0;
// Halvings between a pull that is enough and half of it: the least pull
// within a part in a thousand, which leaves the ties below it alone.
constexpr int mean_pull_halvings = 10;

struct Group {
    double lightness = 0;
    double a = 0;
    double b = 0;
    std::size_t count = 0;
    int pinned = no_level;
    std::size_t pinned_count = 0;  // pixels of the pinned member whose level the group takes
    int exact = no_level;          // the level of its largest exact grey
    std::size_t exact_count = 0;
    bool major = false;            // takes part in keeping clearly different colours apart
    bool vanishes = false;         // may not take the background's level
    bool translucent = true;       // every member is
    std::vector<std::size_t> frames;  // sorted
    // Its colours, where they are few enough to weigh each pair.
    std::vector<const ArtColour*> members;
};

template <typename One, typename Other>
double centre_distance(const One& one, const Other& other)
{
    const double dl = one.lightness - other.lightness;
    const double da = one.a - other.a;
    const double db = one.b - other.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

double distance(const ArtColour& one, const ArtColour& other) { return centre_distance(one, other); }

// Two groups are as far apart as their farthest members: a chain of
// look-alikes can reach close to a colour that is clearly different from
// its other end, and that pair is a difference the artist drew.
double distance(const Group& one, const Group& other)
{
    if (one.members.empty() || other.members.empty()) return centre_distance(one, other);
    double farthest = 0;
    for (const ArtColour* x : one.members) {
        for (const ArtColour* y : other.members) farthest = std::max(farthest, distance(*x, *y));
    }
    return farthest;
}

std::size_t root(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// A group for each colour. Few colours: chained, so that no two look-alikes
// ever part. Many (blends, anti-aliasing): each joins the nearest look-alike
// of a more common colour that leads a group, so that a gradient's steps
// never chain into one group; no group spans more than twice look_alike.
std::vector<std::size_t> group_colours(std::span<const ArtColour> colours)
{
    const std::size_t n = colours.size();
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    if (n <= art_max_colours) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (distance(colours[i], colours[j]) < look_alike) parent[root(parent, i)] = root(parent, j);
            }
        }
        for (std::size_t i = 0; i < n; ++i) parent[i] = root(parent, i);
        return parent;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return colours[x].count > colours[y].count; });
    // Leaders in cells of look_alike on a side: a look-alike lies in one of
    // the 27 cells around a colour's.
    const auto cell = [](double v) { return static_cast<std::int64_t>(std::floor(v / look_alike)); };
    constexpr std::int64_t span = 1 << 10;  // cells per axis, more than Lab's range needs
    const auto key = [](std::int64_t l, std::int64_t a, std::int64_t b) { return ((l + span / 2) * span + a + span / 2) * span + b + span / 2; };
    std::unordered_map<std::int64_t, std::vector<std::size_t>> leaders;
    for (const std::size_t i : order) {
        const ArtColour& c = colours[i];
        const std::int64_t cl = cell(c.lightness);
        const std::int64_t ca = cell(c.a);
        const std::int64_t cb = cell(c.b);
        std::size_t best = i;
        double nearest = look_alike;
        for (std::int64_t dl = -1; dl <= 1; ++dl) {
            for (std::int64_t da = -1; da <= 1; ++da) {
                for (std::int64_t db = -1; db <= 1; ++db) {
                    const auto found = leaders.find(key(cl + dl, ca + da, cb + db));
                    if (found == leaders.end()) continue;
                    for (const std::size_t leader : found->second) {
                        const double d = distance(c, colours[leader]);
                        if (d < nearest || (d == nearest && best != i && leader < best)) {
                            nearest = d;
                            best = leader;
                        }
                    }
                }
            }
        }
        if (nearest < look_alike) {
            parent[i] = best;
        } else {
            leaders[key(cl, ca, cb)].push_back(i);
        }
    }
    return parent;
}

bool seen_together(const Group& one, const Group& other)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < one.frames.size() && j < other.frames.size()) {
        if (one.frames[i] == other.frames[j]) return true;
        if (one.frames[i] < other.frames[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

double merge_cost(const Group& one, const Group& other, double opaque_pixels)
{
    const double d = distance(one, other);
    if (d < clearly_apart) {
        const double smaller = static_cast<double>(std::min(one.count, other.count)) / opaque_pixels;
        return d < look_alike || !seen_together(one, other) ? 0 : cost_merge_near * smaller;
    }
    return seen_together(one, other) ? cost_merge + cost_merge_per_distance * d
                                     : cost_merge_unseen + cost_merge_unseen_per_distance * d;
}

struct Chain {
    std::vector<std::size_t> order;  // the free groups, darkest first
    std::vector<int> level;          // of each, in that order
};

// Each free group's cost on each level: its lightness error, and what
// sharing the level with the background or pinned colours costs.
std::vector<std::array<double, levels>> level_costs(const std::vector<Group>& groups, const Chain& chain,
                                                    const std::array<double, levels>& grey_lightness,
                                                    ArtBackground background, double opaque_pixels)
{
    // The pinned levels, and the major pinned groups on each, which the
    // major free ones must keep apart from as from each other.
    std::array<bool, levels> pinned{};
    std::array<std::vector<const Group*>, levels> pinned_at;
    for (const Group& g : groups) {
        if (g.pinned == no_level) continue;
        pinned[static_cast<std::size_t>(g.pinned)] = true;
        if (g.major) pinned_at[static_cast<std::size_t>(g.pinned)].push_back(&g);
    }
    std::vector<std::array<double, levels>> costs(chain.order.size());
    for (std::size_t i = 0; i < chain.order.size(); ++i) {
        const Group& g = groups[chain.order[i]];
        for (std::size_t k = 0; k < levels; ++k) {
            const double miss = g.lightness - grey_lightness[k];
            double cost = static_cast<double>(g.count) * miss * miss / opaque_pixels;
            if (g.exact != no_level && static_cast<std::size_t>(g.exact) != k) cost += cost_inexact;
            if (background.present && !g.translucent && k == static_cast<std::size_t>(background.level))
                cost += g.vanishes ? cost_vanishes : cost_occupied;
            if (pinned[k]) {
                cost += cost_occupied;
                double merge = 0;
                for (const Group* pin : pinned_at[k]) merge = std::max(merge, merge_cost(g, *pin, opaque_pixels));
                if (g.major) cost += merge;
            }
            costs[i][k] = cost;
        }
    }
    return costs;
}

// Up to this many free groups, every pair of major groups that share a
// level is weighed; beyond (blends of many colours), each with its major
// neighbour in lightness order only.
constexpr std::size_t max_weighed_groups = 256;

// The free groups in lightness order, each level taking a run of them (or
// none): a DP over the runs, each run's cost its groups' level costs and
// the merges of every pair of its major groups.
void place_runs(const std::vector<Group>& groups, Chain& chain, const std::vector<std::array<double, levels>>& own,
                double opaque_pixels)
{
    const std::size_t n = chain.order.size();
    // merges[s * n + e]: the merges among the major groups s..e.
    std::vector<double> merges(n * n, 0.0);
    for (std::size_t e = 0; e < n; ++e) {
        double with_e = 0;  // e's merges with the groups s..e-1
        for (std::size_t s = e; s-- > 0;) {
            const Group& one = groups[chain.order[s]];
            const Group& other = groups[chain.order[e]];
            if (one.major && other.major) with_e += merge_cost(one, other, opaque_pixels);
            merges[s * n + e] = merges[s * n + e - 1] + with_e;
        }
    }
    // best[k][e]: the least cost of groups 0..e-1 on levels below k;
    // start[k][e]: where level k - 1's run begins, e for none.
    constexpr double unreached = std::numeric_limits<double>::infinity();
    std::array<std::vector<double>, levels + 1> best;
    std::array<std::vector<std::size_t>, levels + 1> start;
    for (auto& row : best) row.assign(n + 1, unreached);
    for (auto& row : start) row.assign(n + 1, 0);
    best[0][0] = 0;
    for (std::size_t k = 0; k < levels; ++k) {
        for (std::size_t e = 0; e <= n; ++e) {
            best[k + 1][e] = best[k][e];
            start[k + 1][e] = e;
            double run = 0;  // the level costs of groups s..e-1 on level k
            for (std::size_t s = e; s-- > 0;) {
                run += own[s][k];
                if (best[k][s] == unreached) continue;
                const double cost = best[k][s] + run + merges[s * n + e - 1];
                if (cost < best[k + 1][e]) {
                    best[k + 1][e] = cost;
                    start[k + 1][e] = s;
                }
            }
        }
    }
    std::size_t e = n;
    for (std::size_t k = levels; k-- > 0;) {
        const std::size_t s = start[k + 1][e];
        for (std::size_t i = s; i < e; ++i) chain.level[i] = static_cast<int>(k);
        e = s;
    }
}

// The same for many groups: a DP whose state is the level of the latest
// group and of the latest major group, for the merges of major neighbours.
void place_neighbours(const std::vector<Group>& groups, Chain& chain, const std::vector<std::array<double, levels>>& own,
                      double opaque_pixels)
{
    const std::size_t n = chain.order.size();
    // A state is the latest group's level times major_states plus the latest major group's level.
    constexpr std::size_t states = levels * major_states;
    constexpr std::size_t start = no_major;  // before the first group: level 0, no major group
    constexpr double unreached = std::numeric_limits<double>::infinity();
    std::array<double, states> best{};
    best.fill(unreached);
    std::vector<std::array<std::uint8_t, states>> from(n);
    std::size_t last_major = n;  // none yet
    for (std::size_t i = 0; i < n; ++i) {
        const Group& g = groups[chain.order[i]];
        std::array<double, states> next{};
        next.fill(unreached);
        const double merge = g.major && last_major < n ? merge_cost(groups[chain.order[last_major]], g, opaque_pixels) : 0;
        for (std::size_t s = 0; s < states; ++s) {
            const double before = i == 0 ? (s == start ? 0.0 : unreached) : best[s];
            if (before == unreached) continue;
            const std::size_t j = s / major_states;
            const std::size_t m = s % major_states;
            for (std::size_t k = j; k < levels; ++k) {
                double cost = before + own[i][k];
                std::size_t nm = m;
                if (g.major) {
                    if (m == k) cost += merge;
                    nm = k;
                }
                const std::size_t t = k * major_states + nm;
                if (cost < next[t]) {
                    next[t] = cost;
                    from[i][t] = static_cast<std::uint8_t>(s);
                }
            }
        }
        best = next;
        if (g.major) last_major = i;
    }
    std::size_t state = static_cast<std::size_t>(std::min_element(best.begin(), best.end()) - best.begin());
    for (std::size_t i = n; i-- > 0;) {
        chain.level[i] = static_cast<int>(state / major_states);
        state = from[i][state];
    }
}

// The mean L* of the picture's colours as their levels show them, less
// their own mean: how much paler (or darker) the whole picture looks.
double mean_error(const std::vector<Group>& groups, const Chain& chain, const std::array<double, levels>& grey_lightness,
                  double opaque_pixels)
{
    double error = 0;
    for (std::size_t i = 0; i < chain.order.size(); ++i) {
        const Group& g = groups[chain.order[i]];
        error += static_cast<double>(g.count) * (grey_lightness[static_cast<std::size_t>(chain.level[i])] - g.lightness);
    }
    for (const Group& g : groups) {
        if (g.pinned != no_level) error += static_cast<double>(g.count) * (grey_lightness[static_cast<std::size_t>(g.pinned)] - g.lightness);
    }
    return error / opaque_pixels;
}

// The free groups in lightness order, each at a level no lower than the
// one before. Where the choice leaves the picture's mean lightness more
// than max_mean_error off, a pull on every level toward the mean (the
// least that brings it back within, found by doubling then halving) is
// weighed in: it may overrule the closest-share-first order and the terms
// below it, never a merge, a vanishing sprite or a pin.
void place(const std::vector<Group>& groups, Chain& chain, const std::array<double, levels>& grey_lightness,
           ArtBackground background, double opaque_pixels)
{
    chain.level.assign(chain.order.size(), 0);
    if (chain.order.empty()) return;
    const auto own = level_costs(groups, chain, grey_lightness, background, opaque_pixels);
    // The placement under a pull of `pull` per L* of mean error toward the
    // source's mean (sense: +1 where it shows too pale), and its mean error.
    const auto solve = [&](double pull, double sense) {
        auto pulled = own;
        for (std::size_t i = 0; i < chain.order.size(); ++i) {
            const Group& g = groups[chain.order[i]];
            for (std::size_t k = 0; k < levels; ++k)
                pulled[i][k] += pull * sense * static_cast<double>(g.count) * (grey_lightness[k] - g.lightness) / opaque_pixels;
        }
        if (chain.order.size() <= max_weighed_groups) {
            place_runs(groups, chain, pulled, opaque_pixels);
        } else {
            place_neighbours(groups, chain, pulled, opaque_pixels);
        }
        return mean_error(groups, chain, grey_lightness, opaque_pixels);
    };
    const double error = solve(0, 0);
    if (std::abs(error) <= max_mean_error) return;
    const double sense = error > 0 ? 1.0 : -1.0;
    const Chain unpulled = chain;
    double pull = min_mean_pull;
    while (pull <= max_mean_pull && sense * solve(pull, sense) > max_mean_error) pull *= 2;
    if (pull > max_mean_pull) {
        chain = unpulled;  // the rules above leave no choice within reach
        return;
    }
    // The mean error falls as the pull grows: halve the step toward the least pull that is enough.
    double enough = pull;
    double short_of = pull / 2;
    for (int step = 0; step < mean_pull_halvings; ++step) {
        const double middle = (enough + short_of) / 2;
        (sense * solve(middle, sense) > max_mean_error ? short_of : enough) = middle;
    }
    solve(enough, sense);
}

}  // namespace

std::vector<std::uint8_t> assign_art_levels(std::span<const ArtColour> colours, std::span<const ArtFrame> frames,
                                            const Greys& greys, ArtBackground background)
{
    // Among other colours an exact grey is one more colour the artist
    // chose, not a promise of the panel's level; a mapped colour has its
    // level said, so the rest may still be drawn for the panel.
    const bool drawn_for_panel =
        std::all_of(colours.begin(), colours.end(), [](const ArtColour& c) { return c.exact != no_level || c.pinned != no_level; });
    const std::vector<std::size_t> leader = group_colours(colours);
    std::vector<std::size_t> group_of(colours.size());
    std::vector<Group> groups;
    std::vector<std::size_t> index_of_leader(colours.size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::size_t& index = index_of_leader[leader[i]];
        if (index == colours.size()) {
            index = groups.size();
            groups.emplace_back();
        }
        group_of[i] = index;
        Group& g = groups[index];
        const ArtColour& c = colours[i];
        const auto weight = static_cast<double>(c.count);
        g.lightness += c.lightness * weight;
        g.a += c.a * weight;
        g.b += c.b * weight;
        g.count += c.count;
        g.translucent = g.translucent && c.translucent;
        if (colours.size() <= art_max_colours) g.members.push_back(&c);
        // Look-alikes of a pinned colour join it; of two pins, the larger's.
        if (c.pinned != no_level && c.count >= g.pinned_count) {
            g.pinned = c.pinned;
            g.pinned_count = c.count;
        }
        if (drawn_for_panel && c.exact != no_level && c.count >= g.exact_count) {
            g.exact = c.exact;
            g.exact_count = c.count;
        }
    }
    std::size_t opaque = 0;
    for (Group& g : groups) {
        const double weight = std::max<double>(1.0, static_cast<double>(g.count));
        g.lightness /= weight;
        g.a /= weight;
        g.b /= weight;
        opaque += g.count;
    }
    // Where colours are many, the rare ones (edge blends) may fall in with
    // their neighbours; each colour of a drawn palette keeps its own level.
    for (Group& g : groups) g.major = groups.size() <= art_max_colours || g.count * per_cent >= opaque * visible_per_cent;

    // Each frame's groups and their pixels.
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> frame_groups(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        auto& list = frame_groups[f];
        for (const auto& [colour, count] : frames[f].colours) list.emplace_back(group_of[colour], count);
        std::sort(list.begin(), list.end());
        std::size_t out = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (out > 0 && list[out - 1].first == list[i].first) {
                list[out - 1].second += list[i].second;
            } else {
                list[out++] = list[i];
            }
        }
        list.resize(out);
        for (const auto& [g, count] : list) groups[g].frames.push_back(f);
    }
    const auto visible = [&](std::size_t f, std::size_t count) { return count * per_cent > frames[f].pixels * visible_per_cent; };
    // A frame of fewer colours than free levels leaves a level for each.
    if (background.present) {
        for (std::size_t f = 0; f < frames.size(); ++f) {
            for (const auto& [g, count] : frame_groups[f]) {
                if (visible(f, count) && frame_groups[f].size() < levels) groups[g].vanishes = true;
            }
        }
    }

    std::array<double, levels> grey_lightness{};
    for (std::size_t k = 0; k < levels; ++k) grey_lightness[k] = lightness_of_linear(linear_of_srgb[greys[k]]) / 100.0;
    Chain chain;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].pinned == no_level) chain.order.push_back(g);
    }
    std::stable_sort(chain.order.begin(), chain.order.end(),
                     [&](std::size_t x, std::size_t y) { return groups[x].lightness < groups[y].lightness; });
    std::vector<int> level(groups.size(), 0);
    // Placed again while a visible colour sits on the background's level in
    // a frame that leaves another level free: each round marks one more
    // colour, so it ends.
    for (std::size_t round = 0; round <= groups.size(); ++round) {
        place(groups, chain, grey_lightness, background, std::max<double>(1.0, static_cast<double>(opaque)));
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].pinned != no_level) level[g] = groups[g].pinned;
        }
        for (std::size_t i = 0; i < chain.order.size(); ++i) level[chain.order[i]] = chain.level[i];
        bool marked = false;
        for (std::size_t f = 0; background.present && f < frames.size(); ++f) {
            std::array<std::size_t, levels> used{};
            for (const auto& [g, count] : frame_groups[f]) ++used[static_cast<std::size_t>(level[g])];
            for (const auto& [g, count] : frame_groups[f]) {
                if (level[g] != background.level || groups[g].vanishes || groups[g].translucent || groups[g].pinned != no_level ||
                    !visible(f, count))
                    continue;
                for (std::size_t k = 0; k < levels; ++k) {
                    if (static_cast<int>(k) != background.level && used[k] == 0) {
                        groups[g].vanishes = true;
                        marked = true;
                        break;
                    }
                }
            }
        }
        if (!marked) break;
    }

    std::vector<std::uint8_t> out(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(colours[i].pinned != no_level ? colours[i].pinned : level[group_of[i]]);
    }
    return out;
}

}  // namespace qvk::prep::detail
