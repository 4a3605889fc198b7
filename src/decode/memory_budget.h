// SPDX-License-Identifier: MIT
// The memory that decoded pictures may hold at once, shared by every thread
// of a batch: a decoder reserves a picture's bytes before allocating them,
// and waits while the other threads' pictures fill the budget. A picture
// larger than the whole budget still decodes, alone, so the budget orders
// the work and never refuses a picture that the limits allow.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace qvk::decode {

// For a batch of hostile files: their pictures, a few at a time, stay
// within the memory goal for a batch.
constexpr std::size_t batch_memory_budget = std::size_t{40} << 20;

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t bytes) : capacity_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Held bytes; given back when the last copy goes.
    using Reservation = std::shared_ptr<void>;

    // Waits until the bytes fit beside what other threads hold, or until no
    // other thread holds any. A thread that already holds a reservation
    // never waits, so that it cannot wait for itself.
    [[nodiscard]] Reservation reserve(std::size_t bytes);

    [[nodiscard]] std::size_t held() const;

private:
    void release(std::size_t bytes);

    std::size_t capacity_;
    std::size_t held_ = 0;
    int holders_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
};

// The budget every decode shares unless its hint names another.
MemoryBudget& shared_memory_budget();

}  // namespace qvk::decode
