// SPDX-License-Identifier: MIT
#include "decode/memory_budget.h"

namespace qvk::prep {
namespace {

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
    return {this, [bytes](MemoryBudget* budget) { budget->release(bytes); }};
}

void MemoryBudget::release(std::size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
        --holders_;
    }
    // A reservation made on one thread may be dropped on another: the count
    // is of this thread's holdings as this thread sees them, never below 0.
    if (reservations_here > 0) --reservations_here;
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

}  // namespace qvk::prep
