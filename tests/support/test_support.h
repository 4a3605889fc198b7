// SPDX-License-Identifier: MIT
// Shared test helpers: temporary folders, whole files, and running a built
// program the way a user does (own folder, given standard input).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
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

// The process's working folder is folder while the object lives, then the
// one before again. A converter run in this process is given names relative
// to its own folder: qvkconv names the out-file and the work file after the
// in-file's name up to its first dot, and the temporary folder's path may
// hold one (TMPDIR=/tmp/a.b), which would put them outside it.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    ~WorkingFolder();

private:
    std::filesystem::path previous_;
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

std::string text_of(const Bytes& bytes);
Bytes bytes_of(std::string_view text);

// Every entry under root: "folder", "fifo", "link to TARGET", or a file as
// "file BYTES", except that a valid packed image shows as "packs BAND", the
// band image it unpacks to, so that expectations need not spell packed bytes,
// and a file its owner may not read as "file of mode MODE, SIZE bytes" (MODE
// in octal), which root could read and a user could not.
std::map<std::string, std::string> packed_snapshot(const std::filesystem::path& root);

struct RunResult {
    int exit_code = -1;   // the exit status, or -1 when the program did not exit normally
    std::string out;      // all of standard output
    std::string err;      // all of standard error
};

// Runs program with args in folder cwd; stdin_text is all of its standard
// input, which then ends.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& stdin_text = "");

// The same with a command: a runner and its arguments (such as wine) before
// the program, or the program alone.
RunResult run_program(const std::vector<std::string>& command, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& stdin_text = "");

// The qvkconv that the end-to-end tests run: the native build unless the
// environment names another build of the same program,
//   QVKCONV_TEST_PROGRAM  the program, for example build-win/qvkconv.exe
//   QVKCONV_TEST_RUNNER   what runs it, for example wine (optional)
// so that one set of tests checks every build. A program whose name ends in
// ".exe" is a Windows build.
struct ProgramUnderTest {
    std::vector<std::string> command;  // the runner, if any, then the program
    bool native = true;                // the program built with these tests
    bool windows = false;
};
const ProgramUnderTest& qvkconv_under_test();

// The native build, whatever the environment says: the reference that other
// builds' files are compared with.
const std::string& native_qvkconv();

// Runs qvkconv_under_test().
RunResult run_qvkconv(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                      const std::string& stdin_text = "");

// Where a case of an end-to-end table can run. A case that needs what only
// one kind of system has (POSIX links and devices; Windows path spellings)
// names the reason it cannot run on the other kind.
struct OnlyOn {
    const char* not_on_windows = nullptr;
    const char* not_on_posix = nullptr;
};

// Whether the case runs on the program under test; a case that does not
// is reported with its reason, never passed over silently.
[[nodiscard]] bool runs_here(const std::string& what, const OnlyOn& only_on);

// A case of an end-to-end fault table: qvkconv run in a folder that holds
// PIC.BMP and what setup adds; the console after the banner, the exit code,
// and the entries the run makes or changes (snapshot form, "" for one that
// goes), every other entry left as it was.
struct FolderFault {
    const char* what;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args;
    std::string input;
    std::string console;
    int exit_code;
    std::map<std::string, std::string> changed;
    OnlyOn only_on = {};
};

// Runs the case where it can run, with picture as PIC.BMP.
void expect_folder_fault(const FolderFault& fault, const Bytes& picture);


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
