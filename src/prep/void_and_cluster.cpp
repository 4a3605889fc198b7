// SPDX-License-Identifier: MIT
// Ulichney's void-and-cluster, in integers but for the weights' table.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "prep/blue_noise.h"
#include "prep/colour.h"

namespace qvk::prep::detail {

namespace {

using std::int64_t;

// Ulichney's energy: a Gaussian of sigma 1.5 pixels over the wrapped
// distance, in fixed point so that sums and comparisons are exact.
constexpr double sigma_squared_twice = 2 * 1.5 * 1.5;
constexpr double inverse_e = 0.36787944117144232160;
constexpr double weight_scale = 1 << 24;
// The first pattern's share of the cells, as Ulichney starts it.
constexpr int initial_share = 10;

class Energy {
public:
    explicit Energy(int size) : size_(size), cells_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
    {
        weight_.resize(cells_);
        for (int dy = 0; dy < size; ++dy) {
            for (int dx = 0; dx < size; ++dx) {
                const int wx = std::min(dx, size - dx);
                const int wy = std::min(dy, size - dy);
                const double w = power(inverse_e, (wx * wx + wy * wy) / sigma_squared_twice) * weight_scale;
                weight_[index(dx, dy)] = static_cast<int64_t>(w + 0.5);
            }
        }
        energy_.assign(cells_, 0);
        on_.assign(cells_, false);
    }

    void set(std::size_t cell, bool on)
    {
        on_[cell] = on;
        const int cx = static_cast<int>(cell % static_cast<std::size_t>(size_));
        const int cy = static_cast<int>(cell / static_cast<std::size_t>(size_));
        for (int y = 0; y < size_; ++y) {
            const int dy = (y - cy + size_) % size_;
            for (int x = 0; x < size_; ++x) {
                const int64_t w = weight_[index((x - cx + size_) % size_, dy)];
                energy_[index(x, y)] += on ? w : -w;
            }
        }
    }

    bool on(std::size_t cell) const { return on_[cell]; }

    // The lit cell of the most energy (the tightest cluster), or the unlit
    // one of the least (the largest void); the first on a tie.
    std::size_t tightest_cluster() const { return extreme(true); }
    std::size_t largest_void() const { return extreme(false); }

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(x); }

    std::size_t extreme(bool lit) const
    {
        std::size_t best = cells_;
        for (std::size_t i = 0; i < cells_; ++i) {
            if (on_[i] != lit) continue;
            if (best == cells_ || (lit ? energy_[i] > energy_[best] : energy_[i] < energy_[best])) best = i;
        }
        return best;
    }

    int size_;
    std::size_t cells_;
    std::vector<int64_t> weight_;
    std::vector<int64_t> energy_;
    std::vector<bool> on_;
};

}  // namespace

std::vector<std::uint16_t> void_and_cluster(int size)
{
    Energy energy(size);
    const std::size_t cells = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    // A first pattern from a fixed linear congruential sequence.
    std::uint32_t state = 1;
    std::size_t lit = 0;
    while (lit < cells / initial_share) {
        state = state * 1664525u + 1013904223u;
        const std::size_t cell = (state >> 8) % cells;
        if (energy.on(cell)) continue;
        energy.set(cell, true);
        ++lit;
    }
    // Swap clusters into voids until the pattern is even.
    for (std::size_t step = 0; step < cells; ++step) {
        const std::size_t cluster = energy.tightest_cluster();
        energy.set(cluster, false);
        const std::size_t gap = energy.largest_void();
        energy.set(gap, true);
        if (gap == cluster) break;
    }
    const Energy prototype = energy;
    std::vector<std::uint16_t> rank(cells);
    for (std::size_t r = lit; r-- > 0;) {
        const std::size_t cluster = energy.tightest_cluster();
        energy.set(cluster, false);
        rank[cluster] = static_cast<std::uint16_t>(r);
    }
    // With a linear energy the tightest cluster of the unlit cells is the
    // largest void of the lit ones: one loop fills the rest.
    energy = prototype;
    for (std::size_t r = lit; r < cells; ++r) {
        const std::size_t gap = energy.largest_void();
        energy.set(gap, true);
        rank[gap] = static_cast<std::uint16_t>(r);
    }
    return rank;
}

}  // namespace qvk::prep::detail
