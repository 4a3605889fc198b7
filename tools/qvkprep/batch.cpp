// SPDX-License-Identifier: MIT
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qvkprep {

void run_batch(std::size_t count, int threads, const std::function<Outcome(std::size_t)>& work,
               const std::function<void(std::size_t, Outcome&)>& deliver)
{
    struct Slot {
        Outcome outcome;
        bool ready = false;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};

    const auto worker = [&] {
        // Each fetch-and-increment claims an index no other worker gets; the counter ends past
        // count, once for each worker.
        for (std::size_t i = next++; i < count; i = next++) {
            Outcome outcome = work(i);
            {
                const std::lock_guard lock(mutex);
                slots[i].outcome = std::move(outcome);
                slots[i].ready = true;
            }
            // Outside the lock: the caller, woken, takes it at once.
            finished.notify_one();
        }
    };
    // Zero or negative threads count as one, and 8 threads for 3 inputs start only 3 workers.
    const std::size_t workers = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1)));
    // Declared after the slots, mutex and counter, so its destructor joins the workers before
    // those are destroyed.
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(worker);

    for (std::size_t i = 0; i < count; ++i) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            // The ready test covers an outcome stored before this wait began, and sends the caller
            // back to sleep when a later slot woke it.
            finished.wait(lock, [&] { return slots[i].ready; });
            outcome = std::move(slots[i].outcome);
        }
        // Called with the mutex released, so a slow deliver does not stop workers storing
        // outcomes.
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
    // 5 of 10 fills 20 cells and a total of 0 fills all 40; done must not exceed total_, or the
    // unsigned subtraction below wraps.
    const std::size_t filled = total_ == 0 ? bar_width : done * bar_width / total_;
    std::string bar(filled, '#');
    bar.append(bar_width - filled, '.');
    std::fprintf(terminal_, "\r[%s] %zu/%zu", bar.c_str(), done, total_);
    std::fflush(terminal_);
    drawn_ = true;
}

void ProgressBar::clear()
{
    // A bar that was never drawn, or is already cleared, sends no escape codes.
    if (!drawn_) return;
    // Erase to the end of the line (ECMA-48 EL), then back to its start.
    std::fputs("\r\x1b[K", terminal_);
    std::fflush(terminal_);
    drawn_ = false;
}

}  // namespace qvkprep
