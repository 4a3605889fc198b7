// qvkconv: 4/8-bit BMP to Quorvel Packed Graphics (.QVK).
#include <string_view>
#include <vector>

#include "common/run_state.h"
#include "driver/run.h"

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    qvk::RunState state;
    return qvk::run_converter(state, args);
}
