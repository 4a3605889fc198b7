// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console_expect.h"
#include "qvk/qvk.hpp"

namespace qvk::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qvktest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

WorkingFolder::WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder()
{
    // A destructor must not throw, and the folder before is the one the
    // test program started in, which no test removes.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

namespace {

std::string unreadable_entry(const std::filesystem::directory_entry& e)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(e.status().permissions() & std::filesystem::perms::mask));
    return std::string("file of mode ") + mode + ", " + std::to_string(e.file_size()) + " bytes";
}

}  // namespace

std::map<std::string, std::string> packed_snapshot(const std::filesystem::path& root)
{
    std::map<std::string, std::string> entries;
    for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        if (e.is_symlink()) {
            entries[name] = "link to " + std::filesystem::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            entries[name] = "folder";
        } else if (e.is_fifo()) {
            entries[name] = "fifo";
        } else if (e.is_socket()) {
            entries[name] = "socket";
        } else if ((e.status().permissions() & std::filesystem::perms::owner_read) == std::filesystem::perms::none) {
            // Only root could read it, so it shows the same to root and to a user.
            entries[name] = unreadable_entry(e);
        } else {
            const Bytes bytes = read_file(e.path());
            Bytes band;
            entries[name] = unpack(bytes, band) == Status::ok ? "packs " + text_of(band) : "file " + text_of(bytes);
        }
    }
    return entries;
}

ConsoleCapture::ConsoleCapture()
{
    out_ = ::open((dir_ / "console").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    in_ = ::open("/dev/null", O_RDONLY);
    if (out_ < 0 || in_ < 0) throw std::system_error(errno, std::generic_category(), "console files");
}

ConsoleCapture::~ConsoleCapture()
{
    ::close(out_);
    ::close(in_);
}

std::string ConsoleCapture::text() const
{
    const Bytes bytes = read_file(dir_ / "console");
    return std::string(bytes.begin(), bytes.end());
}

namespace {

// The file execv runs for a command name: a name with a slash as it is, any
// other the first executable of that name in PATH (as execvp finds it).
std::string program_path(const std::string& name)
{
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return name;
        folders.remove_prefix(colon + 1);
    }
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& stdin_text)
{
    return run_program(std::vector<std::string>{program}, args, cwd, stdin_text);
}

RunResult run_program(const std::vector<std::string>& command, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& stdin_text)
{
    if (command.empty()) throw std::invalid_argument("run_program: no command");
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec, so that a child started by another thread at the same
    // time holds none of them open (dup2 clears the flag for this child's own).
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Everything the child needs is made before the fork: with other
    // threads running, the child may only make system calls until exec.
    // A runner may be given by its name alone (wine), so PATH is searched
    // here: execvp in the child may do more than system calls.
    const std::string program = program_path(command.front());
    std::vector<char*> argv;
    for (const std::string& c : command) argv.push_back(const_cast<char*>(c.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string folder = cwd.string();
    const pid_t pid = fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // The program may exit before it reads its input; a closed pipe is fine.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    while (sent < stdin_text.size()) {
        const ssize_t n = write(in_pipe[1], stdin_text.data() + sent, stdin_text.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    close(in_pipe[1]);

    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool ends_with_exe(const std::string& name)
{
    constexpr std::string_view suffix = ".exe";
    if (name.size() < suffix.size()) return false;
    std::string tail = name.substr(name.size() - suffix.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == suffix;
}

}  // namespace

// How often a run through a runner is tried when the runner started nothing.
constexpr int max_runner_attempts = 3;

const std::string& native_qvkconv()
{
    static const std::string path = QVKCONV_PATH;
    return path;
}

const ProgramUnderTest& qvkconv_under_test()
{
    static const ProgramUnderTest program = [] {
        ProgramUnderTest p;
        const std::string other = environment("QVKCONV_TEST_PROGRAM");
        const std::string runner = environment("QVKCONV_TEST_RUNNER");
        if (!runner.empty()) p.command.push_back(runner);
        p.command.push_back(other.empty() ? native_qvkconv() : other);
        p.native = other.empty() && runner.empty();
        p.windows = ends_with_exe(p.command.back());
        return p;
    }();
    return program;
}

RunResult run_qvkconv(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                      const std::string& stdin_text)
{
    const ProgramUnderTest& program = qvkconv_under_test();
    RunResult result = run_program(program.command, args, cwd, stdin_text);
    // qvkconv prints its banner on every way out, so a run through a runner
    // (Wine) that printed nothing never reached the program: Wine itself
    // failed to start it, as it rarely does on a loaded machine. That is
    // tried again, and said; a program that fails every time still fails.
    for (int attempt = 1; attempt < max_runner_attempts && !program.native && result.out.empty(); ++attempt) {
        std::printf("[   NOTE   ] the runner started nothing (exit code %d, standard error \"%s\"); again\n",
                    result.exit_code, result.err.c_str());
        result = run_program(program.command, args, cwd, stdin_text);
    }
    return result;
}

bool runs_here(const std::string& what, const OnlyOn& only_on)
{
    const bool windows = qvkconv_under_test().windows;
    const char* reason = windows ? only_on.not_on_windows : only_on.not_on_posix;
    if (reason == nullptr) return true;
    std::printf("[   NOTE   ] %s not run on the %s build: %s\n", what.c_str(), windows ? "Windows" : "POSIX", reason);
    return false;
}

void expect_folder_fault(const FolderFault& fault, const Bytes& picture)
{
    if (!runs_here(fault.what, fault.only_on)) return;
    SCOPED_TRACE(fault.what);
    TempDir dir;
    write_file(dir / "PIC.BMP", picture);
    fault.setup(dir);
    std::map<std::string, std::string> expected = packed_snapshot(dir.path());
    for (const auto& [name, entry] : fault.changed) {
        if (entry.empty()) {
            expected.erase(name);
        } else {
            expected[name] = entry;
        }
    }
    const RunResult r = run_qvkconv(fault.args, dir.path(), fault.input);
    EXPECT_EQ(masked_run_time(r.out), banner + fault.console);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, fault.exit_code);
    // In-files and out-files the user did not let go are as they were.
    EXPECT_EQ(packed_snapshot(dir.path()), expected);
}

}  // namespace qvk::test
