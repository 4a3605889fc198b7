// SPDX-License-Identifier: MIT
#include "decode/memory_budget.h"

#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qvk::decode {
namespace {

#if defined(__GLIBC__)
// glibc raises its threshold for mapping a block on its own to the size of
// each such block freed, and then keeps blocks of that size in the freeing
// thread's arena: a batch's peak memory would become the sum of every
// thread's largest picture, whatever the budget lets run at once. A fixed
// threshold maps every block of a picture's size on its own, and gives it
// back to the system when it is freed. Set before main, once, for the process.
constexpr int own_mapping_bytes = 1 << 20;
[[maybe_unused]] const bool pictures_mapped_alone = mallopt(M_MMAP_THRESHOLD, own_mapping_bytes) == 1;
#endif

// The reservations this thread holds, in any budget.
thread_local int reservations_here = 0;

}  // namespace

MemoryBudget::Reservation MemoryBudget::reserve(std::size_t bytes)
{
    std::unique_lock lock(mutex_);
    if (reservations_here == 0) {
        freed_.wait(lock, [&] { return holders_ == 0 || held_ + bytes <= capacity_; });
    }
    held_ += bytes;
    ++holders_;
    ++reservations_here;
    const std::thread::id holder = std::this_thread::get_id();
    return {this, [bytes, holder](MemoryBudget* budget) {
                // Dropped on another thread, it stays counted for its own,
                // which then never waits: a smaller budget, never a deadlock.
                if (std::this_thread::get_id() == holder) --reservations_here;
                budget->release(bytes);
            }};
}

void MemoryBudget::release(std::size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
        --holders_;
    }
    freed_.notify_all();
}

std::size_t MemoryBudget::held() const
{
    const std::lock_guard lock(mutex_);
    return held_;
}

MemoryBudget& shared_memory_budget()
{
    static MemoryBudget budget(batch_memory_budget);
    return budget;
}

}  // namespace qvk::decode
