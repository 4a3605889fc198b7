// SPDX-License-Identifier: MIT
#include "driver/messages.h"

#include <iterator>

namespace qvk::driver {
namespace {

template <typename Code>
struct Entry {
    Code status;
    StatusMessage message;
};

// The header check's refusals, in the order it makes them.
constexpr Entry<Status> header_messages[] = {
    {Status::ok, {"", ConverterExit::success}},  // the conversion follows
    {Status::not_bitmap, {"%s isn't Bitmap File.\n", ConverterExit::failed}},
    {Status::too_large, {"Picture size too large.\n", ConverterExit::failed}},
    // "Parette" is the program's text since its first version, kept as users
    // and their scripts know it: not a typo to fix.
    {Status::bad_bit_count, {"Invalid Parette Code.\n", ConverterExit::failed}},
    {Status::compressed, {"Unknown Format.\n", ConverterExit::failed}},
    {Status::negative_width, {"Invalid Picture Size.\n", ConverterExit::failed}},
};

constexpr Entry<ConversionStatus> conversion_messages[] = {
    {ConversionStatus::success, {"", ConverterExit::success}},  // "Completed." and the run time
    {ConversionStatus::work_not_created, {"Work File Cannot Open\n", ConverterExit::failed}},
    {ConversionStatus::work_write_error, {"Work File Write Error.\n", ConverterExit::failed}},
    {ConversionStatus::out_write_error, {"Out-File Write Error.\n", ConverterExit::failed}},
    {ConversionStatus::work_not_reopened, {"Work File Cannot Reopen.\n", ConverterExit::not_done}},
    {ConversionStatus::in_read_error, {"In-File Read Error.\n", ConverterExit::not_done}},
    {ConversionStatus::work_read_error, {"Work File Read Error.\n", ConverterExit::not_done}},
};

// Each table holds every status once, at the index of its value.
template <typename Code, std::size_t n>
constexpr bool indexed_by_status(const Entry<Code> (&table)[n], std::size_t count)
{
    if (n != count) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<std::size_t>(table[i].status) != i) return false;
    }
    return true;
}
static_assert(indexed_by_status(conversion_messages, conversion_status_count),
              "one message per conversion status, in order");

}  // namespace

StatusMessage header_message(Status status)
{
    for (const Entry<Status>& entry : header_messages) {
        if (entry.status == status) return entry.message;
    }
    return header_messages[0].message;  // no refusal of the header check's
}

StatusMessage conversion_message(ConversionStatus status)
{
    return conversion_messages[static_cast<std::size_t>(status)].message;
}

}  // namespace qvk::driver
