// SPDX-License-Identifier: MIT
// Failures of the file system. Those a user can meet (a missing folder, a
// folder where a file should be, a bitmap shorter than its header says) run
// the program end to end; those only a seam can cause (a work file that
// cannot be reopened, a full disk) run the converter in this process, with
// the work file or the out-file on /dev/full.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "bmp_builder.h"
#include "console_expect.h"
#include "driver/messages.h"
#include "os/os.h"
#include "driver/run.h"
#include "expected_band.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qvk::fixture::BmpLayout;
using qvk::os::Access;
using qvk::os::File;
using namespace qvk::test;

constexpr char packed_header_only[] = "QVK\x01";

// Grey level of each palette index: entry 0 is mid grey, so that the pixels
// the file does not hold (which take entry 0's level) stand out.
const std::vector<qvk::fixture::Colour> palette = {
    {128, 128, 128}, {0, 0, 0}, {64, 64, 64}, {192, 192, 192}, {255, 255, 255}};
constexpr std::uint8_t level_of_index[] = {2, 0, 1, 3, 4};

struct Picture {
    Bytes file;
    Bytes band;
};

// An 8-bit picture of indices 1 to 4; when cut_at is below the file's
// length, the file ends there and the pixels behind it take entry 0.
Picture picture(std::int32_t width, std::int32_t height, std::size_t cut_at = SIZE_MAX)
{
    BmpLayout layout{.width = width, .height = height, .bit_count = 8, .palette = palette, .pixels = {}};
    for (std::int32_t i = 0; i < width * height; ++i) {
        layout.pixels.push_back(static_cast<std::uint8_t>(1 + (i * 3 + i / 7) % 4));
    }
    Bytes file = qvk::fixture::build_bmp(layout);

    const std::size_t pixels_at = qvk::bitmap_header_size + 4 * palette.size();
    const std::size_t stride = qvk::fixture::stored_row_bytes(width, 8);
    std::vector<std::uint8_t> levels;
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t stored_row = static_cast<std::size_t>(height - 1 - row);
            const std::size_t at = pixels_at + stored_row * stride + static_cast<std::size_t>(x);
            const int index = at < cut_at ? layout.pixels[static_cast<std::size_t>(row * width + x)] : 0;
            levels.push_back(level_of_index[index]);
        }
    }
    if (cut_at < file.size()) file.resize(cut_at);
    return {file, qvk::test::expected_band_image(width, height, levels)};
}

const Picture& small_picture()
{
    static const Picture pic = picture(6, 5);
    return pic;
}

TEST(Fault, EndToEnd)
{
    // Stored rows 0 and 1 whole, three pixels of row 2, then the file ends.
    const Picture cut = picture(6, 5, qvk::bitmap_header_size + 4 * palette.size() + 2 * 8 + 3);
    const auto mkdir = [](const char* folder, const char* inner) {
        return [=](const TempDir& dir) {
            fs::create_directory(dir / folder);
            qvk::test::write_file(dir / folder / inner, bytes_of("kept"));
        };
    };
    const auto work_folder_and_out_file = [&](const TempDir& dir) {
        mkdir("PIC.QVR", "INSIDE")(dir);
        qvk::test::write_file(dir / "PIC.QVK", bytes_of("an earlier result"));
    };
    const std::vector<FolderFault> faults = {
        {"out-file in a folder that does not exist", [](const TempDir&) {}, {"PIC.BMP", "NONE/OUT.QVK"}, "",
         names("PIC.BMP", "NONE/OUT.QVK") + "Out-File Cannot Create.\n", 1, {}},
        {"the out-file is a folder", mkdir("SUB", "INSIDE"), {"PIC.BMP", "SUB"}, "y\n",
         names("PIC.BMP", "SUB") + question("SUB") + "Out-File Cannot Create.\n", 1, {}},
        {"a folder has the work file's name", mkdir("PIC.QVR", "INSIDE"), {"PIC.BMP"}, "",
         names("PIC.BMP", "PIC.QVK") + "Work File Cannot Open\n", 1, {{"PIC.QVK", "file "}}},
        {"work file folder, existing out-file kept", work_folder_and_out_file, {"PIC.BMP"}, "n\n",
         names("PIC.BMP", "PIC.QVK") + question("PIC.QVK") + "Abort.\n", 2, {}},
        {"work file folder, existing out-file overwritten", work_folder_and_out_file, {"PIC.BMP"}, "y\n",
         names("PIC.BMP", "PIC.QVK") + question("PIC.QVK") + "Work File Cannot Open\n", 1, {{"PIC.QVK", "file "}}},
        {"the in-file is a folder", mkdir("ALBUM", "PIC.BMP"), {"ALBUM"}, "",
         names("ALBUM", "ALBUM.QVK") + "ALBUM isn't Bitmap File.\n", 1, {{"ALBUM.QVK", "file "}}},
        {"the in-file ends inside its pixels",
         [&](const TempDir& dir) { qvk::test::write_file(dir / "CUT.BMP", cut.file); }, {"CUT.BMP", "/s"}, "",
         names("CUT.BMP", "CUT.QVK") + converted + saved, 0,
         {{"CUT.QVK", "packs " + text_of(cut.band)}, {"CUT.QVR", "file " + text_of(cut.band)}}},
    };
    for (const FolderFault& fault : faults) expect_folder_fault(fault, small_picture().file);
}

// Seams for the work file: no file can be created, the reopen for reading
// fails, or the created file is /dev/full, where every write fails.
File refuse_every_open(const std::string&, Access) { return File{}; }

File reopen_fails(const std::string& name, Access access)
{
    return access == Access::read ? File{} : qvk::os::open_file(name, access);
}

File creates_on_full_disk(const std::string& name, Access access)
{
    return qvk::os::open_file(access == Access::read ? name : "/dev/full", access);
}

struct SeamFault {
    const char* what;
    qvk::driver::WorkFileOpener open_work_file;
    bool keep;
    const Picture& picture;
    std::string console;  // after the banner and the name lines
    int exit_code;
    std::map<std::string, std::string> files;  // besides PIC.BMP, in snapshot form
};

// Failures only a seam can cause, and a whole run through the same seam,
// with the converter run in this process.
TEST(Fault, WorkFileSeams)
{
    const Picture largest = picture(100, 160);
    const Picture& small = small_picture();
    const std::string header_only = std::string("file ") + packed_header_only;
    const std::vector<SeamFault> faults = {
        {"a whole run", qvk::os::open_file, false, largest, converted, 0,
         {{"PIC.QVK", "packs " + text_of(largest.band)}}},
        {"the work file cannot be created", refuse_every_open, false, small, "Work File Cannot Open\n", 1,
         {{"PIC.QVK", "file "}}},
        {"the work file cannot be reopened", reopen_fails, false, small, "Converting.... Work File Cannot Reopen.\n", 2,
         {{"PIC.QVK", header_only}}},
        {"the work file cannot be reopened, kept", reopen_fails, true, small,
         "Converting.... Work File Cannot Reopen.\n" + std::string(saved), 2,
         {{"PIC.QVK", header_only}, {"PIC.QVR", "file " + text_of(small.band)}}},
        // Nothing reaches the out-file once the band image is lost.
        {"the work file is on a full disk", creates_on_full_disk, false, small, "Converting.... Work File Write Error.\n",
         1, {{"PIC.QVK", "file "}}},
        {"the largest work file is on a full disk", creates_on_full_disk, false, largest,
         "Converting.... Work File Write Error.\n", 1, {{"PIC.QVK", "file "}}},
    };
    for (const SeamFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        TempDir dir;
        const WorkingFolder here(dir.path());
        const std::string in = "PIC.BMP";
        const std::string out = "PIC.QVK";
        qvk::test::write_file(dir / in, fault.picture.file);
        std::vector<std::string_view> args = {in};
        if (fault.keep) args.emplace_back("/s");

        ConsoleCapture console;
        int exit_code = -1;
        {
            qvk::driver::RunState state{.console = qvk::driver::Console({console.out_handle()}, {console.in_handle()}),
                                .open_work_file = fault.open_work_file};
            exit_code = qvk::driver::run_converter(state, args);
        }
        EXPECT_EQ(masked_run_time(console.text()), banner + names(in, out) + fault.console);
        EXPECT_EQ(exit_code, fault.exit_code);
        std::map<std::string, std::string> expected = fault.files;
        expected["PIC.BMP"] = "file " + text_of(fault.picture.file);
        EXPECT_EQ(packed_snapshot(dir.path()), expected);
    }
}

// The driver creates the out-file by its name, so the round trip runs here
// on an out-file of /dev/full that the driver would have opened.
TEST(Fault, OutFileWriteFails)
{
    for (const Picture& pic : {small_picture(), picture(100, 160)}) {
        SCOPED_TRACE(std::to_string(pic.file.size()) + "-byte bitmap");
        TempDir dir;
        ConsoleCapture console;
        const File out = qvk::os::open_file("/dev/full", Access::create);
        ASSERT_TRUE(out.is_open());
        qvk::driver::ConversionStatus status{};
        {
            qvk::driver::RunState state{.console = qvk::driver::Console({console.out_handle()}, {console.in_handle()})};
            status = qvk::driver::convert_through_work_file(state, (dir / "PIC.QVR").string(), pic.band, out);
        }
        EXPECT_EQ(status, qvk::driver::ConversionStatus::out_write_error);
        EXPECT_EQ(console.text(), "Converting.... Completed.\nCompressing... ");
        EXPECT_STREQ(qvk::driver::conversion_message(status).format, "Out-File Write Error.\n");
        EXPECT_EQ(qvk::driver::conversion_message(status).exit_code, qvk::driver::ConverterExit::failed);
        EXPECT_EQ(qvk::test::read_file(dir / "PIC.QVR"), pic.band);
    }
}

// The out-file needs no seek: a pipe takes the packed image as a file does.
TEST(Fault, OutFileThatCannotSeek)
{
    const Picture& pic = small_picture();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    TempDir dir;
    ConsoleCapture console;
    {
        const File out{qvk::os::Handle{ends[1]}};
        qvk::driver::RunState state{.console = qvk::driver::Console({console.out_handle()}, {console.in_handle()})};
        EXPECT_EQ(qvk::driver::convert_through_work_file(state, (dir / "PIC.QVR").string(), pic.band, out),
                  qvk::driver::ConversionStatus::success);
    }
    Bytes through_pipe;
    std::uint8_t buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) through_pipe.insert(through_pipe.end(), buffer, buffer + n);
    close(ends[0]);
    EXPECT_EQ(through_pipe, qvk::pack(pic.band));
}

}  // namespace
