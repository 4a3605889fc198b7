#include "driver/messages.h"

namespace qvk {
namespace {

constexpr StatusMessage header_messages[] = {
    {"", exit_success},                            // accepted: the conversion follows
    {"%s isn't Bitmap File.\n", exit_failed},      // not_bitmap
    {"Picture size too large.\n", exit_failed},    // too_large
    {"Invalid Parette Code.\n", exit_failed},      // bad_bit_count
    {"Unknown Format.\n", exit_failed},            // compressed
    {"Invalid Picture Size.\n", exit_failed},      // negative_width
};

constexpr StatusMessage conversion_messages[] = {
    {"", exit_success},                              // success: "Completed." and the run time
    {"Work File Cannot Open\n", exit_failed},        // work_not_created
    {"Work File Write Error.\n", exit_failed},       // work_write_error
    {"Out-File Write Error.\n", exit_failed},        // out_write_error
    {"Work File Cannot Reopen.\n", exit_not_done},   // work_not_reopened
};

}  // namespace

StatusMessage header_message(HeaderStatus status) { return header_messages[static_cast<std::size_t>(status)]; }

StatusMessage conversion_message(ConversionStatus status)
{
    return conversion_messages[static_cast<std::size_t>(status)];
}

}  // namespace qvk
