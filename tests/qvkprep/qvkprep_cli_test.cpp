// SPDX-License-Identifier: MIT
// qvkprep run the way a user runs it: outputs against qvkconv, batches, names,
// and the files it must never touch.
#include <gtest/gtest.h>

#ifdef QVKPREP_PATH

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"
#include "picture_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace qvk::fixture;
using qvk::test::Bytes;
using qvk::test::read_file;
using qvk::test::run_program;
using qvk::test::RunResult;
using qvk::test::TempDir;
using qvk::test::write_file;

// The second and last line of stderr when the command line itself is wrong. Input files and map
// files that are refused get a message without it, so where a test adds this string or leaves it
// out is part of what it checks.
const std::string usage_hint = "Try 'qvkprep --help'.\n";

// Runs qvkprep with the test's own folder as working directory, so that tests can pass short
// relative names and compare messages such as "qvkprep: A.QVK: ..." whole, whatever the temporary
// folder is called.
RunResult prep(const std::vector<std::string>& args, const TempDir& dir) { return run_program(QVKPREP_PATH, args, dir.path()); }

// qvkconv IN OUT in dir; true when it converted.
bool qvkconv(const std::string& in, const std::string& out, const TempDir& dir)
{
    // Any exit code but 0 counts as a refusal, and what the program printed is dropped. A caller
    // that must know why has to run the program itself.
    return run_program(QVKCONV_PATH, {in, out}, dir.path()).exit_code == 0;
}

// A picture of random colours, w x h, as an 8-bit palette bitmap.
Bytes random_bitmap(std::mt19937& random, int width, int height, int colours)
{
    // Draws three bytes per palette entry and then one index per pixel from the caller's
    // generator. The pictures of a test therefore depend on the calls before them: a new size or
    // colour count early in a list changes the pictures that follow. Fill order matters for the
    // same reason.
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = 8;
    // The distribution is over int because the standard does not allow uniform_int_distribution
    // over 8-bit types; hence the casts below.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < colours; ++i) {
        layout.palette.push_back({static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                                  static_cast<std::uint8_t>(byte(random))});
    }
    // colours must be 1 to 256: with 0 the range would run from 0 to -1, which the distribution
    // does not allow, and above 256 an index no longer fits its byte.
    std::uniform_int_distribution<int> index(0, colours - 1);
    // A negative height means rows stored top-down, so the pixel count takes its absolute value:
    // 33 x -17 has 561 pixels.
    for (int i = 0; i < width * std::abs(height); ++i) layout.pixels.push_back(static_cast<std::uint8_t>(index(random)));
    return build_bmp(layout);
}

// width x height pixels of the grey ramp's level (x + y) % 5.
Bytes grey_bitmap(int width, int height)
{
    // Palette index and grey level are the same number here. Row 0 reads 0,1,2,3,4,0 and row 1
    // starts at 1, so neighbouring rows and columns differ, and a picture shifted by a pixel would
    // not pass for the right one.
    BmpLayout layout{.width = width, .height = height, .bit_count = 4, .palette = grey_ramp_palette(), .pixels = {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) layout.pixels.push_back(static_cast<std::uint8_t>((x + y) % 5));
    }
    return build_bmp(layout);
}

// The paths of everything below folder, relative to it, subfolders included as entries of their
// own. Being a set, it compares without regard to the order the file system lists them in, and one
// leftover or missing file makes the comparison fail. A folder that does not exist throws.
std::set<std::string> files_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// Runs 14 option sets over 6 sizes, 84 pictures in all. Each run writes the packed image and a
// bitmap from the same conversion; qvkconv then packs the bitmap, and both packed images must be
// equal byte for byte. That holds only if the bitmap carries exactly the levels that were packed,
// padding rows included.
TEST(QvkprepCli, BitmapOutputGivesTheSamePackedImageThroughQvkconv)
{
    TempDir dir;
    // A fixed seed, so that a failing picture can be made again by running the test once more.
    std::mt19937 random(20261220);
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--dither", "none"},
        {"--dither=ordered", "--size", "37x21"},
        {"--dither", "atkinson", "--rotate", "90"},
        {"--dither", "floyd-steinberg", "--size=100x160", "--fit", "cover", "--kernel", "linear"},
        {"--kernel", "nearest", "--size", "9x7", "--fit=stretch", "--background", "0"},
        {"--greys", "10,60,120,200,250", "--size", "50x3", "--fit", "contain"},
        {"--classic"},
        {"--map", "#000000=4,#ffffff=0", "--kernel", "box"},
        {"--kind", "photo", "--dither", "blue-noise", "--brightness", "10", "--size", "20x30"},
        {"--kind", "art", "--dither", "jarvis", "--gamma", "1.5", "--auto-level"},
        {"--levels", "spread", "--dither-strength", "50", "--dither", "stucki", "--contrast", "-30"},
        {"--sharpen", "100", "--invert", "--dither", "sierra-lite", "--kernel", "auto"},
        {"--dither", "sierra", "--levels", "nearest", "--kind", "auto"},
    };
    // One pixel, a height that is no multiple of four, a top-down bitmap (-17), and two pictures
    // that go past 100 x 160 in one direction, so that the sets without --size meet large sources
    // as well.
    const int sizes[][2] = {{1, 1}, {5, 6}, {100, 160}, {33, -17}, {250, 90}, {3, 400}};
    int n = 0;
    for (const auto& options : option_sets) {
        for (const auto& size : sizes) {
            const std::string stem = std::string("P").append(std::to_string(n++));
            // n was already raised on the line before, so P0 has 1 + 7 = 8 colours. The remainder
            // is taken before the 1 is added, which keeps the count within 1 to 256: P36 has 4
            // colours (259 % 256 = 3), and P72 the full 256 (511 % 256 = 255).
            write_file(dir / (stem + ".BMP"), random_bitmap(random, size[0], size[1], 1 + n * 7 % 256));
            std::vector<std::string> args = options;
            // Several -o in one run give several kinds of output from one conversion. Separate
            // runs would also pass if both were wrong in the same way about what they share.
            for (const char* out : {".QVK", ".out.bmp", ".QVR"}) {
                args.push_back("-o");
                args.push_back(stem + out);
            }
            args.push_back(stem + ".BMP");
            SCOPED_TRACE(testing::PrintToString(args));
            const RunResult r = prep(args, dir);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            ASSERT_TRUE(qvkconv(stem + ".out.bmp", stem + ".back.QVK", dir));
            EXPECT_EQ(read_file(dir / (stem + ".back.QVK")), read_file(dir / (stem + ".QVK")));
            const Bytes bitmap = read_file(dir / (stem + ".out.bmp"));
            // A one-byte look at a little-endian field is enough, since 4 bits per pixel and the
            // 40-byte header size of the next check both fit in the low byte.
            EXPECT_EQ(bitmap[bit_count_at], 4);
            EXPECT_EQ(bitmap[info_size_at], 40);
            // Whole bands of four rows, but for classic (qvkconv's own bytes).
            if (options != std::vector<std::string>{"--classic"}) {
                // Byte 22 is the low byte of the bitmap's height. 256 is a multiple of four, so
                // its remainder by four is that of the whole height. A result of 7 rows, for
                // instance, is stored as 8.
                EXPECT_EQ(bitmap[22] % 4, 0);
            }
        }
    }
}

// The bitmaps of qvkconv's own tests (the converter's fuzz seeds are made from
// them), and the forms its reader takes apart: header sizes, row orders,
// files cut short anywhere, colours whose classic grey is not their lightness.
std::vector<std::pair<std::string, Bytes>> classic_cases()
{
    // The seeds come in whatever order the directory gives them. That does no harm, as each case
    // is compared by itself and its name is what a failure shows.
    std::vector<std::pair<std::string, Bytes>> cases;
    for (const auto& entry : fs::directory_iterator(QVK_CONVERT_SEEDS)) {
        cases.emplace_back(entry.path().filename().string(), read_file(entry.path()));
    }
    // Palette entries are blue, green, red, so the first is pure red and the third pure blue. The
    // eight entries match the index i * 5 % 8 below, which visits 0,5,2,7,4,1,6,3 and so uses each
    // of them once in eight pixels.
    const std::vector<Colour> colours = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 200, 90}, {255, 255, 255},
                                         {128, 128, 128}, {1, 2, 3}, {250, 10, 130}};
    // The last two shapes have no pixels at all. Whether such a bitmap is accepted is left to
    // qvkconv: the test skips what it refuses.
    const int shapes[][2] = {{1, 1}, {7, 5}, {8, -9}, {100, 160}, {100, -160}, {13, 3}, {0, 4}, {6, 0}};
    for (const std::uint16_t bits : {std::uint16_t{4}, std::uint16_t{8}}) {
        // 40, 108 and 124 are the sizes of the plain, the version 4 and the version 5 info header.
        // The palette starts after the header, so a reader that assumed 40 would take header bytes
        // for colours.
        for (const std::uint32_t info : {40u, 108u, 124u}) {
            for (const auto& shape : shapes) {
                BmpLayout layout{.width = shape[0], .height = shape[1], .bit_count = bits, .palette = colours, .pixels = {}, .info_size = info};
                for (int i = 0; i < shape[0] * std::abs(shape[1]); ++i) layout.pixels.push_back(static_cast<std::uint8_t>(i * 5 % 8));
                const Bytes file = build_bmp(layout);
                const std::string name = std::to_string(bits) + "bit_" + std::to_string(info) + "_" + std::to_string(shape[0]) + "x" +
                                         std::to_string(shape[1]);
                cases.emplace_back(name, file);
                // Cuts off the last byte, half the file, and the tail after bytes 60 and 54. With
                // a 40-byte info header the palette begins at 14 + 40 = 54, so those two end
                // within the palette and right before it; with the longer headers both fall inside
                // the header.
                for (const std::size_t cut_at : {file.size() - 1, file.size() / 2, std::size_t{60}, std::size_t{54}}) {
                    // A cut at or past the end would only repeat the whole file under a misleading
                    // name.
                    if (cut_at < file.size()) cases.emplace_back(name + "_cut" + std::to_string(cut_at), cut(file, cut_at));
                }
            }
        }
    }
    return cases;
}

// The promise runs one way: whatever qvkconv converts, --classic must convert to the same bytes.
// Bitmaps that qvkconv refuses are passed over, so nothing is claimed here about what qvkprep does
// with them.
TEST(QvkprepCli, ClassicGivesQvkconvsPackedImageForEveryBitmapItAccepts)
{
    TempDir dir;
    int compared = 0;
    for (const auto& [name, file] : classic_cases()) {
        SCOPED_TRACE(name);
        write_file(dir / "IN.BMP", file);
        // Each case uses the same three names. Without removing the outputs first, a run that
        // exits with 0 but writes nothing would be compared by the file of an earlier case.
        fs::remove(dir / "CONV.QVK");
        fs::remove(dir / "PREP.QVK");
        if (!qvkconv("IN.BMP", "CONV.QVK", dir)) continue;
        const RunResult r = prep({"--classic", "IN.BMP", "-o", "PREP.QVK"}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir / "PREP.QVK"), read_file(dir / "CONV.QVK"));
        ++compared;
    }
    // If qvkconv refused everything, the loop would skip each case and the test would pass without
    // having compared a thing.
    EXPECT_GT(compared, 0);
}

// Compiles the generated header into a small program that writes its array to a file, and compares
// that with the .QVK of the same run. The C names come from the file name, with the space and the
// dash of "my sprite-1" turned into underscores.
TEST(QvkprepCli, CHeaderCompilesAndHoldsThePackedImage)
{
    const char* cc = std::getenv("CC");
    // CC set but empty counts as unset. The value goes into a shell command unquoted, so a CC that
    // carries flags or a wrapper works too.
    const std::string compiler = cc != nullptr && *cc != '\0' ? cc : "cc";
    TempDir dir;
    write_file(dir / "my sprite-1.BMP", grey_bitmap(7, 9));
    const RunResult r = prep({"my sprite-1.BMP", "-o", "my sprite-1.h", "-o", "sprite.QVK"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Writes the array back out, so that the test compares it whole.
    write_file(dir / "dump.c", [] {
        // The program checks the size macros itself: 9 rows are padded to 12, the next multiple of
        // four. A difference or a failed write gives exit code 1, and the result of fclose is
        // checked because buffered bytes may reach the disk only then.
        const std::string text =
            "#include <stdio.h>\n"
            "#include \"my sprite-1.h\"\n"
            "int main(void)\n"
            "{\n"
            "    FILE *out = fopen(\"dump.QVK\", \"wb\");\n"
            "    if (out == NULL || my_sprite_1_WIDTH != 7 || my_sprite_1_HEIGHT != 12) return 1;\n"
            "    if (fwrite(my_sprite_1, 1, my_sprite_1_SIZE, out) != my_sprite_1_SIZE) return 1;\n"
            "    return fclose(out) != 0;\n"
            "}\n";
        return Bytes(text.begin(), text.end());
    }());
    // -Werror turns a warning caused by the header into a failure, since users may build it under
    // the same flags.
    const RunResult compiled = run_program("/bin/sh", {"-c", compiler + " -Wall -Wextra -Werror -o dump dump.c"}, dir.path());
    // 127 is the shell's exit code for a command it cannot find. Only that skips the test; a
    // compiler that runs and rejects the header fails it on the next line.
    if (compiled.exit_code == 127) GTEST_SKIP() << "no C compiler: " << compiled.err;
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    // Runs in the test's folder because the program opens dump.QVK by a relative name.
    ASSERT_EQ(run_program((dir / "dump").string(), {}, dir.path()).exit_code, 0);
    EXPECT_EQ(read_file(dir / "dump.QVK"), read_file(dir / "sprite.QVK"));
}

// Covers how a batch treats failures: the good inputs still get their outputs, the reports follow
// the order of the command line even with three jobs, and the exit code is that of the worst
// failure.
TEST(QvkprepCli, OneBadInputAmongGoodOnesFailsAloneAndReportsStayInOrder)
{
    TempDir dir;
    write_file(dir / "A.BMP", grey_bitmap(5, 5));
    write_file(dir / "B.BMP", grey_bitmap(30, 2));
    write_file(dir / "BAD.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    // Each good input alone gives its own line; the batch gives them in the order given.
    const RunResult a = prep({"A.BMP"}, dir);
    const RunResult b = prep({"B.BMP"}, dir);
    ASSERT_EQ(a.exit_code, 0);
    ASSERT_EQ(b.exit_code, 0);
    // The outputs of the single runs have to go, or the listing after the batch would find A.QVK
    // and B.QVK even if the batch had not written them.
    fs::remove(dir / "A.QVK");
    fs::remove(dir / "B.QVK");

    // The inputs are given as B, bad, A, not in alphabetical order and not in the order of the
    // single runs, so sorted output would show. An unreadable picture gives exit code 1.
    RunResult r = prep({"-j", "3", "B.BMP", "BAD.png", "A.BMP"}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, b.out + a.out);
    EXPECT_TRUE(r.err.starts_with("qvkprep: BAD.png: ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"A.BMP", "B.BMP", "BAD.png", "A.QVK", "B.QVK"}));

    // A missing input is an I/O error, which outranks an invalid one.
    r = prep({"A.BMP", "MISSING.png", "BAD.png", "-q"}, dir);
    // The bad picture alone would give 1, the missing one gives 2, and the higher code wins
    // although a later input fails with the lower. -q silences the report of A.BMP but not the
    // error lines.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("qvkprep: MISSING.png: cannot open (No such file or directory)\nqvkprep: BAD.png: ")) << r.err;

    // A flat exact grey: its report line is known whole.
    write_file(dir / "FLAT.BMP", build_bmp({.width = 4, .height = 4, .bit_count = 8, .palette = {{128, 128, 128}}, .pixels = Bytes(16, 0)}));
    r = prep({"FLAT.BMP"}, dir);
    EXPECT_EQ(r.exit_code, 0);
    // Each pixel has the grey 128, which falls on the third of the five levels, so that level has
    // 100%. Four rows are one whole band, so the line has no "padded to". The packed size is taken
    // from the written file, as this test is not about compression.
    EXPECT_EQ(r.out, "FLAT.BMP: 4 x 4 -> 4 x 4, art, none, levels 0% 0% 100% 0% 0%, " +
                         std::to_string(read_file(dir / "FLAT.QVK").size()) + " bytes packed\n");
    EXPECT_EQ(r.err, "");
}

// Standard output and error into one file, as a terminal or a log shows them:
// the run's whole console.
RunResult prep_to_one_file(const std::vector<std::string>& args, const TempDir& dir)
{
    // With sh -c, the first argument after the script becomes $0 and the rest $@. Quoted, they
    // reach qvkprep unchanged, also with spaces in them. exec replaces the shell, so the exit code
    // seen is qvkprep's own.
    std::vector<std::string> command = {"-c", "exec \"$0\" \"$@\" 2>&1", QVKPREP_PATH};
    command.insert(command.end(), args.begin(), args.end());
    return run_program("/bin/sh", command, dir.path());
}

// Reports go to standard output and errors to standard error, so two separate captures cannot show
// how they interleave. Here both go into one file, and the text must follow the order of the
// inputs, with one job and with four.
TEST(QvkprepCli, ABatchPrintsEachInputsLinesInTheOrderGiven)
{
    TempDir dir;
    write_file(dir / "A.BMP", grey_bitmap(5, 5));
    write_file(dir / "B.BMP", grey_bitmap(30, 2));
    // Single runs supply the expected report lines, so the cases below stay valid if the wording
    // of a report changes. The missing file's message is fixed text.
    const RunResult a = prep({"--check", "A.BMP"}, dir);
    const RunResult b = prep({"--check", "B.BMP"}, dir);
    ASSERT_EQ(a.exit_code, 0);
    ASSERT_EQ(b.exit_code, 0);
    const std::string missing = "qvkprep: MISSING.png: cannot open (No such file or directory)\n";
    struct Case {
        std::vector<std::string> inputs;
        std::string console;
    };
    const std::vector<Case> cases = {
        {{"A.BMP", "MISSING.png"}, a.out + missing},
        {{"A.BMP", "B.BMP", "MISSING.png"}, a.out + b.out + missing},
        {{"A.BMP", "MISSING.png", "B.BMP"}, a.out + missing + b.out},
        {{"MISSING.png", "B.BMP", "A.BMP"}, missing + b.out + a.out},
    };
    // One job and four must give the same console text: a worker that finishes early may not print
    // before the inputs ahead of it.
    for (const std::string jobs : {"1", "4"}) {
        for (const Case& c : cases) {
            std::vector<std::string> args = {"--check", "-j", jobs};
            args.insert(args.end(), c.inputs.begin(), c.inputs.end());
            SCOPED_TRACE(testing::PrintToString(args));
            const RunResult r = prep_to_one_file(args, dir);
            // The missing file is in each case, so the code is 2 wherever it stands in the list.
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, c.console);
            EXPECT_EQ(r.err, "");
        }
    }
    // Reports that cannot be written fail the run, also when the write fails
    // before the last input's.
    if (fs::exists("/dev/full")) {
        // Writing to /dev/full fails as a full disk does. --check writes no files, so the reports
        // are the only output that can fail here, and losing them is an I/O error like any other.
        const RunResult full = run_program("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", QVKPREP_PATH, "--check", "A.BMP", "B.BMP"}, dir.path());
        EXPECT_EQ(full.exit_code, 2);
    }
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"A.BMP", "B.BMP"}));
}

// Converts 24 pictures into five formats with one thread and again with eight, and compares the
// reports, the file names and every file's bytes. The pictures grow from 20 x 30 with 2 colours to
// 181 x 145 with 255, so the jobs take unequal time and tend to finish out of order.
TEST(QvkprepCli, SameBytesFromOneThreadAndEight)
{
    TempDir dir;
    std::mt19937 random(7);
    std::vector<std::string> inputs;
    for (int i = 0; i < 24; ++i) {
        inputs.push_back("in" + std::to_string(i) + ".BMP");
        write_file(dir / inputs.back(), random_bitmap(random, 20 + i * 7, 30 + i * 5, 2 + i * 11));
    }
    std::vector<RunResult> runs;
    for (const char* jobs : {"1", "8"}) {
        std::vector<std::string> args = {"-j", jobs, "-d", std::string("out") + jobs, "--format", "qvk,bmp,png,h,qvr"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        // Each run has a folder of its own, so neither can leave files that the other is then
        // credited with.
        fs::create_directory(dir / (std::string("out") + jobs));
        runs.push_back(prep(args, dir));
        ASSERT_EQ(runs.back().exit_code, 0) << runs.back().err;
    }
    EXPECT_EQ(runs[0].out, runs[1].out);
    const std::set<std::string> names = files_in(dir / "out1");
    // 24 inputs times 5 formats are 120 files. The count comes first because two empty folders
    // would be equal as well.
    EXPECT_EQ(names.size(), inputs.size() * 5);
    EXPECT_EQ(files_in(dir / "out8"), names);
    for (const std::string& name : names) EXPECT_EQ(read_file(dir / "out1" / name), read_file(dir / "out8" / name)) << name;
}

// --check does the conversion and reports it but leaves the disk alone, even when -o and --depfile
// name files. It still fails on a bad input, which makes it usable as a test in a script.
TEST(QvkprepCli, CheckConvertsAndWritesNothing)
{
    TempDir dir;
    write_file(dir / "A.BMP", grey_bitmap(9, 9));
    write_file(dir / "BAD.png", Bytes{1, 2, 3});
    const RunResult r = prep({"--check", "--depfile", "deps.d", "-o", "A.png", "A.BMP"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("A.BMP: 9 x 9 -> 9 x 9, padded to 12, ")) << r.out;  // stored with its padding rows
    EXPECT_EQ(prep({"--check", "A.BMP", "BAD.png"}, dir).exit_code, 1);
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"A.BMP", "BAD.png"}));
}

// Default names replace the last extension only: a.b.BMP becomes a.b.QVK. A name without one gets
// it added, and the dot in the folder src.d must not be taken for the extension of pic.
TEST(QvkprepCli, OutputNames)
{
    TempDir dir;
    fs::create_directories(dir / "src.d");
    fs::create_directories(dir / "out");
    write_file(dir / "src.d/a.b.BMP", grey_bitmap(3, 3));
    write_file(dir / "src.d/pic", grey_bitmap(4, 3));

    RunResult r = prep({"-q", "src.d/a.b.BMP", "src.d/pic"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "src.d/a.b.QVK"));
    EXPECT_TRUE(fs::exists(dir / "src.d/pic.QVK"));

    r = prep({"-q", "-d", "out", "--format=qvk,QVR,bmp,h,png", "src.d/a.b.BMP", "src.d/pic"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The format list is read in any case, but the written extension is fixed per kind: "qvk"
    // gives .QVK and "bmp" gives .BMP, while h and png stay in lower case. Names given by -o are
    // kept as typed instead.
    EXPECT_EQ(files_in(dir / "out"), (std::set<std::string>{"a.b.QVK", "a.b.QVR", "a.b.BMP", "a.b.h", "a.b.png", "pic.QVK",
                                                             "pic.QVR", "pic.BMP", "pic.h", "pic.png"}));
    // The same picture must give the same bytes, whether it is written beside its input or into
    // another folder along with four other kinds.
    EXPECT_EQ(read_file(dir / "out/pic.QVK"), read_file(dir / "src.d/pic.QVK"));

    // -o: the extension picks the kind, in any case.
    r = prep({"src.d/pic", "-o", "x.qvk", "-o", "x.Qvr", "-o", "x.bmp", "-o", "x.H", "-o", "x.PNG", "--scale", "3"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "x.qvk"), read_file(dir / "out/pic.QVK"));
    EXPECT_EQ(read_file(dir / "x.Qvr"), read_file(dir / "out/pic.QVR"));
    EXPECT_EQ(read_file(dir / "x.bmp"), read_file(dir / "out/pic.BMP"));
    const Bytes png = read_file(dir / "x.PNG");
    // A PNG starts with 8 signature bytes and the length and type of its first chunk, so width is
    // at bytes 16 to 19 and height at 20 to 23, high byte first. 24 bytes must be there before the
    // low bytes at 19 and 23 are read. With --scale 3 both are 12: 4 x 3 and (3 + 1) x 3.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[19], 12);  // IHDR width, low byte: 4 x 3 and its padding row
    EXPECT_EQ(png[23], 12);

    // A depfile names every output and every input.
    r = prep({"-q", "--depfile", "out/deps.d", "-d", "out", "--format", "qvk,h", "src.d/pic", "src.d/a.b.BMP"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const Bytes rule = read_file(dir / "out/deps.d");
    // Outputs are listed input by input, and for each input in the order of --format. The inputs
    // follow the colon in command line order. The paths stay relative as they were given, so that
    // make can match them with its own targets.
    EXPECT_EQ(std::string(rule.begin(), rule.end()), "out/pic.QVK out/pic.h out/a.b.QVK out/a.b.h: src.d/pic src.d/a.b.BMP\n");
}

// An output that is the same file as an input is refused, however it is spelled. The check comes
// before any writing: A.QVK, a harmless output named first, must not appear either.
TEST(QvkprepCli, AnInputIsNeverOverwritten)
{
    TempDir dir;
    const Bytes input = grey_bitmap(5, 5);
    write_file(dir / "A.BMP", input);
    // A hard link is a second name for the same file and no path comparison reveals it, so this
    // case passes only if the files themselves are compared.
    fs::create_hard_link(dir / "A.BMP", dir / "LINK.BMP");
    for (const char* out : {"A.BMP", "./A.BMP", "LINK.BMP"}) {
        SCOPED_TRACE(out);
        const RunResult r = prep({"A.BMP", "-o", "A.QVK", "-o", out}, dir);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("qvkprep: ") + out + ": is an input file; give another name\n");
        EXPECT_EQ(read_file(dir / "A.BMP"), input);
        EXPECT_FALSE(fs::exists(dir / "A.QVK"));
    }
    // Two inputs that would write one output.
    write_file(dir / "A.png", Bytes{1});
    // Both inputs would by default write A.QVK. A.png holds a single byte and is no picture, yet
    // the message is about the name: the clash is found before the inputs are decoded.
    const RunResult r = prep({"A.BMP", "A.png"}, dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: A.QVK: written for both A.BMP and A.png\n");
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"A.BMP", "LINK.BMP", "A.png"}));
}

// Follows output names that collide in ways the command line does not show plainly: through a
// linked folder, through the depfile, and through the numbers given to animation frames or tiles.
// In each case nothing may have been written when the run is refused.
TEST(QvkprepCli, TwoInputsThatWouldWriteOneFileAreRefusedBeforeAnyWrite)
{
    TempDir dir;
    const Bytes picture = grey_bitmap(4, 4);
    // An animation of two frames: o/walk-000.QVK and o/walk-001.QVK.
    const qvk::pictures::GifFrame still{0, 0, 4, 4, false, true, -1, std::vector<std::uint8_t>(16, 0), 1, 10};
    // A single pixel of the second colour at 1,1 drawn over the first frame, which fills the
    // picture with the first colour.
    const qvk::pictures::GifFrame step{1, 1, 1, 1, false, true, -1, {1}, 1, 10};
    write_file(dir / "walk.gif",
               qvk::pictures::encode_gif(qvk::pictures::gif_layout(4, 4, {{255, 255, 255}, {200, 0, 0}}, {still, step})));
    fs::create_directory(dir / "real");
    // real/x.bmp and alias/x.bmp are one file, and so would be their outputs. The two paths differ
    // as text, so the clash appears only when the folders are resolved.
    fs::create_directory_symlink("real", dir / "alias");
    write_file(dir / "real/x.bmp", picture);
    // walk-001.bmp would be written to walk-001.QVK, the name of the second frame of walk.gif.
    // walk-1.bmp becomes walk-1.QVK, which no frame takes, as frame numbers have three digits; it
    // serves in the run that succeeds.
    write_file(dir / "walk-001.bmp", picture);
    write_file(dir / "walk-1.bmp", picture);
    write_file(dir / "still.bmp", picture);
    write_file(dir / "still-001.bmp", picture);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Where frames are involved the message names the animation first, whichever input comes first
    // on the command line, so the two orders of walk.gif and walk-001.bmp share one text. In the w
    // case the input clashes with itself: w.BMP is numbered into w-000.BMP, which another -o asks
    // for outright.
    const std::vector<Case> refused = {
        // One folder by two spellings, one of them a link.
        {{"real/x.bmp", "alias/x.bmp"}, "qvkprep: alias/x.QVK: written for both real/x.bmp and alias/x.bmp\n"},
        {{"--depfile", "alias/x.QVK", "real/x.bmp"}, "qvkprep: real/x.QVK: written for both --depfile and real/x.bmp\n"},
        // A frame's numbered name, which only decoding would show.
        {{"-d", "o", "walk.gif", "walk-001.bmp"},
         "qvkprep: o/walk-001.QVK: written for both walk.gif (a numbered frame) and walk-001.bmp\n"},
        {{"-d", "o", "walk-001.bmp", "walk.gif"},
         "qvkprep: o/walk-001.QVK: written for both walk.gif (a numbered frame) and walk-001.bmp\n"},
        {{"walk.gif", "-o", "w.QVK", "-o", "w-000.BMP", "-o", "w.BMP"},
         "qvkprep: w-000.BMP: written for both walk.gif (a numbered frame) and walk.gif\n"},
        // With --tile any picture has numbered files.
        {{"--tile", "2x2", "-d", "o", "still.bmp", "still-001.bmp"},
         "qvkprep: o/still-001.QVK: written for both still.bmp (a numbered frame) and still-001.bmp\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = prep(c.args, dir);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(files_in(dir / "real"), (std::set<std::string>{"x.bmp"}));
        // Even the folder given by -d must not have been created.
        EXPECT_FALSE(fs::exists(dir / "o"));
        EXPECT_FALSE(fs::exists(dir / "w.QVK"));
    }
    // Names that no frame takes: a still picture's, and numbers written otherwise.
    const RunResult r = prep({"-q", "-d", "o", "walk.gif", "walk-1.bmp", "still.bmp", "still-001.bmp"}, dir);
    // A still picture without --tile keeps its plain name, so still.bmp and still-001.bmp no
    // longer clash, while with --tile 2x2 above they did.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(files_in(dir / "o"), (std::set<std::string>{"walk-000.QVK", "walk-001.QVK", "walk-1.QVK", "still.QVK",
                                                           "still-001.QVK"}));
}

// Standard input must be judged by its first bytes, like a named file, and not be read to the end
// before it is refused. The tests measure this by counting what is left in the pipe.
TEST(QvkprepCli, StandardInputIsReadByItsSignatureFirstAsAFileIs)
{
    TempDir dir;
    write_file(dir / "pic.bmp", grey_bitmap(6, 5));
    ASSERT_EQ(prep({"-q", "pic.bmp", "-o", "named.QVK"}, dir).exit_code, 0);
    // The command is shell text, so the program's path is quoted against spaces.
    const std::string program = std::string("'") + QVKPREP_PATH + "'";
    // 4 MiB of zeros in a pipe: what qvkprep leaves unread, cat counts.
    const std::string zeros = "head -c 4194304 /dev/zero | ";
    // qvkprep may take up to 1 MiB from the pipe. Of the 4194304 bytes sent, at least 4194304 -
    // 1048576 = 3145728 must then still be there for wc to count.
    constexpr long most_read = 1L << 20;
    struct Case {
        std::string command;
        int exit_code;
        std::string err;
    };
    // Inside the braces qvkprep and wc share one pipe, so wc counts what qvkprep did not read. The
    // shell itself exits with the code of wc; therefore qvkprep's own code is printed by echo
    // right after it, as the first line of the output.
    const std::vector<Case> cases = {
        {zeros + "{ " + program + " - -o x.QVK; echo \"exit $?\"; wc -c; }", 1, "qvkprep: -: unknown format\n"},
        // --shared-map reads its inputs once more first, also a pipe by its name.
        {zeros + "{ " + program + " --shared-map pic.bmp /dev/stdin -d o; echo \"exit $?\"; wc -c; }", 1,
         "qvkprep: /dev/stdin: unknown format\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult r = run_program(std::vector<std::string>{"sh", "-c", c.command}, {}, dir.path());
        EXPECT_EQ(r.err, c.err);
        const std::size_t line = r.out.find('\n');
        // Splitting the output needs the line break. Without it the position would wrap to 0 in
        // the sum below and the whole text would be read as the count.
        ASSERT_NE(line, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(0, line), "exit " + std::to_string(c.exit_code));
        EXPECT_GE(std::stol(r.out.substr(line + 1)), 4194304L - most_read);
        EXPECT_FALSE(fs::exists(dir / "x.QVK"));
        EXPECT_FALSE(fs::exists(dir / "o"));
    }
    // A picture from a pipe, or a file given as standard input, converts as
    // the file by its name.
    for (const std::string& command : {"cat pic.bmp | " + program + " -q - -o piped.QVK",
                                       program + " -q - -o piped.QVK < pic.bmp"}) {
        SCOPED_TRACE(command);
        const RunResult r = run_program(std::vector<std::string>{"sh", "-c", command}, {}, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir / "piped.QVK"), read_file(dir / "named.QVK"));
        // Removed so that the second command has to write the file itself rather than be compared
        // by the first one's.
        fs::remove(dir / "piped.QVK");
    }
}

// "--" ends the options, so that "qvkprep -- *.png" takes every name for an
// input, also one that reads as an option.
TEST(QvkprepCli, DoubleDashEndsTheOptions)
{
    TempDir dir;
    // Read as an option, this name would be -o with the value victim.bmp, which is the name of
    // another input here.
    write_file(dir / "-ovictim.bmp", grey_bitmap(4, 4));
    write_file(dir / "-q.bmp", grey_bitmap(5, 4));
    write_file(dir / "victim.bmp", grey_bitmap(3, 3));
    RunResult r = prep({"-q", "--", "-ovictim.bmp", "-q.bmp", "victim.bmp"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"-ovictim.bmp", "-q.bmp", "victim.bmp", "-ovictim.QVK",
                                                            "-q.QVK", "victim.QVK"}));
    // Options before "--" are options still, "--" itself and "-" after it not.
    r = prep({"--bogus", "--", "victim.bmp"}, dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: unknown option '--bogus'\n" + usage_hint);
    // The first "--" ends the options and the second is then a file name like any other. That file
    // does not exist, so the message is about opening it and has no usage hint.
    r = prep({"--check", "--", "--"}, dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: --: cannot open (No such file or directory)\n");
}

// --strict refuses a colour whose level would have to be guessed. The message counts its pixels
// and gives the first in reading order: 2,1 comes before 0,2 because its row is higher up.
TEST(QvkprepCli, StrictNamesTheFirstColourNeitherMappedNorGrey)
{
    TempDir dir;
    // Black, white, and red at (2,1) and (0,2): a picture of 3 x 3.
    const BmpLayout layout{.width = 3,
                         .height = 3,
                         .bit_count = 8,
                         .palette = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}},
                         .pixels = {0, 1, 0, 1, 0, 2, 2, 1, 0}};
    write_file(dir / "S.BMP", build_bmp(layout));
    RunResult r = prep({"--strict", "S.BMP"}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qvkprep: S.BMP: colour #ff0000 (2 pixels, the first at 2,1) is neither an exact grey nor given in --map\n");
    EXPECT_FALSE(fs::exists(dir / "S.QVK"));

    // Giving the one offending colour a level is enough for --strict, since black and white are
    // exact greys and need no entry.
    r = prep({"--strict", "--map", "#ff0000=1", "S.BMP", "-o", "S.QVR"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // One band of three columns: levels (0,4,1), (4,0,4), (0,1,0) top-down,
    // and a padding row that repeats the opaque last row, counted as a band.
    EXPECT_EQ(read_file(dir / "S.QVR"), (Bytes{0x01, 0x06, 0xCF, 0xCA, 0x30, 0x30, 0xFF, 0xEF}));
}

// Drawn art gets a level per colour with no flags at all, and --print-map shows the choice as text
// that --map accepts. The test goes round the circle: print the map, pass it back for the same
// bytes, change one entry and see just that entry move.
TEST(QvkprepCli, DrawnArtIsExactWithoutFlagsAndItsMapCanBeEditedAndPassedBack)
{
    TempDir dir;
    // Six colours (blue, green, red) in 3 x 2 blocks, 9 x 7: by nearest
    // lightness red, green and grey are all level 2 and level 3 is unused.
    const std::vector<Colour> colours = {{0, 0, 200}, {200, 40, 30}, {20, 20, 20}, {250, 240, 200}, {40, 160, 60}, {140, 140, 150}};
    BmpLayout layout{.width = 9, .height = 7, .bit_count = 8, .palette = colours, .pixels = {}};
    for (int y = 0; y < 7; ++y) {
        // Blocks of 3 x 2 run through the six colours in two rows of three. Over 7 rows, colours 0
        // to 2 have 12 pixels each and colours 3 to 5 have 9; the eighth row, which repeats the
        // last one, brings those to 12 as well.
        for (int x = 0; x < 9; ++x) layout.pixels.push_back(static_cast<std::uint8_t>((x / 3 + y / 2 * 3) % 6));
    }
    write_file(dir / "ART.BMP", build_bmp(layout));
    RunResult r = prep({"ART.BMP", "--print-map", "-o", "ART.QVK", "-o", "ART.png"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Six clearly different colours on five levels: the closest two, the
    // grey and the pale one, share.
    const std::string map = "#141414=0,#1e28c8=1,#c80000=2,#3ca028=3,#968c8c=4,#c8f0fa=4";
    // The shares include the padding row: 12 of 72 pixels are 17% for each colour, and the two
    // colours that share level 4 make 24 of 72, or 33%. The map lists colours as red, green, blue,
    // the reverse of the palette's byte order.
    EXPECT_EQ(r.out, "ART.BMP: 9 x 7 -> 9 x 7, padded to 8, art, none, levels 17% 17% 17% 17% 33%, " +
                         std::to_string(read_file(dir / "ART.QVK").size()) + " bytes packed\n" + map + "\n");
    EXPECT_EQ(r.err, "");
    // The map passed back, strict, gives the same; edited, it moves a colour.
    r = prep({"ART.BMP", "--strict", "--map", map, "-o", "BACK.QVK", "-q"}, dir);
    // Passing --strict along shows that the printed map is complete: a colour missing from it that
    // is no exact grey would be refused.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "BACK.QVK"), read_file(dir / "ART.QVK"));
    r = prep({"ART.BMP", "--map", "#968c8c=3", "--check", "--print-map", "-q"}, dir);
    // One entry fixes one colour and the other five keep the levels they had. The grey now shares
    // level 3 with the green instead of level 4 with the pale colour.
    EXPECT_EQ(r.out, "#141414=0,#1e28c8=1,#c80000=2,#3ca028=3,#968c8c=3,#c8f0fa=4\n");
    // Nearest merges three colours; a photograph is dithered.
    r = prep({"ART.BMP", "--levels", "nearest", "--check"}, dir);
    // By nearest lightness three colours fall on level 2, which makes 36 of 72 pixels or 50%, and
    // level 3 stays empty.
    EXPECT_TRUE(r.out.starts_with("ART.BMP: 9 x 7 -> 9 x 7, padded to 8, art, none, levels 17% 17% 50% 0% 17%, ")) << r.out;
    r = prep({"ART.BMP", "--kind", "photo", "--check"}, dir);
    EXPECT_TRUE(r.out.starts_with("ART.BMP: 9 x 7 -> 9 x 7, padded to 8, photo, floyd-steinberg, ")) << r.out;
}

// Each option is checked against a picture that was drawn in the wanted form from the start, so
// the expected result does not pass through the option under test.
TEST(QvkprepCli, FlipAndCropGiveWhatTheMirroredOrCutPictureGives)
{
    TempDir dir;
    // 40 x 10 of the five greys, every column unlike its mirror.
    const auto bitmap = [](int width, int left, bool mirrored) {
        BmpLayout layout{.width = width, .height = 10, .bit_count = 8, .palette = grey_ramp_palette(), .pixels = {}};
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < width; ++x) {
                // left chooses the part of the wide picture to draw, and mirrored reverses the
                // columns within that part. The square in the next line makes the steps between
                // columns uneven, so a shift would not go unseen as it could with a plain ramp.
                const int at = left + (mirrored ? width - 1 - x : x);
                layout.pixels.push_back(static_cast<std::uint8_t>((at * at / 3 + y) % 5));
            }
        }
        return build_bmp(layout);
    };
    write_file(dir / "WIDE.BMP", bitmap(40, 0, false));
    write_file(dir / "MIRROR.BMP", bitmap(40, 0, true));
    write_file(dir / "LEFT.BMP", bitmap(10, 0, false));
    write_file(dir / "RIGHT.BMP", bitmap(10, 30, false));
    write_file(dir / "MIDDLE.BMP", bitmap(10, 15, false));
    // At 10 x 10, cover keeps the 40 x 10 picture at its own scale and has 30 columns to spare.
    // --crop 0 starts at column 0 and 1.0 at column 30, and without --crop the middle is taken,
    // from 30 / 2 = 15. These are the offsets of LEFT, RIGHT and MIDDLE.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> same_as;
    } cases[] = {
        {{"--flip", "h"}, {"MIRROR.BMP"}},
        // Classic too: a flipped bitmap is not qvkconv's own.
        {{"--flip", "h", "--classic"}, {"MIRROR.BMP", "--classic"}},
        {{"--size", "10x10", "--fit", "cover", "--crop", "0,0.5"}, {"LEFT.BMP"}},
        {{"--size", "10x10", "--fit", "cover", "--crop", "1.0,0"}, {"RIGHT.BMP"}},
        {{"--size", "10x10", "--fit", "cover"}, {"MIDDLE.BMP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"WIDE.BMP", "-q", "-o", "GOT.QVK"});
        RunResult r = prep(args, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> want = c.same_as;
        want.insert(want.end(), {"-q", "-o", "WANT.QVK"});
        r = prep(want, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir / "GOT.QVK"), read_file(dir / "WANT.QVK"));
    }
    // Flipped both ways is turned half round.
    ASSERT_EQ(prep({"WIDE.BMP", "--flip", "hv", "-q", "-o", "GOT.QVK"}, dir).exit_code, 0);
    // Mirroring both columns and rows moves each pixel to where a half turn puts it, so the two
    // options must agree byte for byte.
    ASSERT_EQ(prep({"WIDE.BMP", "--rotate", "180", "-q", "-o", "WANT.QVK"}, dir).exit_code, 0);
    EXPECT_EQ(read_file(dir / "GOT.QVK"), read_file(dir / "WANT.QVK"));
}

// An RGBA picture of width x height from a colour per pixel (0xRRGGBBAA), as a PNG.
Bytes rgba_png(int width, int height, const std::function<std::uint32_t(int, int)>& colour)
{
    qvk::pictures::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colour_type = qvk::pictures::png_rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The shifts run from 24 down to 0, so the samples come out as red, green, blue,
            // alpha: 0xc03020ff gives C0, 30, 20, FF.
            const std::uint32_t c = colour(x, y);
            for (const int shift : {24, 16, 8, 0}) layout.samples.push_back((c >> shift) & 0xFF);
        }
    }
    return qvk::pictures::encode_png(layout);
}

// What --print-map prints must work unchanged as a file for --map @FILE. Each case converts its
// inputs, saves the printed text, and converts each input again by itself with that text.
TEST(QvkprepCli, APrintedMapReadBackFromAFileGivesTheSameBytes)
{
    TempDir dir;
    // A sprite with clear pixels, two drawings sharing a colour, a photograph.
    write_file(dir / "sprite.png", rgba_png(6, 5, [](int x, int y) { return (x + y) % 3 == 0 ? 0x00000000u : x < 3 ? 0xc03020ffu : 0x2040a0ffu; }));
    write_file(dir / "one.png", rgba_png(8, 4, [](int x, int) { return x < 4 ? 0x204060ffu : 0xa0c0e0ffu; }));
    // Rows 2 to 4 have the colour that also fills the left half of one.png, so the two pictures
    // have something to agree on under --shared-map.
    write_file(dir / "two.png", rgba_png(6, 8, [](int x, int y) {
        return y < 2 ? (x < 3 ? 0x000000ffu : 0x101010ffu) : y < 5 ? 0x204060ffu : 0xf0f0d0ffu;
    }));
    std::mt19937 random(11);
    // The low byte is alpha, and setting its bits makes each pixel opaque. Random colours all over
    // make the picture a photograph rather than art.
    write_file(dir / "photo.png", rgba_png(12, 9, [&random](int, int) { return static_cast<std::uint32_t>(random()) | 0xFFu; }));
    const struct Case {
        std::string what;
        std::vector<std::string> args;  // --print-map -q is added
        std::string printed;
    } cases[] = {
        {"a sprite's clear pixels", {"sprite.png"}, "#2040a0=1,#c03020=2,background=4\n"},
        // The shared colour #204060 takes one level in both.
        {"two inputs, one map", {"one.png", "two.png", "--shared-map"},
         "one.png: #204060=1,#a0c0e0=3\ntwo.png: #000000=0,#101010=0,#204060=1,#f0f0d0=4\n"},
        {"an edited map", {"one.png", "--map", "#204060=1,#a0c0e0=4"}, "#204060=1,#a0c0e0=4\n"},
    };
    // The console text with its report lines reads as well.
    RunResult reported = prep({"sprite.png", "--print-map", "--check"}, dir);
    ASSERT_EQ(reported.exit_code, 0) << reported.err;
    // "background" stands for the clear pixels, which have no colour of their own to be listed by.
    EXPECT_TRUE(reported.out.ends_with(" bytes packed\n#2040a0=1,#c03020=2,background=4\n")) << reported.out;
    write_file(dir / "reported.txt", Bytes(reported.out.begin(), reported.out.end()));
    // Lines of the saved text that are reports and not maps must be skipped over, so that the
    // console output can be stored as it is.
    reported = prep({"sprite.png", "--map", "@reported.txt", "--print-map", "-q", "--check"}, dir);
    EXPECT_EQ(reported.out, "#2040a0=1,#c03020=2,background=4\n") << reported.err;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* more : {"--print-map", "-q", "-d", "made", "--format", "qvk,png"}) args.emplace_back(more);
        RunResult r = prep(args, dir);
        ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, c.printed) << c.what;
        // For two inputs the file has two lines, each beginning with a picture's name. Each input
        // is then run with the whole file, so one.png also meets the entries of two.png; that is
        // accepted because a colour in both has the same level.
        write_file(dir / "map.txt", Bytes(r.out.begin(), r.out.end()));
        // Each input alone, its map read from the file, gives the same bytes.
        for (const std::string& input : c.args) {
            // args mixes inputs with options and their values. The inputs are the entries that end
            // in .png.
            if (!input.ends_with(".png")) continue;
            const std::string name = input.substr(0, input.size() - 4);
            r = prep({input, "--map", "@map.txt", "-q", "-o", "back.QVK"}, dir);
            ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
            EXPECT_EQ(read_file(dir / "back.QVK"), read_file(dir / "made" / (name + ".QVK"))) << c.what << ": " << input;
        }
    }
    // Maps printed by runs of their own that give a colour two levels make
    // no one map.
    RunResult r;
    // #204060 has level 1 in the first line and 2 in the second. Lines are merged into one map, so
    // this is a contradiction, reported at the line where it shows up.
    const std::string apart = "one.png: #204060=1,#a0c0e0=3\ntwo.png: #000000=0,#204060=2,#f0f0d0=4\n";
    write_file(dir / "apart.txt", Bytes(apart.begin(), apart.end()));
    r = prep({"one.png", "--map", "@apart.txt", "--check"}, dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: apart.txt: line 2: '#204060' is given two levels\n");
    // A photograph has no map to print, and such a file is none to read.
    r = prep({"photo.png", "--print-map", "-q", "--check"}, dir);
    // A dithered picture has no fixed level per colour, so there is nothing to print. The text
    // says so, and when read back it is refused as holding no map instead of being taken for an
    // empty one.
    EXPECT_EQ(r.out, "no map (dithered)\n");
    write_file(dir / "photo.txt", Bytes(r.out.begin(), r.out.end()));
    r = prep({"photo.png", "--map", "@photo.txt", "--check"}, dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: photo.txt: holds no map (--print-map's text)\n");
}

// Each bad map must stop the run with exit code 2 and no output. Errors inside a map file name the
// file, with the line where there is one, while errors in a map typed on the command line are
// usage errors and end with the hint.
TEST(QvkprepCli, AMapFileThatIsNoMapIsRefusedBeforeAnyInputIsRead)
{
    TempDir dir;
    write_file(dir / "in.png", rgba_png(4, 4, [](int x, int) { return x < 2 ? 0x000000ffu : 0xffffffffu; }));
    const std::string text = "#000000=0\n#zz0000=1\n";
    write_file(dir / "bad.txt", Bytes(text.begin(), text.end()));
    write_file(dir / "empty.txt", Bytes{});
    // One byte more than the limit of 1048576. The content is line breaks alone, which would
    // otherwise be reported as holding no map, so the message proves that the size was what
    // counted.
    write_file(dir / "huge.txt", Bytes((std::size_t{1} << 20) + 1, '\n'));
    const std::string twice = "a.png: #000000=0\nb.png: #000000=3\n";
    write_file(dir / "twice.txt", Bytes(twice.begin(), twice.end()));
    fs::create_directory(dir / "folder");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--map", "@bad.txt"}, "qvkprep: bad.txt: line 2: '#zz0000=1' is no #rrggbb=LEVEL\n"},
        {{"--map", "@empty.txt"}, "qvkprep: empty.txt: holds no map (--print-map's text)\n"},
        {{"--map", "@huge.txt"}, "qvkprep: huge.txt: too large for a map (more than 1048576 bytes)\n"},
        {{"--map", "@twice.txt"}, "qvkprep: twice.txt: line 2: '#000000' is given two levels\n"},
        {{"--map", "@missing.txt"}, "qvkprep: missing.txt: cannot open (No such file or directory)\n"},
        {{"--map", "#000000=1,background=2", "--background", "3"}, "qvkprep: --map gives background=2, but --background 3\n" + usage_hint},
        {{"--map", "background=2,background=1"}, "qvkprep: --map: 'background' is given two levels\n" + usage_hint},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.emplace_back("in.png");
        const RunResult r = prep(args, dir);
        EXPECT_EQ(r.exit_code, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(dir / "in.QVK")) << c.err;
    }
    const RunResult r = prep({"--map", "@folder", "in.png"}, dir);
    EXPECT_EQ(r.exit_code, 2);
    // Only the start is compared: some systems fail at opening a folder, others at reading it, and
    // the reason is worded accordingly.
    EXPECT_TRUE(r.err.starts_with("qvkprep: folder: cannot ")) << r.err;
    // A device without end is read no further than a map's size.
    if (fs::exists("/dev/zero")) {
        const RunResult endless = prep({"--map", "@/dev/zero", "in.png"}, dir);
        EXPECT_EQ(endless.exit_code, 2);
        EXPECT_EQ(endless.err, "qvkprep: /dev/zero: too large for a map (more than 1048576 bytes)\n");
        EXPECT_FALSE(fs::exists(dir / "in.QVK"));
    }
}

// A picture of 8-bit greys, as ImageMagick's convert renders it.
struct Greyscale {
    int width = 0;
    int height = 0;
    // One value per pixel, row by row from the top, without padding; pixel x, y is at y * width +
    // x.
    std::vector<std::uint8_t> values;
};

// A binary PGM (P5) with maximum value 255, as convert writes it.
std::optional<Greyscale> read_pgm(const Bytes& file)
{
    std::size_t at = 0;
    std::vector<int> fields;
    if (file.size() < 2 || file[0] != 'P' || file[1] != '5') return std::nullopt;
    at = 2;
    // Reads width, height and maximum value. Each turn adds a field even where no digit follows,
    // so the loop ends after three at the latest. A header with a comment line yields zeros for
    // the fields, and the check for 255 then refuses the file.
    while (fields.size() < 3 && at < file.size()) {
        while (at < file.size() && std::isspace(file[at])) ++at;
        int value = 0;
        while (at < file.size() && std::isdigit(file[at])) value = value * 10 + (file[at++] - '0');
        fields.push_back(value);
    }
    ++at;  // the one whitespace before the samples
    if (fields.size() != 3 || fields[2] != 255) return std::nullopt;
    Greyscale picture{fields[0], fields[1], {}};
    const auto size = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    // A file with fewer samples than its header promises is refused, which keeps the copy below
    // within the buffer. Extra bytes at the end are ignored.
    if (file.size() < at + size) return std::nullopt;
    picture.values.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + size));
    return picture;
}

// The levels of qvkprep's 4-bit bitmap (palette index = level), top row first.
std::vector<std::vector<int>> bitmap_levels(const Bytes& bmp)
{
    // Assembles a little-endian 32-bit number byte by byte, as the fields at 10, 18 and 22 are not
    // aligned to four. They are the start of the pixels, the width and the height.
    const auto u32 = [&bmp](std::size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24; };
    const int width = u32(18);
    const int height = u32(22);
    // Each row is filled up to a multiple of four bytes. Nine pixels are 36 bits, so (36 + 31) /
    // 32 * 4 gives 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * 4 + 31) / 32 * 4;
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        // The bitmap stores its bottom row first, so row y from the top is found height - 1 - y
        // rows into the pixels. This relies on a positive height.
        const std::size_t row = static_cast<std::size_t>(u32(10)) + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t byte = bmp[row + static_cast<std::size_t>(x) / 2];
            // Two pixels share a byte, the left one in the high half.
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = x % 2 == 0 ? byte >> 4 : byte & 0xF;
        }
    }
    return rows;
}

// The output pixels that a stroke covers by at least a quarter of their
// area but that show it not (the lightest level): strokes lost in shrinking.
int lost_strokes(const Greyscale& source, const std::vector<std::vector<int>>& levels)
{
    // levels needs at least one row, as the width is read from the first. Rows beyond the picture
    // itself must be cut off by the caller, or the heights would no longer match the source.
    const auto height = static_cast<int>(levels.size());
    const auto width = static_cast<int>(levels[0].size());
    // Overlap of source pixel i with output pixel j along a side of n onto m,
    // in units of 1/m of a source pixel (output j covers [jn, (j+1)n)).
    const auto overlap = [](int i, int j, int n, int m) {
        // Scaling by m keeps everything in whole numbers. With 3 source pixels onto 2, output 0
        // covers 0 to 3 and output 1 covers 3 to 6; source pixel 1 covers 2 to 4 and so gives 1 to
        // each. Ranges that do not meet would give a negative length, hence the 0.
        return std::max(0, std::min((i + 1) * m, (j + 1) * n) - std::max(i * m, j * n));
    };
    int lost = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            long long dark = 0;
            // The last source row looked at may only touch the output pixel's edge. That is
            // harmless, as its overlap is then 0; the limit to height - 1 keeps the index inside
            // the picture at the bottom.
            for (int sy = y * source.height / height; sy <= std::min(source.height - 1, (y + 1) * source.height / height); ++sy) {
                for (int sx = x * source.width / width; sx <= std::min(source.width - 1, (x + 1) * source.width / width); ++sx) {
                    if (source.values[static_cast<std::size_t>(sy * source.width + sx)] >= 128) continue;
                    dark += static_cast<long long>(overlap(sx, x, source.width, width)) * overlap(sy, y, source.height, height);
                }
            }
            // The output pixel's area is source.width x source.height in these units.
            const bool stroke = 4 * dark >= static_cast<long long>(source.width) * source.height;
            // Level 4 is the lightest. At exactly half size, say 30 x 20 onto 15 x 10, one black
            // source pixel counts 15 * 10 = 150 of 600 units, just the quarter that makes a
            // stroke.
            if (stroke && levels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 4) ++lost;
        }
    }
    return lost;
}

// Draws 1-bit text with ImageMagick, shrinks it with qvkprep, and counts the output pixels where a
// stroke should show but does not. The default kernel must lose none. The test is skipped where
// the font or the convert program is not there.
TEST(QvkprepCli, ShrunkOneBitTextKeepsEveryStroke)
{
    TempDir dir;
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << "no DejaVu font (fonts-dejavu-core)";
    // 1-bit text of DejaVu Sans, shrunk 1.5 to 2.5 times: still art, no
    // dither, and every pixel a quarter covered by strokes shows them.
    const RunResult drawn = run_program(std::vector<std::string>{"convert"},
                                        {"-background", "white", "-fill", "black", "-font", font, "-pointsize", "22", "+antialias",
                                         "label:Settings 42\nVolume: 7", "-type", "bilevel", "text.png"},
                                        dir.path());
    if (drawn.exit_code != 0) GTEST_SKIP() << "no ImageMagick convert: " << drawn.err;
    // The same picture as plain greys, for the test to measure against without relying on
    // qvkprep's own PNG reader.
    ASSERT_EQ(run_program(std::vector<std::string>{"convert"}, {"text.png", "-depth", "8", "text.pgm"}, dir.path()).exit_code, 0);
    const std::optional<Greyscale> source = read_pgm(read_file(dir / "text.pgm"));
    ASSERT_TRUE(source);
    int nearest_lost = 0;
    for (const double times : {1.5, 1.8, 2.2, 2.5}) {
        const int width = static_cast<int>(source->width / times + 0.5);
        const int height = static_cast<int>(source->height / times + 0.5);
        // --size takes no width above 100, so a wider font rendering should stop here with a clear
        // cause and not as a usage error further on.
        ASSERT_LE(width, 100);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // stretch makes the output exactly the size asked for, which lost_strokes assumes when it
        // maps output pixels onto the source.
        RunResult r = prep({"text.png", "--size", size, "--fit", "stretch", "-o", "out.BMP"}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(", art, none, "), std::string::npos) << r.out;
        auto levels = bitmap_levels(read_file(dir / "out.BMP"));
        levels.resize(static_cast<std::size_t>(height));  // the padding rows are no part of the text
        EXPECT_EQ(lost_strokes(*source, levels), 0) << times << " times";
        r = prep({"text.png", "--size", size, "--fit", "stretch", "--kernel", "nearest", "-o", "nearest.BMP"}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto skipped = bitmap_levels(read_file(dir / "nearest.BMP"));
        skipped.resize(static_cast<std::size_t>(height));
        nearest_lost += lost_strokes(*source, skipped);
    }
    // The counter-check: the nearest kernel skips source pixels and must lose strokes in at least
    // one of the four sizes. If it did not, a count of 0 for the default kernel would prove
    // nothing.
    EXPECT_GT(nearest_lost, 0) << "the sizes no longer show what nearest loses";
}

// Anti-aliasing gives text many in-between colours, which could make it look like a photograph.
// The automatic choice must still be art, shown in the report and by equal bytes with --kind art.
TEST(QvkprepCli, AntiAliasedTextIsArtAndItsDarkBackgroundStaysFlat)
{
    TempDir dir;
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << "no DejaVu font (fonts-dejavu-core)";
    // A terminal's anti-aliased text, some 200 colours, light on a flat
    // dark grey that lies between two levels: the automatic kind is art, the
    // same file as --kind art gives, where a photo's dither would scatter
    // the background over both levels.
    const RunResult drawn = run_program(std::vector<std::string>{"convert"},
                                        {"-background", "#1e1e1e", "-fill", "#8ae234", "-font", font, "-pointsize", "20",
                                         "label:$ make test\nok 17 passed", "PNG24:text.png"},
                                        dir.path());
    if (drawn.exit_code != 0) GTEST_SKIP() << "no ImageMagick convert: " << drawn.err;
    RunResult r = prep({"text.png", "-o", "auto.BMP"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(", art, none, "), std::string::npos) << r.out;
    r = prep({"text.png", "--kind", "art", "-o", "art.BMP"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "auto.BMP"), read_file(dir / "art.BMP"));
    r = prep({"text.png", "--kind", "photo", "-o", "photo.BMP"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(", photo, floyd-steinberg, "), std::string::npos) << r.out;
    // Makes sure the two kinds do give different files for this picture; otherwise the equality
    // with --kind art would say little.
    EXPECT_NE(read_file(dir / "auto.BMP"), read_file(dir / "photo.BMP"));
}

TEST(QvkprepCli, TheManualsAndTheReadmesArtExamplesRun)
{
    TempDir dir;
    // A 16 x 16 sprite of the manual's five colours (blue, green, red), and
    // a dim photograph; the format is read from the bytes, not the name.
    const std::vector<Colour> colours = {{0x2c, 0x1c, 0x1a}, {0x5d, 0x27, 0x5d}, {0x53, 0x3e, 0xb1}, {0x57, 0x7d, 0xef}, {255, 255, 255}};
    BmpLayout sprite{.width = 16, .height = 16, .bit_count = 8, .palette = colours, .pixels = {}};
    // Blocks of 4 x 4 whose colour is block column plus block row, modulo 5. The bottom right
    // block has 3 + 3 = 6 and so colour 1, and all five colours occur.
    for (int i = 0; i < 256; ++i) sprite.pixels.push_back(static_cast<std::uint8_t>((i % 16 / 4 + i / 64) % 5));
    write_file(dir / "sprite.png", build_bmp(sprite));
    std::mt19937 random(5);
    write_file(dir / "dusk.jpg", random_bitmap(random, 40, 30, 200));
    // The commands run in this order in one folder, and the second writes sprite.h over the first
    // one's. An existing output is replaced without complaint; only inputs are protected.
    const std::vector<std::vector<std::string>> commands = {
        {"sprite.png", "--size", "64x64", "-o", "sprite.h", "-o", "preview.png", "--print-map"},
        {"--strict", "--map", "#1a1c2c=0,#5d275d=1,#b13e53=2,#ef7d57=3,#ffffff=4", "sprite.png", "-o", "sprite.h"},
        {"--auto-level", "--gamma", "1.4", "--dither", "blue-noise", "dusk.jpg"},
        {"walk.gif", "-o", "walk.QVK", "-o", "walk.h", "-o", "walk.png"},
    };
    // An animation of two frames.
    const qvk::pictures::GifFrame still{0, 0, 4, 4, false, true, -1, std::vector<std::uint8_t>(16, 0), 1, 10};
    const qvk::pictures::GifFrame step{1, 1, 1, 1, false, true, -1, {1}, 1, 10};
    write_file(dir / "walk.gif",
               qvk::pictures::encode_gif(qvk::pictures::gif_layout(4, 4, {{255, 255, 255}, {200, 0, 0}}, {still, step})));
    for (const auto& args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult r = prep(args, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    // Without -o the photograph goes to dusk.QVK. The animation gives one numbered .QVK per frame,
    // but a single header and a single preview that hold both frames.
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"sprite.png", "dusk.jpg", "sprite.h", "preview.png", "dusk.QVK",
                                                            "walk.gif", "walk-000.QVK", "walk-001.QVK", "walk.h", "walk.png"}));
}

// Cuts a sheet into tiles and checks each numbered file against the same tile saved as its own
// bitmap and converted with the map printed for the sheet. The map is needed for that: a tile
// alone has fewer colours and could be given other levels.
TEST(QvkprepCli, TilesAreFramesLikeEachTileAloneWithTheSheetsMap)
{
    TempDir dir;
    // A sheet of 3 x 2 tiles of 5 x 6 and a partial column: eight colours,
    // each tile its own few of them.
    const std::vector<Colour> colours = {{0, 0, 200}, {200, 40, 30}, {20, 20, 20}, {250, 240, 200},
                                         {40, 160, 60}, {140, 140, 150}, {90, 10, 90}, {10, 200, 200}};
    // Within the whole tiles, tile t uses the colours t, t + 1 and t + 2, so neighbouring tiles
    // share colours and tile 5 ends at colour 7. The remainder by 8 matters only in the leftover
    // columns 15 and 16.
    const auto index = [](int x, int y) { return static_cast<std::uint8_t>((x / 5 + y / 6 * 3 + (x + y) % 3) % 8); };
    BmpLayout sheet{.width = 17, .height = 12, .bit_count = 8, .palette = colours, .pixels = {}};
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 17; ++x) sheet.pixels.push_back(index(x, y));
    }
    write_file(dir / "SHEET.BMP", build_bmp(sheet));
    RunResult r = prep({"SHEET.BMP", "--tile", "5x6", "--size", "10x12", "-o", "T.QVK", "-o", "T.h", "-o", "T.png", "--print-map"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string report = r.out.substr(0, r.out.find('\n'));
    // The map is what follows the report line, without the line breaks on either side: one is
    // skipped at the start, and the length is two less than the rest counted from the report.
    const std::string map = r.out.substr(report.size() + 1, r.out.size() - report.size() - 2);
    EXPECT_TRUE(report.starts_with("SHEET.BMP: 17 x 12 -> 10 x 12, 6 frames, art, none, levels ")) << report;
    for (int tile = 0; tile < 6; ++tile) {
        SCOPED_TRACE(tile);
        BmpLayout alone{.width = 5, .height = 6, .bit_count = 8, .palette = colours, .pixels = {}};
        for (int y = 0; y < 6; ++y) {
            // Tiles are numbered along the rows: tile 4 is the second one in the second row and
            // starts at 5,6.
            for (int x = 0; x < 5; ++x) alone.pixels.push_back(index(tile % 3 * 5 + x, tile / 3 * 6 + y));
        }
        const std::string name = "TILE" + std::to_string(tile);
        write_file(dir / (name + ".BMP"), build_bmp(alone));
        r = prep({name + ".BMP", "--size", "10x12", "--kind", "art", "--strict", "--map", map, "-q"}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir / (name + ".QVK")), read_file(dir / ("T-00" + std::to_string(tile) + ".QVK")));
    }
    EXPECT_FALSE(fs::exists(dir / "T.QVK"));
    // 17 columns hold three tiles of 5 and two columns over. Those two make no seventh tile.
    EXPECT_FALSE(fs::exists(dir / "T-006.QVK"));
    // The preview is a sheet of the frames in a row, a pixel apart.
    const Bytes png = read_file(dir / "T.png");
    ASSERT_GE(png.size(), 24u);
    // Six frames of 10 columns with five gaps of one column between them: 65.
    EXPECT_EQ(png[19], 6 * 10 + 5);
    EXPECT_EQ(png[23], 12);
    // The header holds every frame, and compiles.
    const Bytes header = read_file(dir / "T.h");
    const std::string text(header.begin(), header.end());
    for (const char* name : {"T_frame_count = 6;", "T_frames[6]", "T_frame_sizes[6]", "T_frame_delays_ms[6] = {0, 0, 0, 0, 0, 0};",
                             "#define T_WIDTH 10", "#define T_HEIGHT 12"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
    const char* cc = std::getenv("CC");
    const std::string compiler = cc != nullptr && *cc != '\0' ? cc : "cc";
    // -x c makes the compiler treat the header as a C source by itself, which also shows that it
    // includes whatever it needs.
    const RunResult compiled = run_program("/bin/sh", {"-c", compiler + " -Wall -Wextra -Werror -c -x c T.h -o T.o"}, dir.path());
    // Without a compiler only this check is left out, and the rest of the test still runs.
    if (compiled.exit_code != 127) {
        EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
    }
    // A depfile names the numbered files that are written, beside the header.
    r = prep({"-q", "SHEET.BMP", "--tile", "5x6", "--size", "10x12", "-o", "T.QVK", "-o", "T.h", "--depfile", "T.d"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(qvk::test::text_of(read_file(dir / "T.d")),
              "T-000.QVK T-001.QVK T-002.QVK T-003.QVK T-004.QVK T-005.QVK T.h: SHEET.BMP\n");
    // No whole tile: an invalid input.
    r = prep({"SHEET.BMP", "--tile", "18x2", "--check"}, dir);
    // A tile of 18 columns does not fit in 17. Whether it fits is known only from the picture, so
    // this counts as an invalid input with exit code 1 and not as a usage error.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "qvkprep: SHEET.BMP: the picture holds no whole tile of 18 x 2\n");
}

// Each numbered output of an animation must equal the same frame picked by --frames and converted
// alone with the animation's map. Frames are compared as seen on the screen, with earlier ones
// showing through a partial frame.
TEST(QvkprepCli, GifFramesAreEachFrameAloneWithTheAnimationsMap)
{
    TempDir dir;
    // Five colours over four frames: a block walking over a striped floor,
    // its last frame a transparent-edged overlay kept on the screen.
    using qvk::pictures::GifFrame;
    const std::vector<qvk::pictures::Rgb> colours = {{250, 250, 240}, {200, 40, 30}, {30, 30, 120}, {90, 170, 60}, {0, 0, 0}};
    std::vector<GifFrame> frames;
    for (int f = 0; f < 3; ++f) {
        std::vector<std::uint8_t> indices;
        for (int y = 0; y < 7; ++y) {
            // Rows 5 and 6 are the floor in two alternating colours. Above it, in rows 3 and 4, a
            // block two columns wide stands at column 2f, so it moves two columns per frame.
            for (int x = 0; x < 9; ++x) indices.push_back(y >= 5 ? static_cast<std::uint8_t>(2 + (x + y) % 2) : (x / 2 == f && y >= 3 ? 1 : 0));
        }
        // The last number is the delay in hundredths of a second: 4, 8 and 12, which the header
        // must give as 40, 80 and 120 milliseconds.
        frames.push_back({0, 0, 9, 7, false, true, -1, indices, 1, 4 * (f + 1)});
    }
    // Covers 3 x 2 pixels at 2,1. Index 0 is transparent here, so its two upper corners show the
    // frame below, and the output for this frame has to be the whole 9 x 7 picture and not the
    // patch.
    frames.push_back({2, 1, 3, 2, false, true, 0, {0, 4, 0, 4, 4, 4}, 1, 0});
    write_file(dir / "walk.gif", qvk::pictures::encode_gif(qvk::pictures::gif_layout(9, 7, colours, frames)));

    RunResult r = prep({"walk.gif", "-o", "W.QVK", "-o", "W.BMP", "-o", "W.h", "-o", "W.png", "--print-map"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string report = r.out.substr(0, r.out.find('\n'));
    const std::string map = r.out.substr(report.size() + 1, r.out.size() - report.size() - 2);
    EXPECT_TRUE(report.starts_with("walk.gif: 9 x 7 -> 9 x 7, padded to 8, 4 frames, art, none, levels ")) << report;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        const std::string number = "00" + std::to_string(frame);
        // A single chosen frame is written under the plain name ONE.QVK, without a number. --kind
        // art is given because one frame might be judged differently from the whole animation.
        r = prep({"walk.gif", "--frames", std::to_string(frame), "--kind", "art", "--strict", "--map", map, "-o", "ONE.QVK", "-q"}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir / "ONE.QVK"), read_file(dir / ("W-" + number + ".QVK")));
        EXPECT_TRUE(fs::exists(dir / ("W-" + number + ".BMP")));
    }
    EXPECT_FALSE(fs::exists(dir / "W.QVK"));
    const Bytes header = read_file(dir / "W.h");
    const std::string text(header.begin(), header.end());
    for (const char* name : {"W_frame_count = 4;", "W_frame_delays_ms[4] = {40, 80, 120, 0};", "#define W_HEIGHT 8"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
    const Bytes png = read_file(dir / "W.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png[19], 4 * 9 + 3);  // the sheet: four frames a pixel apart
    EXPECT_EQ(png[23], 8);

    // A range gives its frames; first, a still picture's one file.
    r = prep({"walk.gif", "--frames", "1-2", "-o", "R.QVK"}, dir);
    EXPECT_TRUE(r.out.starts_with("walk.gif: 9 x 7 -> 9 x 7, padded to 8, 2 frames, art, ")) << r.out;
    // The outputs are numbered from 000 whatever frame they start at.
    EXPECT_TRUE(fs::exists(dir / "R-000.QVK") && fs::exists(dir / "R-001.QVK") && !fs::exists(dir / "R-002.QVK"));
    // Frame 1 of the animation is the first of the range 1-2 and so gets number 000.
    EXPECT_EQ(read_file(dir / "R-000.QVK"), read_file(dir / "W-001.QVK"));
    r = prep({"walk.gif", "--frames", "first", "-o", "F.QVK", "-q"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "F.QVK"));

    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"walk.gif", "--frames", "4", "--check"}, "qvkprep: walk.gif: GIF: no frame 4 (its frames are 0 to 3)\n"},
        {{"A.BMP", "--frames", "1", "--check"}, "qvkprep: A.BMP: BMP: no frame 1 (its frames are 0 to 0)\n"},
    };
    // The bitmap has one frame, number 0, so asking for frame 1 is refused with the same wording
    // as for an animation.
    write_file(dir / "A.BMP", grey_bitmap(5, 5));
    for (const auto& c : refused) {
        r = prep(c.args, dir);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// Inputs refused from their first bytes or their size, each alone and with
// nothing written: a device without end, a sparse file larger than any
// picture, an empty file, a folder. A good input beside them still converts.
TEST(QvkprepCli, InputsAreRefusedBeforeTheyAreReadWhole)
{
    TempDir dir;
    write_file(dir / "EMPTY.png", Bytes{});
    // These are the eight bytes that begin any PNG, so HUGE.png is recognised as one and is
    // refused for its size and not for an unknown format.
    const Bytes png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    write_file(dir / "HUGE.png", png_signature);
    // 528 MiB are 553648128 bytes, the limit named in the message; the file is one byte past it.
    constexpr std::uintmax_t past_the_largest_picture = (std::uintmax_t{528} << 20) + 1;
    fs::resize_file(dir / "HUGE.png", past_the_largest_picture);
    fs::create_directory(dir / "FOLDER.png");
    write_file(dir / "A.BMP", grey_bitmap(5, 5));
    struct Case {
        std::string input;
        int exit_code;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", 1, "qvkprep: /dev/zero: unknown format\n"},
        {"HUGE.png", 1,
         "qvkprep: HUGE.png: file too large (more than 553648128 bytes, which a picture of 64 megapixels never needs)\n"},
        {"EMPTY.png", 1, "qvkprep: EMPTY.png: empty file\n"},
        {"FOLDER.png", 2, "qvkprep: FOLDER.png: cannot read (Is a directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The refused input stands first and A.BMP after it, so that a run which stops at the
        // first failure would leave no A.QVK and be noticed.
        const RunResult r = prep({"-q", "-d", "out", c.input, "A.BMP"}, dir);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(files_in(dir / "out"), (std::set<std::string>{"A.QVK"}));
        // Each case must write A.QVK anew; a folder left over would hide a run that wrote nothing.
        fs::remove_all(dir / "out");
    }
}

// Goes through wrong command lines in three ways: any error must give exit code 2, two lines on
// stderr and no file; chosen ones must give their exact message; and values at the ends of the
// ranges must be accepted.
TEST(QvkprepCli, UsageErrorsExitWithTwoAndWriteNothing)
{
    TempDir dir;
    write_file(dir / "A.BMP", grey_bitmap(5, 5));
    // A.BMP is a good picture, so what is refused is the option. Some rows have a bad value,
    // others a valid option that lacks its partner or meets one it cannot go with: --fit and
    // --crop without --size, --classic with --dither, -o together with -d. Colours in --map are
    // compared without regard to case, so #ff0000 and #FF0000 are the same one given twice.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--size", "101x10", "A.BMP"},
        {"--size=10", "A.BMP"},
        {"--fit", "cover", "A.BMP"},
        {"--rotate", "45", "A.BMP"},
        {"--flip", "x", "A.BMP"},
        {"--crop", "0,0", "A.BMP"},
        {"--size", "5x5", "--crop", "1.5,0", "A.BMP"},
        {"--size", "5x5", "--crop", "0.5", "A.BMP"},
        {"--size", "5x5", "--crop", "-0,1", "A.BMP"},
        {"--kernel", "cubic", "A.BMP"},
        {"--background", "5", "A.BMP"},
        {"--greys", "0,64,128,191", "A.BMP"},
        {"--dither", "random", "A.BMP"},
        {"--map", "#ff0000", "A.BMP"},
        {"--map", "#ff0000=1,#FF0000=2", "A.BMP"},
        {"--classic", "--dither", "none", "A.BMP"},
        {"--kind", "drawn", "A.BMP"},
        {"--levels", "far", "A.BMP"},
        {"--kernel", "bicubic", "A.BMP"},
        {"--dither", "bayer", "A.BMP"},
        {"--brightness", "101", "A.BMP"},
        {"--contrast", "-101", "A.BMP"},
        {"--gamma", "4.5", "A.BMP"},
        {"--gamma", "0.2", "A.BMP"},
        {"--sharpen", "301", "A.BMP"},
        {"--dither-strength", "101", "A.BMP"},
        {"--classic", "--kind", "art", "A.BMP"},
        {"--classic", "--levels", "spread", "A.BMP"},
        {"--classic", "--invert", "A.BMP"},
        {"--classic", "--dither-strength", "50", "A.BMP"},
        {"--tile", "0x4", "A.BMP"},
        {"--tile", "4", "A.BMP"},
        {"--classic", "--tile", "4x4", "A.BMP"},
        {"--frames", "2-1", "A.BMP"},
        {"--frames", "last", "A.BMP"},
        {"--frames", "1-2-3", "A.BMP"},
        {"--frames", "-1", "A.BMP"},
        {"--frames", "1", "--tile", "4x4", "A.BMP"},
        {"-o", "A.jpg", "A.BMP"},
        {"-o", "X.QVK", "A.BMP", "A.BMP"},
        {"-o", "X.QVK", "-d", "out", "A.BMP"},
        {"--scale", "17", "A.BMP"},
        {"--scale", "2", "A.BMP"},
        {"--format", "gif", "A.BMP"},
        {"-j", "0", "A.BMP"},
        {"--frobnicate", "A.BMP"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult r = prep(args, dir);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("qvkprep: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with("\n" + usage_hint)) << r.err;
        // One line for the message and one for the hint. A second message or a wrapped one would
        // add to the count.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"A.BMP"}));

    // Each message names what the option takes, in the words of the others.
    const std::vector<std::pair<std::vector<std::string>, std::string>> messages = {
        {{"-j", "0"}, "--jobs: '0' is no whole number from 1 to 1024"},
        {{"--jobs=1025"}, "--jobs: '1025' is no whole number from 1 to 1024"},
        {{"-j", "two"}, "--jobs: 'two' is no whole number from 1 to 1024"},
        {{"-j", "0x10"}, "--jobs: '0x10' is no whole number from 1 to 1024"},
        {{"--brightness", "+5"}, "--brightness: '+5' is no whole number from -100 to 100"},
        {{"--rotate", "0x5A"}, "--rotate: '0x5A' is none of 0, 90, 180, 270"},
        {{"--scale", "0", "-o", "A.png"}, "--scale: '0' is no whole number from 1 to 16"},
        {{"--brightness", "101"}, "--brightness: '101' is no whole number from -100 to 100"},
        {{"--contrast=-101"}, "--contrast: '-101' is no whole number from -100 to 100"},
        {{"--gamma", "4.5"}, "--gamma: '4.5' is no number from 0.25 to 4"},
        {{"--gamma", "dark"}, "--gamma: 'dark' is no number from 0.25 to 4"},
        {{"--sharpen", "301"}, "--sharpen: '301' is no percent from 0 to 300"},
        {{"--dither-strength", "-1"}, "--dither-strength: '-1' is no percent from 0 to 100"},
        {{"--rotate", "45"}, "--rotate: '45' is none of 0, 90, 180, 270"},
        {{"--rotate", "-90"}, "--rotate: '-90' is none of 0, 90, 180, 270"},
        // --scale enlarges the .png preview alone.
        {{"--scale", "2"}, "--scale: enlarges the .png preview, and none is written; give -o FILE.png or --format png"},
        {{"--scale", "1", "-o", "A.QVK", "-o", "-"},
         "--scale: enlarges the .png preview, and none is written; give -o FILE.png or --format png"},
        {{"--scale", "2", "-d", "out", "--format", "qvk,bmp,h,qvr"},
         "--scale: enlarges the .png preview, and none is written; give -o FILE.png or --format png"},
    };
    for (const auto& [args, message] : messages) {
        std::vector<std::string> with_input = args;
        with_input.push_back("A.BMP");
        SCOPED_TRACE(testing::PrintToString(with_input));
        const RunResult r = prep(with_input, dir);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // The message always uses the long name: -j is reported as --jobs. The value is quoted as
        // typed, so +5 and 0x10 can be seen to be refused for their form and not for their size.
        EXPECT_EQ(r.err, "qvkprep: " + message + "\n" + usage_hint);
    }
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"A.BMP"}));
    // The ends of each range, and --scale with a preview, are taken.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-j", "1024", "--gamma", "0.25", "--brightness", "-100", "--contrast", "100", "--sharpen", "300", "--rotate", "270"},
             {"--scale", "16", "-o", "A.png"},
             {"--scale", "2", "--format", "qvk,png"}}) {
        // --check keeps these accepted runs from writing files, while the options are still read
        // and applied. --scale needs a .png among the outputs even so.
        std::vector<std::string> with_input = args;
        with_input.insert(with_input.end(), {"--check", "A.BMP"});
        SCOPED_TRACE(testing::PrintToString(with_input));
        const RunResult r = prep(with_input, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }

    // Whole numbers are decimal, leading zeros and all, as in every other
    // option: 010 is ten, not eight (which this photograph shows apart).
    std::mt19937 random(3);
    write_file(dir / "PHOTO.BMP", random_bitmap(random, 40, 30, 200));
    // Converts the photograph with the given options and returns the packed bytes. It uses EXPECT
    // because the ASSERT macros return without a value, which a lambda that returns bytes does not
    // allow.
    const auto packed = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-q", "-o", "OUT.QVK", "PHOTO.BMP"});
        const RunResult r = prep(args, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return read_file(dir / "OUT.QVK");
    };
    EXPECT_EQ(packed({"--brightness", "010"}), packed({"--brightness", "10"}));
    // Shows that 8 and 10 give different bytes for this picture. Without it, 010 read as octal
    // would pass the check above unnoticed.
    EXPECT_NE(packed({"--brightness", "010"}), packed({"--brightness", "8"}));
    EXPECT_EQ(packed({"--rotate", "090"}), packed({"--rotate", "90"}));

    // --help and --version need no input, though a run without arguments is a usage error, and
    // they print to standard output with exit code 0.
    const RunResult help = prep({"--help"}, dir);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.find("Usage: qvkprep [OPTIONS] INPUT...") != std::string::npos) << help.out;
    const RunResult version = prep({"--version"}, dir);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.starts_with("qvkprep ")) << version.out;
}

}  // namespace

#endif  // QVKPREP_PATH
