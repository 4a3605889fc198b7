// SPDX-License-Identifier: MIT
// The packing rules stated plainly, as a model for the packer's tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qvk/qvk.hpp"

namespace qvk::test {

// The packing rules stated plainly, in one loop over the bytes, apart from the
// packer's scans: three to 130 equal bytes are a run block, every other byte
// goes into literal blocks that are cut after 127 bytes.
inline std::vector<std::uint8_t> packed_by_the_rules(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> literal;
    auto close_literal = [&] {
        if (literal.empty()) return;
        packed.push_back(static_cast<std::uint8_t>(literal.size()));
        packed.insert(packed.end(), literal.begin(), literal.end());
        literal.clear();
    };
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t run = 1;
        while (at + run < data.size() && run < qvk::max_run_length && data[at + run] == data[at]) ++run;
        if (run >= qvk::min_run_length) {
            close_literal();
            packed.push_back(static_cast<std::uint8_t>(run + qvk::run_code_bias));
            packed.push_back(data[at]);
            at += run;
            continue;
        }
        literal.push_back(data[at++]);
        if (literal.size() == qvk::max_literal_length) close_literal();
    }
    close_literal();
    packed.push_back(qvk::end_marker);
    return packed;
}

}  // namespace qvk::test
