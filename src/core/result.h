// SPDX-License-Identifier: MIT
// The one result type below the programs (the OS layer, the decoders, the
// conversion, the tools' support): a value, or the reason it could not be
// had, worded for "TOOL: NAME: reason".
#pragma once

#include <concepts>
#include <string>
#include <utility>
#include <variant>

namespace qvk {

struct Failure {
    std::string message;
};

template <typename Value = std::monostate>
class [[nodiscard]] Result {
public:
    Result() requires std::same_as<Value, std::monostate> = default;
    Result(Value value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<Value>(state_); }
    explicit operator bool() const { return ok(); }
    Value& value() { return std::get<Value>(state_); }
    const Value& value() const { return std::get<Value>(state_); }
    Value& operator*() { return value(); }
    const Value& operator*() const { return value(); }
    Value* operator->() { return &value(); }
    const Value* operator->() const { return &value(); }
    const std::string& message() const { return std::get<Failure>(state_).message; }

private:
    std::variant<Value, Failure> state_;
};

}  // namespace qvk
