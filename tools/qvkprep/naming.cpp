// SPDX-License-Identifier: MIT
#include "naming.h"

#include <filesystem>
#include <utility>

#include "tooling/utf8_path.h"

namespace qvkprep {

// Works out which files one input produces, each as a path with its kind. outputs_for chooses the
// source of the names: a path given explicitly gets its kind from kind_for_path, while a generated
// path gets its extension from the kind.
std::optional<OutputKind> kind_for_path(std::string_view path)
{
    const std::string extension = qvk::tooling::utf8_name(qvk::tooling::utf8_path(path).extension());
    // extension() keeps the dot, so a size below 2 means no extension or a bare dot, as in
    // "name.".
    if (extension.size() < 2) return std::nullopt;
    return kind_for_format(std::string_view(extension).substr(1));
}

std::string beside_input(const std::string& input, OutputKind kind)
{
    std::filesystem::path path = qvk::tooling::utf8_path(input);
    path.replace_extension(extension_of(kind));
    return qvk::tooling::utf8_name(path);
}

std::string in_folder(const std::string& folder, const std::string& input, OutputKind kind)
{
    std::filesystem::path name = qvk::tooling::utf8_path(input).filename();
    name.replace_extension(extension_of(kind));
    return qvk::tooling::utf8_name(qvk::tooling::utf8_path(folder) / name);
}

std::vector<Output> outputs_for(const std::string& input, const OutputPlan& plan)
{
    std::vector<Output> outputs;
    if (!plan.explicit_outputs.empty()) {
        for (const std::string& path : plan.explicit_outputs) {
            // An extension that picks no kind counts as packed, so each explicit path yields one
            // entry, in the given order.
            outputs.push_back({path, kind_for_path(path).value_or(OutputKind::packed)});
        }
        return outputs;
    }
    std::vector<OutputKind> formats = plan.formats;
    if (formats.empty()) formats.push_back(OutputKind::packed);
    for (const OutputKind kind : formats) {
        outputs.push_back({plan.folder ? in_folder(*plan.folder, input, kind) : beside_input(input, kind), kind});
    }
    return outputs;
}

}  // namespace qvkprep
