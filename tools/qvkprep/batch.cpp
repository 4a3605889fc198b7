// SPDX-License-Identifier: MIT
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qvkprep {

void run_batch(std::size_t count, int threads, const std::function<Outcome(std::size_t)>& work,
               const std::function<void(std::size_t, Outcome&)>& deliver)
{
    // Each outcome is handed over through its own flag, and no lock: with
    // one lock for all, every worker would queue on it once a file, and on
    // the caller woken while the lock is still held.
    struct Slot {
        Outcome outcome;
        std::atomic<int> ready{0};
    };
    std::vector<Slot> slots(count);
    std::atomic<std::size_t> next{0};

    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            slots[i].outcome = work(i);
            slots[i].ready.store(1, std::memory_order_release);
            slots[i].ready.notify_one();
        }
    };
    const std::size_t workers = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(worker);

    for (std::size_t i = 0; i < count; ++i) {
        slots[i].ready.wait(0, std::memory_order_acquire);
        Outcome outcome = std::move(slots[i].outcome);
        slots[i].outcome = Outcome{};
        deliver(i, outcome);
    }
}

ProgressBar::ProgressBar(std::FILE* terminal, std::size_t total, bool shown)
    : terminal_(terminal), total_(total), shown_(shown)
{
}

void ProgressBar::show(std::size_t done)
{
    if (!shown_) return;
    constexpr std::size_t bar_width = 40;
    const std::size_t filled = total_ == 0 ? bar_width : done * bar_width / total_;
    std::string bar(filled, '#');
    bar.append(bar_width - filled, '.');
    std::fprintf(terminal_, "\r[%s] %zu/%zu", bar.c_str(), done, total_);
    std::fflush(terminal_);
    drawn_ = true;
}

void ProgressBar::clear()
{
    if (!drawn_) return;
    // Erase to the end of the line (ECMA-48 EL), then back to its start.
    std::fputs("\r\x1b[K", terminal_);
    std::fflush(terminal_);
    drawn_ = false;
}

}  // namespace qvkprep
