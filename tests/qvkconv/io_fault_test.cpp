// SPDX-License-Identifier: MIT
// Faults of the files and the console around a run, end to end: in-files that
// cannot seek, read errors, links and other spellings of a name, closed
// standard handles, parallel runs, and qvkview's limits and outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bmp_builder.h"
#include "console_expect.h"
#include "driver/messages.h"
#include "os/os.h"
#include "driver/run.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qvk::os::Access;
using qvk::os::File;
using namespace qvk::test;

constexpr char bash[] = "/bin/bash";
constexpr char in_read_error[] = "In-File Read Error.\n";
constexpr char work_read_error[] = "Work File Read Error.\n";


// The bitmap reader's band image of a whole file in memory: what every way of
// handing the program that file must give.
Bytes band_of(const Bytes& file)
{
    const qvk::BitmapConversion c = qvk::bitmap_file_band_image(file);
    EXPECT_EQ(c.status, qvk::Status::ok);
    return Bytes(c.image.view().begin(), c.image.view().end());
}

// An 8-bit picture with a 256-entry palette of distinct greys, so that every
// palette byte and every pixel byte shows in the band image.
Bytes picture(std::int32_t width, std::int32_t height, int seed)
{
    std::vector<qvk::fixture::Colour> palette;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>((i * 37 + seed * 11) % 256);
        palette.push_back({v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i)});
    }
    qvk::fixture::BmpLayout layout{.width = width, .height = height, .bit_count = 8, .palette = palette, .pixels = {}};
    for (std::int32_t i = 0; i < width * height; ++i) {
        layout.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / width * 3 + seed * 29) % 256));
    }
    return qvk::fixture::build_bmp(layout);
}

// file with its palette moved to palette_at and its pixel rows to pixels_at
// (zeros between; where the two overlap the pixels win), cut at cut_at.
Bytes placed(const Bytes& file, std::size_t palette_at, std::size_t pixels_at, std::size_t cut_at = SIZE_MAX)
{
    constexpr std::size_t palette_bytes = qvk::max_palette_bytes;
    const std::size_t pixels_from = qvk::bitmap_header_size + palette_bytes;
    const std::size_t pixel_bytes = file.size() - pixels_from;
    Bytes out(std::max(palette_at + palette_bytes, pixels_at + pixel_bytes), 0);
    std::copy_n(file.begin(), qvk::bitmap_header_size, out.begin());
    std::copy_n(file.begin() + qvk::bitmap_header_size, palette_bytes, out.begin() + static_cast<std::ptrdiff_t>(palette_at));
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(pixels_from), pixel_bytes,
                out.begin() + static_cast<std::ptrdiff_t>(pixels_at));
    qvk::fixture::put_le32(out, 2, static_cast<std::uint32_t>(out.size()));
    qvk::fixture::put_le32(out, 10, static_cast<std::uint32_t>(pixels_at));
    qvk::fixture::put_le32(out, 14, static_cast<std::uint32_t>(palette_at - 14));
    if (cut_at < out.size()) out.resize(cut_at);
    return out;
}

// Writes bytes into a FIFO once a reader opens it; unblocked by the test
// when no reader ever comes.
class FifoWriter {
public:
    FifoWriter(fs::path fifo, Bytes bytes) : fifo_(std::move(fifo))
    {
        thread_ = std::thread([this, bytes = std::move(bytes)] {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            for (std::size_t put = 0; put < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
                if (n <= 0) break;  // the reader took what it needed
                put += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    ~FifoWriter()
    {
        // A writer still waiting for its reader gets one that goes at once.
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (fd >= 0) ::close(fd);
    }

private:
    fs::path fifo_;
    std::thread thread_;
};

struct Layout {
    const char* what;
    Bytes file;
};

enum class Source { file, pipe, fifo, process_substitution };

// The program reads an in-file the same way however it comes: a pipe, a FIFO
// and a process substitution give the bytes of the regular file, however far
// behind its header the palette and the pixels lie.
TEST(IoFault, InFilesThatCannotSeek)
{
    constexpr std::size_t first_read = qvk::bitmap_header_size + qvk::max_palette_bytes + qvk::max_pixel_bytes;
    const Bytes small = picture(30, 21, 1);
    const Bytes largest = picture(100, 160, 2);
    const std::vector<Layout> layouts = {
        {"as written", small},
        {"the largest picture", largest},
        {"pixels far behind the palette", placed(small, 54, 40000)},
        {"pixels partly in the first read", placed(largest, 54, first_read - 100)},
        {"palette far behind the pixels", placed(small, 30000, 54 + qvk::max_palette_bytes)},
        {"both far, the pixels first", placed(small, 50000, 20000)},
        {"both far and overlapping", placed(small, 30000, 30000 + 512)},
        {"cut inside far pixels", placed(small, 54, 40000, 40000 + 300)},
        {"cut before far pixels", placed(small, 54, 40000, 30000)},
    };
    struct Way {
        Source source;
        const char* what;
        OnlyOn only_on;
    };
    const std::vector<Way> sources = {
        {Source::file, "a regular file", {}},
        {Source::pipe, "standard input from a pipe", {.not_on_windows = "/dev/stdin is a POSIX device name"}},
        {Source::fifo, "a FIFO with a writer", {.not_on_windows = "FIFOs are POSIX files"}},
        {Source::process_substitution, "bash's <(cat IN.BMP)",
         {.not_on_windows = "the name it gives is a POSIX device (/dev/fd)"}},
    };
    std::vector<Way> here;
    for (const Way& way : sources) {
        if (runs_here(std::string("every layout from ") + way.what, way.only_on)) here.push_back(way);
    }
    for (const Layout& layout : layouts) {
        const Bytes band = band_of(layout.file);
        for (const auto& [source, source_name, only_on] : here) {
            SCOPED_TRACE(std::string(layout.what) + ", " + source_name);
            TempDir dir;
            qvk::test::write_file(dir / "IN.BMP", layout.file);
            RunResult r;
            if (source == Source::file) {
                r = run_qvkconv({"IN.BMP", "OUT.QVK"}, dir.path());
            } else if (source == Source::pipe) {
                r = run_qvkconv({"/dev/stdin", "OUT.QVK"}, dir.path(), text_of(layout.file));
            } else if (source == Source::fifo) {
                ASSERT_EQ(::mkfifo((dir / "IN.FIFO").c_str(), 0600), 0);
                FifoWriter writer(dir / "IN.FIFO", layout.file);
                r = run_qvkconv({"IN.FIFO", "OUT.QVK"}, dir.path());
            } else {
                r = run_program(bash, {"-c", "exec \"$0\" <(cat IN.BMP) OUT.QVK", QVKCONV_PATH}, dir.path());
            }
            const std::string console = masked_run_time(r.out);
            const std::string tail = "Out-File : OUT.QVK\n" + std::string(converted);
            EXPECT_TRUE(console.starts_with(banner + std::string("In-File  : "))) << console;
            EXPECT_TRUE(console.ends_with(tail)) << console;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(qvk::test::read_file(dir / "OUT.QVK"), qvk::pack(band));
        }
    }
}

// Address sanitizer reserves terabytes of address space, which no memory
// limit lets through.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A pipe holds no more of the in-file than its pieces: pixel rows far behind
// the palette (128 MiB of zeros between them) are read on to under a memory
// limit of half that (under the sanitizer without the limit).
TEST(IoFault, FarPixelsOfAPipeUnderAMemoryLimit)
{
    if (!runs_here("a far piece of a pipe", {.not_on_windows = "ulimit and /dev/zero are POSIX"})) return;
    constexpr std::size_t far = std::size_t{128} << 20;
    constexpr int memory_limit_kib = 64 * 1024;
    const Bytes pic = picture(30, 21, 4);
    const std::size_t pixels_from = qvk::bitmap_header_size + qvk::max_palette_bytes;
    Bytes head(pic.begin(), pic.begin() + static_cast<std::ptrdiff_t>(pixels_from));
    qvk::fixture::put_le32(head, 10, static_cast<std::uint32_t>(far));
    TempDir dir;
    qvk::test::write_file(dir / "HEAD", head);
    qvk::test::write_file(dir / "PIXELS", Bytes(pic.begin() + static_cast<std::ptrdiff_t>(pixels_from), pic.end()));
    const std::string limit = sanitized ? "true" : "ulimit -v " + std::to_string(memory_limit_kib);
    const std::string script = limit + "; { cat HEAD; head -c " +
                               std::to_string(far - pixels_from) + " /dev/zero; cat PIXELS; } | \"$0\" /dev/stdin OUT.QVK";
    const RunResult r = run_program(bash, {"-c", script, QVKCONV_PATH}, dir.path());
    EXPECT_TRUE(masked_run_time(r.out).ends_with(std::string("Out-File : OUT.QVK\n") + converted)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(qvk::test::read_file(dir / "OUT.QVK"), qvk::pack(band_of(pic)));
}

// Links and spellings of the out-file and the work name, and out-files that
// exist but cannot be read. The tests run as root, whom permissions do not
// stop, so an out-file that cannot be opened for reading is a FIFO without a
// writer (opening it for reading would wait for ever); a mode-000 file is
// there too, for users who are not root.
TEST(IoFault, LinksSpellingsAndUnreadableOutFiles)
{
    const Bytes pic = picture(13, 10, 3);
    const std::string packs = "packs " + text_of(band_of(pic));
    const auto link = [](const char* name, const char* target) {
        return [=](const TempDir& dir) { fs::create_symlink(target, dir / name); };
    };
    const auto keep_file = [](const TempDir& dir) {
        fs::create_directory(dir / "elsewhere");
        qvk::test::write_file(dir / "elsewhere" / "keep.txt", bytes_of("kept"));
        fs::create_symlink("elsewhere/keep.txt", dir / "S.QVR");
    };
    const auto fifo = [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / "F.QVK").c_str(), 0600), 0); };
    const auto unreadable = [](const TempDir& dir) {
        qvk::test::write_file(dir / "U.QVK", bytes_of("an earlier result"));
        fs::permissions(dir / "U.QVK", fs::perms::none);
    };
    const std::string work_same = "Work File %s is the same file as In-File or Out-File.\n";
    const auto refused = [&](const std::string& work) {
        std::string text = work_same;
        return text.replace(text.find("%s"), 2, work);
    };
    constexpr OnlyOn posix_links = {.not_on_windows = "POSIX symbolic links and /dev/null; Wine shows a POSIX link as the file it leads to"};
    constexpr OnlyOn posix_fifo = {.not_on_windows = "FIFOs are POSIX files"};
    constexpr OnlyOn posix_modes = {.not_on_windows = "POSIX permissions, which Windows does not have"};
    const bool root = ::geteuid() == 0;
    const std::vector<FolderFault> faults = {
        {"the work name links to /dev/null", link("N.QVR", "/dev/null"), {"PIC.BMP", "N.QVK"}, "",
         names("PIC.BMP", "N.QVK") + converted, 0, {{"N.QVK", packs}, {"N.QVR", ""}}, posix_links},
        {"the work name links to /dev/null, kept", link("N.QVR", "/dev/null"), {"PIC.BMP", "N.QVK", "/s"}, "",
         names("PIC.BMP", "N.QVK") + converted + saved, 0,
         {{"N.QVK", packs}, {"N.QVR", "file " + text_of(band_of(pic))}}, posix_links},
        {"the work name links to an unrelated file", keep_file, {"PIC.BMP", "S.QVK"}, "",
         names("PIC.BMP", "S.QVK") + converted, 0, {{"S.QVK", packs}, {"S.QVR", ""}}, posix_links},
        {"the work name is a link that leads nowhere", link("D.QVR", "nowhere/D"), {"PIC.BMP", "D.QVK", "/s"}, "",
         names("PIC.BMP", "D.QVK") + converted + saved, 0,
         {{"D.QVK", packs}, {"D.QVR", "file " + text_of(band_of(pic))}}, posix_links},
        {"a dangling out-file link leads to the work name", link("L", "L.QVR"), {"PIC.BMP", "L"}, "",
         names("PIC.BMP", "L") + refused("L.QVR"), 1, {}, posix_links},
        {"an out-file link leads to the in-file", link("L", "PIC.BMP"), {"PIC.BMP", "L"}, "",
         names("PIC.BMP", "L") + "In-File and Out-File are the same file.\n", 1, {}, posix_links},
        {"the out-file spelt through ..", [](const TempDir& dir) { fs::create_directory(dir / "p.d"); },
         {"PIC.BMP", "p.d/../p.QVR"}, "", names("PIC.BMP", "p.d/../p.QVR") + refused("p.QVR"), 1, {}},
        {"the out-file spelt through a link to the folder", link("v.d", "."), {"PIC.BMP", "v.d/v.QVR"}, "",
         names("PIC.BMP", "v.d/v.QVR") + refused("v.QVR"), 1, {}, posix_links},
        {"an out-file that is a FIFO gets the question", fifo, {"PIC.BMP", "F.QVK"}, "n\n",
         names("PIC.BMP", "F.QVK") + question("F.QVK") + "Abort.\n", 2, {}, posix_fifo},
        {"an out-file FIFO without a reader cannot be created", fifo, {"PIC.BMP", "F.QVK"}, "y\n",
         names("PIC.BMP", "F.QVK") + question("F.QVK") + "Out-File Cannot Create.\n", 1, {}, posix_fifo},
        {"an out-file of mode 000 gets the question", unreadable, {"PIC.BMP", "U.QVK"}, "n\n",
         names("PIC.BMP", "U.QVK") + question("U.QVK") + "Abort.\n", 2, {}, posix_modes},
        // Root may write a file of mode 000, a user may not.
        root ? FolderFault{"an out-file of mode 000, overwritten by root", unreadable, {"PIC.BMP", "U.QVK"}, "y\n",
                           names("PIC.BMP", "U.QVK") + question("U.QVK") + converted, 0,
                           {{"U.QVK", "file of mode 000, " + std::to_string(qvk::pack(band_of(pic)).size()) + " bytes"}},
                           posix_modes}
             : FolderFault{"an out-file of mode 000 cannot be created by a user", unreadable, {"PIC.BMP", "U.QVK"}, "y\n",
                           names("PIC.BMP", "U.QVK") + question("U.QVK") + "Out-File Cannot Create.\n", 1, {},
                           posix_modes},
    };
    for (const FolderFault& fault : faults) expect_folder_fault(fault, pic);
}

// Closed standard handles are opened on /dev/null before any file: the
// out-file then never takes descriptor 1. The names are long enough that
// the console's text goes out while the out-file is open.
TEST(IoFault, ClosedStandardHandles)
{
    const Bytes pic = picture(20, 12, 4);
    const std::string fixed = std::string(banner) + names("P.BMP", "OUT.QVK") + "Converting.... Completed.\nCompressing... ";
    std::string in_name = "P.BMP";
    while (fixed.size() + in_name.size() - 5 < 1015) in_name = "./" + in_name;
    for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        TempDir dir;
        qvk::test::write_file(dir / "P.BMP", pic);
        const RunResult r = run_program(
            bash, {"-c", std::string("exec ") + closing + "; exec \"$0\" \"$@\"", QVKCONV_PATH, in_name, "OUT.QVK"},
            dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(qvk::test::read_file(dir / "OUT.QVK"), qvk::pack(band_of(pic)));
        EXPECT_EQ(r.err, "");
    }
}

// The seams' in-file: one end of a socket pair, whose other end sent the
// file's start and went away leaving an unread byte behind. The reader gets
// the bytes, then a real read error (a connection reset).
int socket_in_file = -1;
File in_file_socket(const std::string& name, Access access)
{
    if (access != Access::read || name.find("PIC.BMP") == std::string::npos) return qvk::os::open_file(name, access);
    return File(qvk::os::Handle{socket_in_file});
}

// The work file read back: a folder, which fails at the first read, or
// /dev/null, which holds nothing of what was written.
std::string work_folder;
File work_read_fails(const std::string& name, Access access)
{
    return qvk::os::open_file(access == Access::read ? work_folder : name, access);
}
File work_reads_nothing(const std::string& name, Access access)
{
    return qvk::os::open_file(access == Access::read ? "/dev/null" : name, access);
}

struct SeamRun {
    const char* what;
    qvk::driver::FileOpener open_in_file;
    qvk::driver::FileOpener open_work_file;
    bool keep;
    std::string console;  // after the banner and the name lines
    int exit_code;
    std::map<std::string, std::string> files;  // besides PIC.BMP, in snapshot form
};

TEST(IoFault, ReadErrorsThroughSeams)
{
    const Bytes pic = placed(picture(13, 10, 5), 54, 40000);
    const std::string band = text_of(band_of(pic));
    const std::string header_only = "file QVK\x01";
    const std::vector<SeamRun> runs = {
        {"the in-file fails after its header", in_file_socket, qvk::os::open_file, false, in_read_error, 2,
         {{"PIC.QVK", "file "}, {"WORK", "folder"}}},
        {"the in-file fails after its header, kept", in_file_socket, qvk::os::open_file, true,
         in_read_error + std::string(saved), 2,
         {{"PIC.QVK", "file "}, {"WORK", "folder"}}},
        {"the work file fails when read back", qvk::os::open_file, work_read_fails, false,
         "Converting.... Completed.\nCompressing... " + std::string(work_read_error), 2,
         {{"PIC.QVK", header_only}, {"WORK", "folder"}}},
        {"the work file reads back other bytes", qvk::os::open_file, work_reads_nothing, true,
         "Converting.... Completed.\nCompressing... " + std::string(work_read_error) + saved, 2,
         {{"PIC.QVK", header_only}, {"PIC.QVR", "file " + band}, {"WORK", "folder"}}},
    };
    for (const SeamRun& run : runs) {
        SCOPED_TRACE(run.what);
        TempDir dir;
        const WorkingFolder here(dir.path());
        fs::create_directory(dir / "WORK");
        work_folder = "WORK";
        const std::string in = "PIC.BMP";
        const std::string out = "PIC.QVK";
        qvk::test::write_file(dir / in, pic);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ASSERT_EQ(::write(ends[1], pic.data(), 2000), 2000);
        ASSERT_EQ(::write(ends[0], "x", 1), 1);
        ::close(ends[1]);
        socket_in_file = ends[0];
        std::vector<std::string_view> args = {in};
        if (run.keep) args.emplace_back("/s");

        ConsoleCapture console;
        int exit_code = -1;
        {
            qvk::driver::RunState state{.console = qvk::driver::Console({console.out_handle()}, {console.in_handle()}),
                                .open_work_file = run.open_work_file,
                                .open_in_file = run.open_in_file};
            exit_code = qvk::driver::run_converter(state, args);
        }
        if (run.open_in_file != in_file_socket) ::close(ends[0]);
        EXPECT_EQ(masked_run_time(console.text()), banner + names(in, out) + run.console);
        EXPECT_EQ(exit_code, run.exit_code);
        std::map<std::string, std::string> expected = run.files;
        expected["PIC.BMP"] = "file " + text_of(pic);
        EXPECT_EQ(packed_snapshot(dir.path()), expected);
    }
    EXPECT_STREQ(qvk::driver::conversion_message(qvk::driver::ConversionStatus::in_read_error).format, in_read_error);
    EXPECT_STREQ(qvk::driver::conversion_message(qvk::driver::ConversionStatus::work_read_error).format, work_read_error);
}

// Under a file-size limit (set in the child, 4 KiB) a write beyond it fails
// and is reported, instead of a signal ending the run without a word: the
// work file of the largest picture, and the out-file of a picture whose band
// image fits the limit but whose packed image does not.
TEST(IoFault, WritesBeyondTheFileSizeLimit)
{
    if (!runs_here("a file-size limit", {.not_on_windows = "ulimit -f and SIGXFSZ are POSIX"})) return;
    constexpr std::size_t limit = 4096;
    const Bytes largest = picture(100, 160, 4);
    // Literal blocks cost a count byte in 127, so a band image of almost no
    // runs and just under the limit packs to more than it.
    Bytes fits;
    for (std::int32_t width = 51; width > 40 && fits.empty(); --width) {
        const Bytes candidate = picture(width, 160, 6);
        const Bytes band = band_of(candidate);
        if (band.size() <= limit && qvk::pack(band).size() > limit) fits = candidate;
    }
    ASSERT_FALSE(fits.empty());
    const std::string packed_cut = text_of(qvk::pack(band_of(fits))).substr(0, limit);
    struct Case {
        const char* what;
        Bytes pic;
        std::string console;  // after the banner and the name lines
        std::map<std::string, std::string> files;  // besides PIC.BMP
    };
    const std::vector<Case> cases = {
        {"the work file", largest, "Converting.... Work File Write Error.\n", {{"PIC.QVK", "file "}}},
        {"the out-file", fits, "Converting.... Completed.\nCompressing... Out-File Write Error.\n",
         {{"PIC.QVK", "file " + packed_cut}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        qvk::test::write_file(dir / "PIC.BMP", c.pic);
        const RunResult r = run_program(bash, {"-c", "ulimit -f 4; exec \"$0\" \"$@\"", QVKCONV_PATH, "PIC.BMP"}, dir.path());
        EXPECT_EQ(r.out, banner + names("PIC.BMP", "PIC.QVK") + c.console);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 1);
        std::map<std::string, std::string> expected = c.files;
        expected["PIC.BMP"] = "file " + text_of(c.pic);
        EXPECT_EQ(packed_snapshot(dir.path()), expected);
    }
}

// A close that fails counts as a failed write. Only some file systems fail
// there (NFS, a full quota); a handle already closed behind the file's back
// fails the same way.
TEST(IoFault, OutFileCloseFailureIsAWriteError)
{
    TempDir dir;
    File fine = qvk::os::open_file((dir / "OUT.QVK").string(), Access::create);
    EXPECT_EQ(qvk::driver::close_out_file(fine), qvk::driver::ConversionStatus::success);
    File lost = qvk::os::open_file((dir / "LOST.QVK").string(), Access::create);
    ASSERT_TRUE(lost.is_open());
    ::close(lost.handle().native);
    const qvk::driver::ConversionStatus status = qvk::driver::close_out_file(lost);
    EXPECT_EQ(status, qvk::driver::ConversionStatus::out_write_error);
    EXPECT_STREQ(qvk::driver::conversion_message(status).format, "Out-File Write Error.\n");
    EXPECT_EQ(qvk::driver::conversion_message(status).exit_code, qvk::driver::ConverterExit::failed);
}

// Ten runs at once, twenty times: with distinct out-files that share one
// work name, and with one out-file for all. Every out-file and every work
// file ends up holding one run's whole result; every run either completed
// with its own picture or said why not.
TEST(IoFault, ParallelRuns)
{
    constexpr int rounds = 20;
    constexpr int runs = 10;
    // Appended, not "P" + ...: GCC 12 warns falsely (-Wrestrict) on that.
    const auto numbered = [](const char* prefix, int i, const char* suffix) {
        std::string name = prefix;
        name += std::to_string(i);
        name += suffix;
        return name;
    };
    std::vector<Bytes> pictures;
    std::vector<std::string> bands;
    std::set<std::string> packed_bands;
    for (int i = 0; i < runs; ++i) {
        pictures.push_back(picture(20 + i, 16 + 4 * i, 10 + i));
        bands.push_back(text_of(band_of(pictures.back())));
        packed_bands.insert("packs " + bands.back());
    }
    const std::vector<std::string> failures = {"Work File Read Error.\n", "Work File Cannot Reopen.\n",
                                               "Work File Cannot Open\n", "Out-File Cannot Create.\n",
                                               "Work File Write Error.\n", "Out-File Write Error.\n"};
    const auto ended_well_or_said_why = [&](const RunResult& r, const std::string& names_and_question) {
        const std::string console = masked_run_time(r.out);
        const std::string start = banner + names_and_question;
        if (r.exit_code == 0) return console == start + converted || console == start + converted + saved;
        return std::any_of(failures.begin(), failures.end(), [&](const std::string& f) {
            return console.starts_with(start) && console.find(f) != std::string::npos;
        });
    };
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        for (int i = 0; i < runs; ++i) qvk::test::write_file(dir / numbered("P", i, ".BMP"), pictures[i]);
        std::vector<RunResult> distinct(runs);
        std::vector<RunResult> shared(runs);
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i) {
            const std::string in = numbered("P", i, ".BMP");
            threads.emplace_back([&, i, in] {
                distinct[i] = run_qvkconv({in, numbered("OUT.", i, ""), "/s"}, dir.path());
            });
            threads.emplace_back([&, i, in] {
                shared[i] = run_qvkconv({in, "SHARED.QVK"}, dir.path(), "y\n");
            });
        }
        for (std::thread& t : threads) t.join();

        const std::map<std::string, std::string> files = packed_snapshot(dir.path());
        for (int i = 0; i < runs; ++i) {
            const std::string out = numbered("OUT.", i, "");
            const std::string in = numbered("P", i, ".BMP");
            EXPECT_TRUE(ended_well_or_said_why(distinct[i], names(in, out))) << distinct[i].out;
            if (distinct[i].exit_code == 0) {
                EXPECT_EQ(files.at(out), "packs " + bands[i]);
            } else {
                EXPECT_TRUE(files.at(out) == "file " || files.at(out) == "file QVK\x01") << out;
            }
            EXPECT_TRUE(ended_well_or_said_why(shared[i], names(in, "SHARED.QVK")) ||
                        ended_well_or_said_why(shared[i], names(in, "SHARED.QVK") + question("SHARED.QVK")))
                << shared[i].out;
        }
        EXPECT_EQ(packed_bands.count(files.at("SHARED.QVK")), 1U) << files.at("SHARED.QVK").substr(0, 40);
        EXPECT_EQ(std::count(bands.begin(), bands.end(), files.at("OUT.QVR").substr(5)), 1);
        EXPECT_EQ(files.count("SHARED.QVR"), 0U);
    }
}

// Two runs that use each other's files (A.BMP to B.BMP and B.BMP to A.BMP),
// both answered y, many times over: each round ends as one of the two runs
// after the other would, whichever went first. The second then finds a
// packed image where its bitmap was, and leaves its out-file empty.
TEST(IoFault, SwappedParallelRuns)
{
    constexpr int rounds = 40;
    const Bytes a = picture(30, 20, 7);
    const Bytes b = picture(17, 33, 8);
    struct Order {
        std::string first_console;
        std::string second_console;
        std::map<std::string, std::string> files;
    };
    // By the run that went first: A.BMP to B.BMP, or B.BMP to A.BMP.
    const auto order = [&](const std::string& in, const std::string& out, const Bytes& pic) {
        return Order{banner + names(in, out) + question(out) + converted,
                     banner + names(out, in) + question(in) + out + " isn't Bitmap File.\n",
                     {{in, "file "}, {out, "packs " + text_of(band_of(pic))}}};
    };
    const Order a_first = order("A.BMP", "B.BMP", a);
    const Order b_first = order("B.BMP", "A.BMP", b);
    int a_went_first = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        qvk::test::write_file(dir / "A.BMP", a);
        qvk::test::write_file(dir / "B.BMP", b);
        RunResult ab;
        RunResult ba;
        std::thread first([&] { ab = run_qvkconv({"A.BMP", "B.BMP"}, dir.path(), "y\n"); });
        std::thread second([&] { ba = run_qvkconv({"B.BMP", "A.BMP"}, dir.path(), "y\n"); });
        first.join();
        second.join();
        const bool a_ran_first = ab.exit_code == 0;
        a_went_first += a_ran_first ? 1 : 0;
        const Order& expected = a_ran_first ? a_first : b_first;
        const RunResult& went_first = a_ran_first ? ab : ba;
        const RunResult& went_second = a_ran_first ? ba : ab;
        EXPECT_EQ(masked_run_time(went_first.out), expected.first_console);
        EXPECT_EQ(went_first.exit_code, 0);
        EXPECT_EQ(went_second.out, expected.second_console);
        EXPECT_EQ(went_second.exit_code, 1);
        EXPECT_EQ(packed_snapshot(dir.path()), expected.files);
    }
    std::printf("A.BMP to B.BMP went first in %d of %d rounds\n", a_went_first, rounds);
}

#ifdef QVKVIEW_PATH
// Runs qvkview through bash with the given limits set first.
RunResult qvkview_under(const std::string& limits, const std::vector<std::string>& args, const fs::path& cwd)
{
    std::vector<std::string> all = {"-c", limits + "; exec \"$0\" \"$@\"", QVKVIEW_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(bash, all, cwd);
}

// qvkview reads no more than the largest valid file and unpacks no more
// than the largest band image, so a memory limit far above that never
// stops it.
TEST(IoFault, QvkviewUnderAMemoryLimit)
{
    TempDir dir;
    // 30 MB of run blocks (0xFF 0x00: 130 zeros each), 2 GB unpacked.
    Bytes runs(30 * 1000 * 1000, 0xFF);
    std::copy_n("QVK\x01", 4, runs.begin());
    for (std::size_t i = 5; i < runs.size(); i += 2) runs[i] = 0x00;
    qvk::test::write_file(dir / "RUNS.QVK", runs);
    Bytes just_fits = bytes_of("QVK\x01");
    while (just_fits.size() + 2 < 65802) just_fits.insert(just_fits.end(), {0xFF, 0x11});
    just_fits.push_back(0);
    qvk::test::write_file(dir / "LONG.QVK", just_fits);
    qvk::test::write_file(dir / "BIG.QVR", Bytes(65283, 0));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"/dev/zero"}, "qvkview: /dev/zero: larger than any valid band image (more than 65282 bytes)\n"},
        {{"RUNS.QVK"}, "qvkview: RUNS.QVK: larger than any valid packed image (more than 65802 bytes)\n"},
        {{"LONG.QVK"}, "qvkview: LONG.QVK: unpacks to more than any band image holds (65282 bytes)\n"},
        {{"BIG.QVR"}, "qvkview: BIG.QVR: larger than any valid band image (more than 65282 bytes)\n"},
        {{"--unpack", "RUNS.QVK", "OUT.QVR"},
         "qvkview: RUNS.QVK: larger than any valid packed image (more than 65802 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Under the sanitizer the same cases run without the limit.
        const RunResult r = qvkview_under(sanitized ? "true" : "ulimit -v 200000", c.args, dir.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists(dir / "OUT.QVR"));
}

// A write that fails (here at a file size limit, which binds root too)
// leaves an existing output (PNG, bitmap, band image) as it was and no temporary file behind; a
// standard output that cannot be written gives exit code 2 and one line.
TEST(IoFault, QvkviewOutputs)
{
    TempDir dir;
    const Bytes band = band_of(picture(100, 160, 6));
    qvk::test::write_file(dir / "PIC.QVK", qvk::pack(band));
    qvk::test::write_file(dir / "p.png", bytes_of("an earlier preview"));
    qvk::test::write_file(dir / "p.bmp", bytes_of("an earlier bitmap"));
    qvk::test::write_file(dir / "p.QVR", bytes_of("an earlier band image"));
    const std::string limited = "trap '' XFSZ; ulimit -f 1";
    const RunResult png = qvkview_under(limited, {"PIC.QVK", "p.png", "--scale", "4"}, dir.path());
    EXPECT_EQ(png.exit_code, 2);
    EXPECT_EQ(png.err, "qvkview: p.png: cannot write (File too large)\n");
    const RunResult unpacked = qvkview_under(limited, {"--unpack", "PIC.QVK", "p.QVR"}, dir.path());
    EXPECT_EQ(unpacked.exit_code, 2);
    EXPECT_EQ(unpacked.err, "qvkview: p.QVR: cannot write (File too large)\n");
    const RunResult bitmap = qvkview_under(limited, {"PIC.QVK", "p.bmp"}, dir.path());
    EXPECT_EQ(bitmap.exit_code, 2);
    EXPECT_EQ(bitmap.err, "qvkview: p.bmp: cannot write (File too large)\n");
    std::map<std::string, std::string> expected = {{"PIC.QVK", "packs " + text_of(band)},
                                                   {"p.bmp", "file an earlier bitmap"},
                                                   {"p.png", "file an earlier preview"},
                                                   {"p.QVR", "file an earlier band image"}};
    EXPECT_EQ(packed_snapshot(dir.path()), expected);

    // A link at the output name is replaced by the new file; the file it led
    // to is left as it was.
    fs::create_symlink("p.QVR", dir / "link.QVR");
    EXPECT_EQ(run_program(QVKVIEW_PATH, {"--unpack", "PIC.QVK", "link.QVR"}, dir.path()).exit_code, 0);
    expected["link.QVR"] = "file " + text_of(band);
    EXPECT_EQ(packed_snapshot(dir.path()), expected);

    // A bitmap written whole replaces the earlier one.
    EXPECT_EQ(run_program(QVKVIEW_PATH, {"PIC.QVK", "p.bmp"}, dir.path()).exit_code, 0);
    const Bytes bmp = qvk::test::read_file(dir / "p.bmp");
    expected["p.bmp"] = "file " + text_of(bmp);
    EXPECT_EQ(text_of(bmp).substr(0, 2), "BM");
    EXPECT_EQ(packed_snapshot(dir.path()), expected);

    for (const std::vector<std::string>& args : {std::vector<std::string>{"PIC.QVK"}, {"--help"}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" >/dev/full", QVKVIEW_PATH};
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = run_program(bash, all, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "qvkview: cannot write to standard output (No space left on device)\n");
    }
}
#endif

}  // namespace
