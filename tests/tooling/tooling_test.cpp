// SPDX-License-Identifier: MIT
// The tool support (src/tooling, and src/os as the tools use it): one output
// policy for both, temporary files that no signal leaves behind, the Make
// rule as GNU Make reads it back, the option words, and the one PNG writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <png.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "bmp_builder.h"
#include "tooling/depfile.h"
#include "os/capped_read.h"
#include "os/os.h"
#include "os/temporary_name.h"
#include "tooling/option_words.h"
#include "tooling/png_writer.h"
#include "qvk/prep.hpp"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qvk::test::Bytes;
using qvk::test::read_file;
using qvk::test::run_program;
using qvk::test::RunResult;
using qvk::test::TempDir;
using qvk::test::text_of;
using qvk::test::write_file;

// width x height pixels of the grey ramp's level (x + y) % 5, as a 4-bit bitmap.
Bytes grey_bitmap(int width, int height)
{
    using namespace qvk::fixture;
    BmpLayout layout{.width = width, .height = height, .bit_count = 4, .palette = grey_ramp_palette(), .pixels = {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) layout.pixels.push_back(static_cast<std::uint8_t>((x + y) % 5));
    }
    return build_bmp(layout);
}

// Every entry under root: its kind, and a file's content.
std::map<std::string, std::string> snapshot(const fs::path& root) { return qvk::test::packed_snapshot(root); }

void make_socket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

const std::string bash = "/bin/bash";

// The same output policy for both tools: a name that is no regular file is
// refused at once (nothing waits on a FIFO), and a link at an output name
// is replaced while what it leads to stays as it was.
TEST(ToolOutputs, OnePolicyForQvkprepAndQvkview)
{
    TempDir dir;
    write_file(dir / "PIC.BMP", grey_bitmap(6, 5));
    ASSERT_EQ(run_program(QVKPREP_PATH, {"-q", "PIC.BMP", "-o", "PIC.QVK"}, dir.path()).exit_code, 0);
    ASSERT_EQ(run_program(QVKVIEW_PATH, {"PIC.QVK", "PIC.png"}, dir.path()).exit_code, 0);
    const std::map<std::string, std::string> references = snapshot(dir.path());
    const std::string packed = references.at("PIC.QVK");
    const std::string preview = references.at("PIC.png");
    const std::string kept = "an earlier file";
    write_file(dir / "kept", qvk::test::bytes_of(kept));

    struct Case {
        const char* what;
        void (*make)(const TempDir&, const std::string& name);
        std::string err;  // after "TOOL: NAME: "; empty for a write
        const char* entry;  // what the name is afterwards; nullptr: the new file
    };
    const Case cases[] = {
        {"a FIFO", [](const TempDir& d, const std::string& n) { ASSERT_EQ(::mkfifo((d / n).c_str(), 0600), 0); },
         "is a FIFO, not a regular file", "fifo"},
        {"a folder", [](const TempDir& d, const std::string& n) { fs::create_directory(d / n); },
         "cannot create (Is a directory)", "folder"},
        {"a socket", [](const TempDir& d, const std::string& n) { make_socket(d / n); }, "is a socket, not a regular file",
         "socket"},
        {"a link to a FIFO",
         [](const TempDir& d, const std::string& n) {
             ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
             fs::create_symlink("fifo", d / n);
         },
         "", nullptr},
        {"a link to a file", [](const TempDir& d, const std::string& n) { fs::create_symlink("kept", d / n); }, "", nullptr},
        {"a link to nothing", [](const TempDir& d, const std::string& n) { fs::create_symlink("none/x", d / n); }, "",
         nullptr},
        {"a link to /dev/null", [](const TempDir& d, const std::string& n) { fs::create_symlink("/dev/null", d / n); }, "",
         nullptr},
        {"a link to a standard stream, as /dev/stdout is",
         [](const TempDir& d, const std::string& n) { fs::create_symlink("/proc/self/fd/1", d / n); },
         "is a link into /proc, not a regular file", "link to /proc/self/fd/1"},
        {"a regular file", [](const TempDir& d, const std::string& n) { write_file(d / n, qvk::test::bytes_of("old")); },
         "", nullptr},
    };
    struct Tool {
        const char* program;
        const char* tool;
        std::vector<std::string> args;  // the output name last
        std::string written;  // what the name holds afterwards, as the snapshot shows it
    };
    const Tool tools[] = {
        {QVKPREP_PATH, "qvkprep", {"-q", "PIC.BMP", "-o", "OUT.QVK"}, packed},
        {QVKVIEW_PATH, "qvkview", {"PIC.QVK", "OUT.png"}, preview},
    };
    for (const Tool& tool : tools) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tool.tool) + ", " + c.what);
            const std::string name = tool.args.back();
            c.make(dir, name);
            std::map<std::string, std::string> expected = snapshot(dir.path());
            const RunResult r = run_program(tool.program, tool.args, dir.path());
            if (c.err.empty()) {
                EXPECT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(r.err, "");
                expected[name] = tool.written;
            } else {
                EXPECT_EQ(r.exit_code, 2);
                EXPECT_EQ(r.err, std::string(tool.tool) + ": " + name + ": " + c.err + "\n");
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(expected[name], c.entry);
            }
            EXPECT_EQ(snapshot(dir.path()), expected);
            EXPECT_EQ(text_of(read_file(dir / "kept")), kept);
            fs::remove_all(dir / name);
            fs::remove(dir / "fifo");
        }
    }

    // A device is refused too (by qvkview already as no name of a preview).
    RunResult r = run_program(QVKVIEW_PATH, {"PIC.QVK", "/dev/null"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkview: '/dev/null' is no name for a preview (.png) or a bitmap (.bmp)\nTry 'qvkview --help'.\n");
    r = run_program(QVKPREP_PATH, {"-q", "--depfile", "/dev/null", "PIC.BMP", "-o", "OUT.QVK"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: /dev/null: is a device, not a regular file\n");

    // In a batch, a FIFO fails its own output alone.
    ASSERT_EQ(::mkfifo((dir / "B.QVK").c_str(), 0600), 0);
    write_file(dir / "A.BMP", grey_bitmap(3, 3));
    write_file(dir / "B.BMP", grey_bitmap(4, 4));
    r = run_program(QVKPREP_PATH, {"-q", "A.BMP", "B.BMP"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: B.QVK: is a FIFO, not a regular file\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "A.QVK"));
    EXPECT_TRUE(fs::is_fifo(dir / "B.QVK"));
}

// Beyond the file-size limit, a write fails with the tool's message instead
// of the signal ending the program (the limit binds root too).
TEST(ToolOutputs, FileSizeLimitIsACannotWrite)
{
    TempDir dir;
    write_file(dir / "PIC.BMP", grey_bitmap(100, 160));
    ASSERT_EQ(run_program(QVKPREP_PATH, {"-q", "PIC.BMP", "-o", "PIC.QVK"}, dir.path()).exit_code, 0);
    const struct {
        std::string command;
        std::string err;
    } cases[] = {
        {"ulimit -f 1; exec \"$0\" -q PIC.BMP -o BIG.BMP", "qvkprep: BIG.BMP: cannot write (File too large)\n"},
        {"ulimit -f 1; exec \"$0\" PIC.QVK BIG.png --scale 16", "qvkview: BIG.png: cannot write (File too large)\n"},
    };
    const char* programs[] = {QVKPREP_PATH, QVKVIEW_PATH};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        const RunResult r = run_program(bash, {"-c", cases[i].command, programs[i]}, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, cases[i].err);
        EXPECT_EQ(r.out, "");
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"PIC.BMP", "PIC.QVK"}));
}

// SIGINT and SIGTERM at any moment of a batch leave each output whole or
// absent, and no temporary file. The outputs replace earlier ones, so that
// the writes go through a named step as well as an unnamed file.
TEST(ToolOutputs, NoTemporaryFileOutlivesASignal)
{
    TempDir dir;
    std::vector<std::string> args = {"-q", "-j", "4", "-d", "out", "--format", "qvk,png,bmp,h,qvr"};
    for (int i = 0; i < 24; ++i) {
        std::string name = "P";
        name.append(std::to_string(i)).append(".BMP");
        write_file(dir / name, grey_bitmap(100, 160 - i));
        args.push_back(name);
    }
    ASSERT_EQ(run_program(QVKPREP_PATH, args, dir.path()).exit_code, 0);
    const std::map<std::string, std::string> complete = snapshot(dir / "out");

    std::string command = "\"$0\"";
    for (const std::string& arg : args) command += " '" + arg + "'";
    for (const char* signal_name : {"INT", "TERM"}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(signal_name) + " round " + std::to_string(round));
            // Delays that spread over the run, from before the first write to after the last.
            const std::string delay = std::to_string(round * 0.004);
            const RunResult r = run_program(
                bash, {"-c", "set -m; " + command + " & sleep " + delay + "; kill -" + signal_name + " $!; wait $!; echo $?", QVKPREP_PATH},
                dir.path());
            const int status = std::stoi(r.out);
            EXPECT_TRUE(status == 0 || status == 128 + (std::string(signal_name) == "INT" ? SIGINT : SIGTERM)) << status;
            for (const auto& [name, content] : snapshot(dir / "out")) {
                EXPECT_NE(name[0], '.') << name;
                if (complete.contains(name)) {
                    EXPECT_EQ(content, complete.at(name)) << name;
                }
            }
        }
    }
    // SIGKILL cannot be answered: it may leave a hidden temporary beside an
    // output being replaced, never an output that is not whole.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("KILL round " + std::to_string(round));
        const std::string delay = std::to_string(round * 0.004);
        const RunResult r = run_program(
            bash, {"-c", "set -m; " + command + " & sleep " + delay + "; kill -KILL $!; wait $!; echo $?", QVKPREP_PATH},
            dir.path());
        const int status = std::stoi(r.out);
        EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
        for (const auto& [name, content] : snapshot(dir / "out")) {
            if (name[0] == '.') {
                EXPECT_TRUE(std::any_of(complete.begin(), complete.end(),
                                        [&](const auto& output) { return name.starts_with("." + output.first + "."); }))
                    << name;
                fs::remove(dir / "out" / name);
            } else {
                EXPECT_EQ(content, complete.at(name)) << name;
            }
        }
    }
}

// A name as long as the file system allows is replaced as a short one is:
// its temporary name is no longer than the name itself.
TEST(ToolOutputs, ALongNameIsReplacedAsAShortOne)
{
    TempDir dir;
    write_file(dir / "PIC.BMP", grey_bitmap(6, 5));
    ASSERT_EQ(run_program(QVKPREP_PATH, {"-q", "PIC.BMP", "-o", "PIC.QVK"}, dir.path()).exit_code, 0);
    const Bytes packed = read_file(dir / "PIC.QVK");
    constexpr std::size_t longest_name = 255;  // bytes, in Linux's file systems
    const std::string e_acute = "\xc3\xa9";
    struct Tool {
        const char* program;
        std::vector<std::string> args;  // the output name follows
        std::string extension;
    };
    const Tool tools[] = {
        {QVKPREP_PATH, {"-q", "PIC.BMP", "-o"}, ".QVK"},
        {QVKVIEW_PATH, {"PIC.QVK"}, ".png"},
    };
    for (const Tool& tool : tools) {
        for (const std::size_t length : {std::size_t{200}, std::size_t{238}, longest_name - 1, longest_name}) {
            for (const std::string& letter : {std::string("a"), e_acute}) {
                std::string name;
                while (name.size() + letter.size() + tool.extension.size() <= length) name += letter;
                name.append(length - name.size() - tool.extension.size(), 'b').append(tool.extension);
                SCOPED_TRACE(std::string(tool.program) + ", " + std::to_string(name.size()) + " bytes");
                std::vector<std::string> args = tool.args;
                args.push_back(name);
                const std::map<std::string, std::string> before = snapshot(dir.path());
                for (int write = 0; write < 2; ++write) {
                    const RunResult r = run_program(tool.program, args, dir.path());
                    EXPECT_EQ(r.exit_code, 0) << r.err;
                    EXPECT_EQ(r.err, "");
                }
                std::map<std::string, std::string> after = snapshot(dir.path());
                ASSERT_TRUE(after.contains(name));
                if (tool.extension == ".QVK") {
                    EXPECT_EQ(read_file(dir / name), packed);
                }
                after.erase(name);
                EXPECT_EQ(after, before);
                fs::remove(dir / name);
            }
        }
    }
}

// ".MIDDLE.END", as a temporary name is spelled.
template <typename Char>
std::basic_string<Char> dotted(const std::basic_string<Char>& middle, const std::basic_string<Char>& end)
{
    std::basic_string<Char> name(1, Char('.'));
    return name.append(middle).append(1, Char('.')).append(end);
}

// Temporary names, short and long: whole while short, else as long as the
// name, never cutting a character in two.
TEST(ToolOutputs, TemporaryNamesFitWhereTheirNameFits)
{
    using qvk::os::temporary_name;
    const std::string unique(16, 'u');
    EXPECT_EQ(temporary_name<char>("PIC.QVK", unique), dotted<char>("PIC.QVK", unique));
    EXPECT_EQ(temporary_name<char>(std::string(100, 'a') + ".QVK", unique), dotted(std::string(86, 'a'), unique));
    // The cut would fall inside "\xc3\xa9" (é), which goes whole.
    const std::string accented = std::string(85, 'a') + "\xc3\xa9" + std::string(17, 'b');
    EXPECT_EQ(temporary_name<char>(accented, unique), dotted(std::string(85, 'a'), unique));
    // And a pair of UTF-16 surrogates (U+1F600).
    const std::wstring wide = std::wstring(85, L'a') + L"\xD83D\xDE00" + std::wstring(4, L'b');
    EXPECT_EQ(temporary_name<wchar_t>(wide, L"1-2"), dotted<wchar_t>(std::wstring(85, L'a'), L"1-2"));
    for (const std::size_t length : {1u, 46u, 64u, 65u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        EXPECT_EQ(temporary_name<char>(name, unique).size(), std::max(std::min<std::size_t>(length + 18, 64), length));
    }
}

// An input read in steps: the same bytes whatever the steps, the size of a
// regular file only, and the reasons of the failures as qvkprep prints them.
TEST(ToolInputs, AnInputFileReadsInSteps)
{
    TempDir dir;
    Bytes content(100000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    write_file(dir / "file", content);
    for (const std::size_t step : {std::size_t{1}, std::size_t{4096}, std::size_t{65536}, content.size() + 1}) {
        SCOPED_TRACE(step);
        qvk::os::InputFile input((dir / "file").string());
        ASSERT_TRUE(input.opened());
        EXPECT_EQ(input.regular_file_size(), content.size());
        Bytes got;
        Bytes buffer(step);
        for (std::size_t n; (n = input(buffer)) > 0;) {
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
            if (n < step) {
                EXPECT_EQ(input(buffer), 0U);  // a short step is the end
            }
        }
        EXPECT_EQ(got, content);
    }

    qvk::os::InputFile device("/dev/null");
    ASSERT_TRUE(device.opened());
    EXPECT_EQ(device.regular_file_size(), std::nullopt);
    Bytes buffer(16);
    EXPECT_EQ(device(buffer), 0U);

    const qvk::os::InputFile missing((dir / "missing").string());
    ASSERT_FALSE(missing.opened());
    EXPECT_EQ(missing.opened().message(), "cannot open (No such file or directory)");

    qvk::os::InputFile folder(dir.path().string());
    ASSERT_TRUE(folder.opened());
    try {
        (void)folder(buffer);
        ADD_FAILURE() << "a folder read";
    } catch (const qvk::os::InputFile::ReadError& error) {
        EXPECT_EQ(error.message, "cannot read (Is a directory)");
    }
}

// The one reading with a cap: the whole source up to one byte past the cap,
// in one step where its size is known, in steps that grow with what it has
// shown where not (a size that is wrong, as of a file that grows, does not
// cut it short), behind the bytes already held.
TEST(ToolInputs, AReadingWithACap)
{
    struct Case {
        const char* what;
        std::size_t source_size;
        std::size_t max_size;
        std::optional<std::uint64_t> known_size;
        std::size_t held;  // bytes already read
        std::size_t expected_size;
        std::size_t most_steps;
    };
    constexpr std::size_t big = std::size_t{3} << 20;
    const std::vector<Case> cases = {
        {"a known size", 100000, SIZE_MAX, 100000, 0, 100000, 1},
        {"a known size behind a signature", 5000, SIZE_MAX, 5000, 16, 5000, 1},
        {"a known size that grew", 9000, SIZE_MAX, 1000, 0, 9000, 8},
        {"an unknown size", big, SIZE_MAX, std::nullopt, 0, big, 20},
        {"larger than the cap", big, 1000, std::nullopt, 0, 1001, 4},
        {"larger than the cap, its size known", big, 1000, big, 0, 1001, 4},
        {"exactly the cap", 1000, 1000, 1000, 0, 1000, 2},
        {"empty", 0, 1000, std::nullopt, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes source(c.source_size);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        std::size_t at = c.held;
        std::size_t steps = 0;
        const auto read = [&](std::span<std::uint8_t> out) {
            ++steps;
            EXPECT_LE(out.size(), std::max<std::size_t>(c.source_size + 1, qvk::os::max_read_step));
            const std::size_t count = std::min(out.size(), source.size() - at);
            std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(at), count, out.begin());
            at += count;
            return count;
        };
        std::vector<std::uint8_t> bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(c.held));
        qvk::os::read_capped(bytes, read, c.max_size, c.known_size);
        EXPECT_EQ(bytes, Bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(c.expected_size)));
        EXPECT_LE(steps, c.most_steps);
    }
}

// GNU Make reads the depfile back with exactly the names qvkprep was given,
// for every printable ASCII character, a tab and bytes that are no UTF-8,
// in an input's name and in an output's; a name Make would read otherwise
// is refused before anything is written.
TEST(ToolDepfile, MakeReadsBackEveryNameItCanHold)
{
    std::map<std::string, std::string> refused = {{"\n", "newline"}, {";", ";"}, {":", ":"}, {"=", "="},  {"%", "%"},
                                                  {"|", "|"},        {"\t", "tab"}, {"*", "*"}, {"?", "?"}, {"[", "["}};
    std::vector<std::string> characters = {"\t", "\n", "\xff\xfe", "\x80"};
    for (char c = ' '; c <= '~'; ++c) characters.emplace_back(1, c);
    const Bytes picture = grey_bitmap(2, 2);
    for (const std::string& c : characters) {
        SCOPED_TRACE(testing::PrintToString(c));
        TempDir dir;
        const std::string input = "p" + c + "q.BMP";
        const std::string output = "o" + c + "q.QVK";
        if (c == "/") {
            fs::create_directory(dir / "p");
            fs::create_directory(dir / "o");
        }
        write_file(dir / input, picture);
        // What a wildcard in the name would match.
        write_file(dir / "pXq.BMP", picture);
        write_file(dir / "oXq.QVK", {});
        write_file(dir / "Makefile", qvk::test::bytes_of("include deps.d\n%.QVK:\n\t$(file >got.txt,[$@][$^])\n"));
        const std::map<std::string, std::string> before = snapshot(dir.path());
        const RunResult r = run_program(QVKPREP_PATH, {"-q", "--depfile", "deps.d", input, "-o", output}, dir.path());
        if (refused.contains(c)) {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.err, "qvkprep: " + output + ": cannot be written in a depfile (" + refused[c] + ")\n");
            EXPECT_EQ(snapshot(dir.path()), before);
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const RunResult made = run_program("make", {"-s", "-B"}, dir.path());
        ASSERT_EQ(made.exit_code, 0) << made.err;
        EXPECT_EQ(text_of(read_file(dir / "got.txt")), "[" + output + "][" + input + "]\n");
    }
}

// A picture named as Make names an archive's member, "lib(member)", would
// have Make run ar: refused. (An output always ends in its extension.)
TEST(ToolDepfile, ArchiveMembersAreRefused)
{
    TempDir dir;
    write_file(dir / "pic(1)", grey_bitmap(2, 2));
    const std::map<std::string, std::string> before = snapshot(dir.path());
    const RunResult r = run_program(QVKPREP_PATH, {"-q", "--depfile", "deps.d", "pic(1)", "-o", "o.QVK"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: pic(1): cannot be written in a depfile (archive member)\n");
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(ToolDepfile, NamesMakeCannotHoldWhereverTheyStand)
{
    using qvk::tooling::MakeRole;
    const struct {
        std::string name;
        MakeRole role;
        std::optional<std::string> character;
    } cases[] = {
        {"~pic.png", MakeRole::prerequisite, "~"}, {"a~b.png", MakeRole::prerequisite, std::nullopt},
        {"pic\\", MakeRole::prerequisite, "\\"},   {"p\\ic", MakeRole::prerequisite, std::nullopt},
        {"a&", MakeRole::target, "&"},             {"a&", MakeRole::prerequisite, std::nullopt},
        {"a*b", MakeRole::prerequisite, "*"},      {"a\tb", MakeRole::prerequisite, std::nullopt},
        {"a\tb", MakeRole::target, "tab"},
        {"a\nb;c", MakeRole::prerequisite, "newline"},
        {"pic(1)", MakeRole::prerequisite, "archive member"}, {"o(1)", MakeRole::target, "archive member"},
        {"pic(1).png", MakeRole::prerequisite, std::nullopt},  {"pic)", MakeRole::prerequisite, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(qvk::tooling::unwritable_in_make(c.name, c.role), c.character) << c.name;

    // The first name refused wins, and no text is left.
    const qvk::tooling::MakeRule rule = qvk::tooling::make_rule({"a.QVK", "b:c.QVK"}, {"d%e.png"});
    ASSERT_TRUE(rule.refused);
    EXPECT_EQ(rule.refused->name, "b:c.QVK");
    EXPECT_EQ(rule.refused->character, ":");
    EXPECT_EQ(rule.text, "");
    EXPECT_EQ(qvk::tooling::make_rule({"o.QVK"}, {"a b.png", "a\tb].png", "a\\#$.png"}).text,
              "o.QVK: a\\ b.png a\\\tb].png a\\\\\\#$$.png\n");
}

TEST(ToolOptionWords, EveryWordReadsBackAndNoOtherIsTaken)
{
    using qvk::prep::Dither;
    using qvk::prep::Fit;
    using qvk::prep::Kernel;
    for (const Fit fit : {Fit::contain, Fit::cover, Fit::stretch}) EXPECT_EQ(qvk::tooling::fit_named(qvk::tooling::word_of(fit)), fit);
    using qvk::prep::Kind;
    using qvk::prep::LevelRule;
    for (const Kernel kernel : {Kernel::automatic, Kernel::nearest, Kernel::box, Kernel::linear, Kernel::lanczos3}) {
        EXPECT_EQ(qvk::tooling::kernel_named(qvk::tooling::word_of(kernel)), kernel);
    }
    for (const Dither dither : {Dither::automatic, Dither::none, Dither::ordered, Dither::floyd_steinberg, Dither::atkinson,
                                Dither::jarvis, Dither::stucki, Dither::sierra, Dither::sierra_lite, Dither::blue_noise}) {
        EXPECT_EQ(qvk::tooling::dither_named(qvk::tooling::word_of(dither)), dither);
    }
    for (const Kind kind : {Kind::automatic, Kind::art, Kind::photo}) EXPECT_EQ(qvk::tooling::kind_named(qvk::tooling::word_of(kind)), kind);
    for (const LevelRule rule : {LevelRule::automatic, LevelRule::nearest, LevelRule::spread}) {
        EXPECT_EQ(qvk::tooling::levels_named(qvk::tooling::word_of(rule)), rule);
    }
    EXPECT_EQ(qvk::tooling::words_of(qvk::tooling::Choice::dither),
              "atkinson, auto, blue-noise, floyd-steinberg, jarvis, none, ordered, sierra, sierra-lite, stucki");
    EXPECT_EQ(qvk::tooling::words_of(qvk::tooling::Choice::kernel), "auto, box, lanczos3, linear, nearest");
    EXPECT_EQ(qvk::tooling::words_of(qvk::tooling::Choice::fit), "contain, cover, stretch");
    EXPECT_EQ(qvk::tooling::words_of(qvk::tooling::Choice::kind), "art, auto, photo");
    EXPECT_EQ(qvk::tooling::words_of(qvk::tooling::Choice::levels), "auto, nearest, spread");
    for (const char* word : {"", "Auto", "automatic", "floyd", "lanczos", "contain ", "blue", "sierra_lite", "Art"}) {
        EXPECT_FALSE(qvk::tooling::fit_named(word) || qvk::tooling::kernel_named(word) || qvk::tooling::dither_named(word) ||
                     qvk::tooling::kind_named(word) || qvk::tooling::levels_named(word))
            << word;
    }
    EXPECT_FALSE(qvk::tooling::parse_tile("0x8") || qvk::tooling::parse_tile("8x65536") || qvk::tooling::parse_tile("8"));
    EXPECT_EQ(qvk::tooling::parse_tile("16x65535")->height, 65535);
    // --flip and --crop.
    for (const auto& [word, h, v] : {std::tuple{"h", true, false}, {"v", false, true}, {"hv", true, true}}) {
        const auto flip = qvk::tooling::flip_named(word);
        ASSERT_TRUE(flip) << word;
        EXPECT_EQ(flip->horizontal, h) << word;
        EXPECT_EQ(flip->vertical, v) << word;
    }
    for (const char* word : {"", "vh", "H", "none", "x"}) EXPECT_FALSE(qvk::tooling::flip_named(word)) << word;
    for (const auto& [text, x, y] : {std::tuple{"0,1", 0.0, 1.0}, {"0.25,1.0", 0.25, 1.0}, {"1,0.07", 1.0, 0.07}}) {
        const auto crop = qvk::tooling::parse_crop(text);
        ASSERT_TRUE(crop) << text;
        EXPECT_EQ(crop->x, x) << text;
        EXPECT_EQ(crop->y, y) << text;
    }
    for (const char* text : {"", "0.5", "0.5,", ",0.5", "1.01,0", "0,-0", ".5,0", "0.,0", "0.5,0.5,0.5", "0,1e0", " 0,1", "nan,0"}) {
        EXPECT_FALSE(qvk::tooling::parse_crop(text)) << text;
    }
    const qvk::Result<qvk::tooling::MapEntries> map = qvk::tooling::parse_map("#ff0000=1,#00FF00=4,#ff0000=1");
    ASSERT_TRUE(map.ok()) << map.message();
    ASSERT_EQ(map->colours.size(), 3u);
    EXPECT_EQ(map->colours[1].rgb, 0x00ff00u);
    EXPECT_EQ(qvk::tooling::parse_map("#ff0000=1,#FF0000=2").message(), "'#FF0000' is given two levels");
    EXPECT_EQ(qvk::tooling::parse_map("#ff0000=1,red=2").message(), "'red=2' is no #rrggbb=LEVEL");
}

// Every field the picture options set, to compare two settings whole.
auto fields_of(const qvk::tooling::PictureSettings& s)
{
    const qvk::prep::Options& o = s.options;
    return std::tuple{o.width, o.height, o.fit, o.rotate, o.flip_h, o.flip_v, o.crop_x, o.crop_y, o.kernel, o.kind,
                      o.background, o.greys, o.dither, o.dither_strength, o.levels, o.tone.auto_level, o.tone.brightness,
                      o.tone.contrast, o.tone.gamma, o.tone.sharpen, o.tone.invert, o.map.size(), o.strict, o.classic,
                      s.tile.width, s.tile.height, s.frames.first, s.frames.last, s.map_background};
}

TEST(ToolOptionTable, EachDefaultReadsAsTheOptionLeftOutAndEachRuleNamesAnOption)
{
    const qvk::tooling::PictureSettings untouched;
    std::set<std::string_view> names;
    for (const qvk::tooling::PictureOption& option : qvk::tooling::picture_options()) {
        SCOPED_TRACE(std::string(option.name));
        EXPECT_TRUE(names.insert(option.name).second);
        EXPECT_EQ(qvk::tooling::picture_option(option.name), &option);
        // Its help shows a value's name, and only a valued option has one.
        EXPECT_EQ(option.value_name.empty(), option.type == qvk::tooling::ValueType::flag);
        EXPECT_FALSE(option.help.empty());
        if (option.default_text.empty()) continue;
        qvk::tooling::PictureSettings read;
        EXPECT_EQ(option.read(option.default_text, read), "");
        EXPECT_EQ(fields_of(read), fields_of(untouched));
    }
    for (const qvk::tooling::PictureOption& option : qvk::tooling::picture_options()) {
        for (const std::string_view other : option.needs) EXPECT_TRUE(names.contains(other)) << other;
        for (const std::string_view other : option.excludes) EXPECT_TRUE(names.contains(other)) << other;
    }
    // Python's keywords name the same options; qvkprep's own are none.
    EXPECT_EQ(qvk::tooling::picture_option("dither_strength"), qvk::tooling::picture_option("dither-strength"));
    for (const char* own : {"print-map", "shared-map", "scale", "jobs", "output", ""}) EXPECT_EQ(qvk::tooling::picture_option(own), nullptr);
}

TEST(ToolOptionTable, ValuesAreReadOnceIntoTheirFieldsAndRulesAreCheckedInTheParsersOrder)
{
    qvk::tooling::PictureSettings settings;
    const auto read = [&settings](std::string_view name, std::string_view text) {
        return qvk::tooling::picture_option(name)->read(text, settings);
    };
    EXPECT_EQ(read("size", "40x030"), "");
    EXPECT_EQ(read("rotate", "090"), "");
    EXPECT_EQ(read("flip", "hv"), "");
    EXPECT_EQ(read("crop", "0,0.25"), "");
    EXPECT_EQ(read("gamma", "2.5"), "");
    EXPECT_EQ(read("dither-strength", "040"), "");
    EXPECT_EQ(read("frames", "2-4"), "");
    EXPECT_EQ(read("invert", ""), "");
    const qvk::prep::Options& o = settings.options;
    EXPECT_EQ(std::tuple(o.width, o.height, o.rotate, o.flip_h, o.flip_v, o.crop_x, o.crop_y, o.tone.gamma, o.dither_strength),
              std::tuple(40, 30, 90, true, true, 0.0, 0.25, 2.5, 40));
    EXPECT_EQ(std::tuple(settings.frames.first, settings.frames.last, o.tone.invert), std::tuple(2, 4, true));
    // A refused value leaves its field as it was.
    EXPECT_EQ(read("gamma", "1e9"), "'1e9' is no number from 0.25 to 4");
    EXPECT_EQ(read("rotate", "45"), "'45' is none of 0, 90, 180, 270");
    EXPECT_EQ(std::tuple(o.tone.gamma, o.rotate), std::tuple(2.5, 90));

    const auto spelt = [](std::string_view name, std::string_view value) {
        std::string text(1, '<');
        text.append(name);
        if (!value.empty()) text.append(" ").append(value);
        return text.append(">");
    };
    const auto broken = [&spelt](std::vector<std::string_view> given) { return qvk::tooling::broken_rule(given, spelt); };
    EXPECT_EQ(broken({"crop", "fit"}), "<fit> requires <size>");
    EXPECT_EQ(broken({"size", "crop", "fit"}), "");
    EXPECT_EQ(broken({"classic", "map", "gamma"}), "<gamma> excludes <classic>");
    EXPECT_EQ(broken({"frames", "classic", "tile"}), "<tile> excludes <frames>");
    // What classic's formula takes beside it.
    EXPECT_EQ(broken({"classic", "size", "rotate", "background", "crop", "flip", "kernel"}), "");

    qvk::tooling::PictureSettings mapped;
    ASSERT_EQ(qvk::tooling::picture_option("map")->read("#000000=1,background=2", mapped), "");
    ASSERT_EQ(qvk::tooling::picture_option("background")->read("03", mapped), "");
    EXPECT_EQ(qvk::tooling::settle_map_background(mapped, std::string_view("03"), spelt), "<map> gives background=2, but <background 03>");
    ASSERT_EQ(qvk::tooling::picture_option("background")->read("2", mapped), "");
    EXPECT_EQ(qvk::tooling::settle_map_background(mapped, std::string_view("2"), spelt), "");
    mapped.options.background = 4;
    EXPECT_EQ(qvk::tooling::settle_map_background(mapped, std::nullopt, spelt), "");
    EXPECT_EQ(mapped.options.background, 2);
}

// The levels of a .QVK file, as qvkview reads them.
qvk::prep::LevelImage levels_of(const Bytes& packed)
{
    Bytes band;
    EXPECT_EQ(qvk::unpack(packed, band), qvk::Status::ok);
    qvk::GreyPicture picture;
    EXPECT_EQ(qvk::decode_band_image(band, picture), qvk::Status::ok);
    return {picture.width, picture.height, picture.levels};
}

// The one PNG writer: qvkprep's preview of a picture is qvkview's preview
// of the .QVK that qvkprep makes of it, byte for byte, at any scale and in
// any greys, and the writer's own of those levels; a frame sheet is the
// writer's of the frames' .QVK files side by side.
TEST(ToolPreview, QvkprepsPreviewIsQvkviewsPreviewOfItsQvk)
{
    TempDir dir;
    // 6 x 5: a last band of one row, which both show as the padded picture.
    write_file(dir / "PIC.BMP", grey_bitmap(6, 5));
    write_file(dir / "TALL.BMP", grey_bitmap(100, 160));
    struct Case {
        const char* input;
        int scale;
        const char* greys;  // nullptr: the default
    };
    const std::vector<Case> cases = {
        {"PIC.BMP", 1, nullptr},
        {"PIC.BMP", 3, nullptr},
        {"TALL.BMP", 16, nullptr},
        {"PIC.BMP", 2, "10,20,30,200,250"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shades = {"--scale", std::to_string(c.scale)};
        if (c.greys != nullptr) shades.insert(shades.end(), {"--greys", c.greys});
        SCOPED_TRACE(std::string(c.input) + " at " + std::to_string(c.scale));
        std::vector<std::string> prep_args = {"-q", c.input, "-o", "prep.png", "-o", "prep.QVK"};
        prep_args.insert(prep_args.end(), shades.begin(), shades.end());
        std::vector<std::string> view_args = {"-q", "prep.QVK", "view.png"};
        view_args.insert(view_args.end(), shades.begin(), shades.end());
        ASSERT_EQ(run_program(QVKPREP_PATH, prep_args, dir.path()).exit_code, 0);
        ASSERT_EQ(run_program(QVKVIEW_PATH, view_args, dir.path()).exit_code, 0);
        const Bytes preview = read_file(dir / "prep.png");
        EXPECT_EQ(read_file(dir / "view.png"), preview);
        const qvk::prep::Greys greys = c.greys != nullptr ? *qvk::tooling::parse_greys(c.greys) : qvk::prep::default_greys;
        const auto written = qvk::tooling::encode_preview_png(levels_of(read_file(dir / "prep.QVK")), greys, c.scale);
        ASSERT_TRUE(written) << written.message();
        EXPECT_EQ(*written, preview);
    }

    write_file(dir / "SHEET.BMP", grey_bitmap(12, 5));
    ASSERT_EQ(run_program(QVKPREP_PATH, {"-q", "--tile", "6x5", "--scale", "2", "SHEET.BMP", "-o", "S.png", "-o", "S.QVK"},
                          dir.path())
                  .exit_code,
              0);
    const std::vector<qvk::prep::LevelImage> frames = {levels_of(read_file(dir / "S-000.QVK")),
                                                       levels_of(read_file(dir / "S-001.QVK"))};
    const qvk::prep::Options defaults;
    const auto sheet = qvk::tooling::encode_preview_png(qvk::prep::frame_sheet(frames, defaults.background), defaults.greys, 2);
    ASSERT_TRUE(sheet) << sheet.message();
    EXPECT_EQ(*sheet, read_file(dir / "S.png"));
}

// What decides the bytes is fixed: the chunks are IHDR, sRGB, IDAT and IEND
// (no time, no text), the rows 8-bit grey, not interlaced; the same picture
// gives the same bytes each time.
TEST(ToolPreview, TheWritersChunksAreFixed)
{
    const qvk::prep::LevelImage image{7, 5, {0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 4, 0, 4, 0, 4,
                                             0, 4, 1, 3, 1, 3, 1, 3, 2}};
    const auto png = qvk::tooling::encode_preview_png(image, qvk::prep::default_greys, 2);
    ASSERT_TRUE(png) << png.message();
    const Bytes& file = *png;
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(file.size(), signature.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), signature);
    std::vector<std::string> chunks;
    constexpr std::size_t length_and_type = 8;
    constexpr std::size_t crc = 4;
    for (std::size_t at = signature.size(); at + length_and_type <= file.size();) {
        const std::size_t length = static_cast<std::size_t>(file[at]) << 24 | static_cast<std::size_t>(file[at + 1]) << 16 |
                                   static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        chunks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (chunks.back() == "IHDR") {
            const std::size_t data = at + length_and_type;
            EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(data), file.begin() + static_cast<std::ptrdiff_t>(data + 13)),
                      (Bytes{0, 0, 0, 14, 0, 0, 0, 10, 8, PNG_COLOR_TYPE_GRAY, 0, 0, PNG_INTERLACE_NONE}));
        }
        at += length_and_type + length + crc;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}));
    EXPECT_EQ(*qvk::tooling::encode_preview_png(image, qvk::prep::default_greys, 2), file);
}

// A picture of no pixels, or fewer samples than pixels, is a failure with a
// reason, never a file.
TEST(ToolPreview, NoPngOfNoPixels)
{
    EXPECT_EQ(qvk::tooling::encode_png(0, 5, qvk::tooling::grey_channels, Bytes{}).message(), "a PNG needs at least one pixel");
    EXPECT_EQ(qvk::tooling::encode_png(2, 2, qvk::tooling::rgb_channels, Bytes(11)).message(), "fewer samples than pixels");
    EXPECT_EQ(qvk::tooling::encode_preview_png({0, 0, {}}, qvk::prep::default_greys, 1).message(), "a PNG needs at least one pixel");
    EXPECT_TRUE(qvk::tooling::encode_png(2, 2, qvk::tooling::rgb_channels, Bytes(12)));
}

}  // namespace
