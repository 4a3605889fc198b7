// SPDX-License-Identifier: MIT
// Shared test helpers: temporary folders, whole files, and running a built
// program the way a user does (own folder, given standard input).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvk::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes. Tests create files only in such folders.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

struct RunResult {
    int exit_code = -1;   // the exit status, or -1 when the program did not exit normally
    std::string out;      // all of standard output
    std::string err;      // all of standard error
};

// Runs program with args in folder cwd; stdin_text is all of its standard
// input, which then ends.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& stdin_text = "");

// A console for a converter run in this process: what the run prints goes
// to a file in a temporary folder, read back whole; the input is empty.
class ConsoleCapture {
public:
    ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    ~ConsoleCapture();
    int out_handle() const { return out_; }
    int in_handle() const { return in_; }
    std::string text() const;

private:
    TempDir dir_;
    int out_ = -1;
    int in_ = -1;
};

}  // namespace qvk::test
