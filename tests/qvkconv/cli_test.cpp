// SPDX-License-Identifier: MIT
// The qvkconv program as a user runs it: in a folder of its own, with a given
// standard input. Each test compares the whole console text, the exit code
// and every file left in the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "console_expect.h"
#include "expected_band.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qvk::fixture::BmpLayout;
using namespace qvk::test;

// Runs the real converter in temporary folders and checks what a user would see. The helpers build
// a bitmap together with the band image it must give, start the program through run, and describe
// the folder as a map that two runs, or before and after, can be compared by. Most tests follow
// one path: set up a fresh folder, take a snapshot if nothing may change, run, then compare
// console text, exit code and files. The band image is checked in two places: as it stands in a
// kept work file, and after unpacking in the out-file. The expected band images come from a
// reference function that has a test of its own here.
constexpr char usage[] = "Usage : QVKCONV [in-file] ([out-file])\n";
constexpr char same_file[] = "In-File and Out-File are the same file.\n";

// The name is the work name as derived, not the out-file name as typed: an out-file X.qvr is
// reported here as X.QVR.
std::string work_same_file(const std::string& work)
{
    return "Work File " + work + " is the same file as In-File or Out-File.\n";
}

struct Outcome {
    // The tests expect 0 after a conversion, 2 when the in-file is not found or overwriting is
    // declined, 1 when a run is refused or fails, and 255 for the usage, whether by mistake or by
    // request.
    int exit_code;
    // Standard output only, after masked_run_time, so that it can be compared as one string.
    std::string console;
};

// The default input is empty, so a question that comes unexpectedly meets end of input, which
// counts as a no.
Outcome run(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "")
{
    const qvk::test::RunResult r = qvk::test::run_qvkconv(args, dir.path(), input);
    // Standard error must stay empty in each run made through here, so the callers need not check
    // it. EXPECT lets the caller's own comparisons still run and show more of what went wrong.
    EXPECT_EQ(r.err, "");
    return {r.exit_code, masked_run_time(r.out)};
}

// Every entry of the folder tree: file contents, link targets, folders.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    // The keys keep the entries sorted by name, so two snapshots compare directly whatever order
    // the file system lists them in. The words "link to", "folder" and "file" in the values keep
    // the kinds apart, also when a file's contents happen to read "folder".
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        // Links must be tested first, since is_directory follows them. It also keeps a link to a
        // device from being read as a file: with FULL linked to /dev/full, reading it would never
        // reach an end.
        if (e.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            entries[name] = "folder";
        } else {
            // The whole contents go into the map, so comparing two snapshots also finds a file
            // whose name stayed but whose bytes changed.
            const Bytes bytes = qvk::test::read_file(e.path());
            entries[name] = "file " + std::string(bytes.begin(), bytes.end());
        }
    }
    return entries;
}

// The names alone, in the map's sorted order. An expected list has to be written in that order or
// passed through sorted first.
std::vector<std::string> listing(const fs::path& root)
{
    std::vector<std::string> list;
    for (const auto& [name, what] : snapshot(root)) list.push_back(name);
    return list;
}

// A picture and the band image it must give. Its palette is the grey ramp,
// so every pixel's palette index is its grey level.
struct Picture {
    BmpLayout layout;
    // The image before packing: a kept work file must equal it, and the out-file must unpack to
    // it.
    Bytes band;
};

// Builds the pixels and the expected band image from the same levels, row by row from the top of
// the picture. A negative height stands for a bitmap stored top row first; its sign is passed on
// in the layout, while the loops use the absolute number of rows.
Picture picture(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t info_size = 40)
{
    const int rows = height < 0 ? -height : height;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < rows; ++row) {
        for (int x = 0; x < width; ++x) {
            // A white top quarter gives long runs, the rest a busy pattern.
            const int level = row < rows / 4 ? 4 : (x * 7 + row * 3 + (x * row) % 11) % 5;
            levels.push_back(static_cast<std::uint8_t>(level));
            pixels.push_back(static_cast<std::uint8_t>(level));
        }
    }
    BmpLayout layout{.width = width,
                 .height = height,
                 .bit_count = bit_count,
                 .palette = qvk::fixture::grey_ramp_palette(),
                 .pixels = pixels,
                 .info_size = info_size};
    // The reference gets the levels, not the finished bitmap, so the expectation does not depend
    // on reading the bitmap back.
    return {layout, qvk::test::expected_band_image(width, height, levels)};
}

const Picture& small_picture()
{
    // Built once and shared by the tests, so a test that wants a variation must copy the layout
    // first. 10 rows are two whole bands of 4 and two rows over, which brings the filling of the
    // last band into the tests that use it.
    static const Picture pic = picture(13, 10, 8);
    return pic;
}

// The folder part of a name must already exist; tests that use subfolders create them before
// calling this.
void put_bitmap(const TempDir& dir, const std::string& name, const BmpLayout& layout)
{
    qvk::test::write_file(dir / name, qvk::fixture::build_bmp(layout));
}

// Stands in for files whose contents are not to be read as a picture, such as an earlier result
// that must survive or be replaced.
void put_text(const TempDir& dir, const std::string& name, const std::string& text)
{
    qvk::test::write_file(dir / name, Bytes(text.begin(), text.end()));
}

// Compares after unpacking, so these tests fix what the out-file means and not which of several
// possible packings was chosen. The status is checked as well, because a failed unpack could leave
// bytes behind that say little about the cause.
void expect_packed(const fs::path& file, const Bytes& band)
{
    std::vector<std::uint8_t> unpacked;
    EXPECT_EQ(qvk::unpack(qvk::test::read_file(file), unpacked), qvk::Status::ok) << file;
    EXPECT_EQ(unpacked, band) << file;
}

// Takes the list by value and sorts the copy. Byte order applies, as in the snapshot's map: "-s"
// comes before "PIC.BMP", and capitals before small letters.
std::vector<std::string> sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Quotes the arguments for failure messages, so that an empty argument remains visible.
std::string shown(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args) text += "'" + a + "' ";
    return text;
}

// Checks the reference itself against bytes worked out by hand, since most conversions below are
// judged by it.
TEST(CliReference, MatchesWorkedExamples)
{
    // Two header bytes, rows / 4 and width * 2, then a pair of bytes for a column of 4 pixels. The
    // top pixel takes the highest two bits of both bytes. Levels 0, 1, 2 and 4 give 11, 11, 10, 00
    // in the first byte, which is F8, and 11, 10, 01, 00 in the second, which is E4.
    EXPECT_EQ(qvk::test::expected_band_image(1, 4, {0, 1, 2, 4}), (Bytes{0x01, 0x02, 0xF8, 0xE4}));
    // Level 4 sets no bits: after the header 01 08 come 4 columns of 2 bytes, all zero.
    EXPECT_EQ(qvk::test::expected_band_image(4, 4, std::vector<std::uint8_t>(16, 4)),
              (Bytes{0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 8 rows make 2 bands of 3 * 2 = 6 bytes, so 12 bytes of FF follow the header.
    EXPECT_EQ(qvk::test::expected_band_image(3, 8, std::vector<std::uint8_t>(24, 0)),
              (Bytes{0x02, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // rows beyond the bottom of the last band: level 4's pair
    EXPECT_EQ(qvk::test::expected_band_image(1, 1, {0}), (Bytes{0x00, 0x02, 0xC0, 0xC0}));
}

TEST(CliRun, NoArgumentPrintsTheUsage)
{
    TempDir dir;
    const Outcome r = run(dir, {});
    // The error line stands between banner and usage; a request for help prints the same text
    // without it.
    EXPECT_EQ(r.console, std::string(banner) + "Parameter Error.\n" + usage);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(listing(dir.path()).empty());
}

TEST(CliRun, HelpRequestsPrintTheUsageAlone)
{
    // A question mark counts as the first or second character of the first argument, and what
    // follows that argument changes nothing.
    const std::vector<std::vector<std::string>> requests = {
        {"-h"}, {"--help"}, {"?"}, {"/?"}, {"x?"}, {"-h", "PIC.BMP"}, {"--help", "PIC.BMP", "/s"},
    };
    for (const auto& args : requests) {
        TempDir dir;
        // With a real picture in the folder, a run that took the request for a conversion would
        // leave files behind and be caught by the snapshot.
        put_bitmap(dir, "PIC.BMP", small_picture().layout);
        const auto before = snapshot(dir.path());
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.console, std::string(banner) + usage) << shown(args);
        EXPECT_EQ(r.exit_code, 255) << shown(args);
        EXPECT_EQ(snapshot(dir.path()), before) << shown(args);
    }
}

TEST(CliRun, InFileNotFoundEndsAtOnce)
{
    // The out-file name is expected even though the run ends early, because the line with both
    // names is printed before the in-file is looked for.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"MISSING.BMP"}, "MISSING.QVK"},
        {{""}, ".QVK"},
        {{"MISSING.BMP", "/s"}, "MISSING.QVK"},
        {{"MISSING.BMP", "OUT", "/s"}, "OUT"},
        {{"MISSING.BMP", "OUT"}, "OUT"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Work files of earlier runs: this exit neither deletes nor reports them.
        put_text(dir, "MISSING.QVR", "earlier run");
        // Together with MISSING.QVR this covers the work names of the cases with a named in-file,
        // whether derived from the in-file or from OUT.
        put_text(dir, "OUT.QVR", "earlier run");
        const auto before = snapshot(dir.path());
        // The yes is there in case a question is asked; the console text, which has none, would
        // then differ.
        const Outcome r = run(dir, c.args, "y\n");
        EXPECT_EQ(r.console, banner + names(c.args[0], c.out) + c.args[0] + " not Found\n") << shown(c.args);
        EXPECT_EQ(r.exit_code, 2) << shown(c.args);
        EXPECT_EQ(snapshot(dir.path()), before) << shown(c.args);
    }
}

TEST(CliRun, SwitchAloneIsTheInFileName)
{
    // /s is an absolute path: with a file of that name the run would write
    // /s.QVK into the root folder.
    if (fs::exists("/s")) GTEST_SKIP() << "a file /s exists on this machine";
    TempDir dir;
    const Outcome r = run(dir, {"/s"});
    EXPECT_EQ(r.console, banner + names("/s", "/s.QVK") + "/s not Found\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(listing(dir.path()).empty());
}

TEST(CliRun, TypicalRunConvertsTheLargestPicture)
{
    const Picture pic = picture(100, 160, 4);
    // 160 rows make 40 bands of 100 * 2 = 200 bytes, and 40 * 200 + 2 header bytes = 8002. ASSERT
    // ends the test here, because with another size the run would no longer show the largest case.
    ASSERT_EQ(pic.band.size(), 8002u);
    TempDir dir;
    put_bitmap(dir, "PIC.BMP", pic.layout);
    const auto bitmap = qvk::test::read_file(dir / "PIC.BMP");
    // No out-file yet, so no question: the input must stay unread.
    const Outcome r = run(dir, {"PIC.BMP"}, "n\n");
    EXPECT_EQ(r.console, banner + names("PIC.BMP", "PIC.QVK") + converted);
    EXPECT_EQ(r.exit_code, 0);
    // The missing PIC.QVR shows that the work file is deleted after a run without the switch.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"PIC.BMP", "PIC.QVK"}));
    // The in-file must come through unchanged, byte for byte.
    EXPECT_EQ(qvk::test::read_file(dir / "PIC.BMP"), bitmap);
    expect_packed(dir / "PIC.QVK", pic.band);
}

TEST(CliRun, ArgumentFormsNameTheFiles)
{
    // The work name is listed for cases without the switch too, where it only documents the
    // derivation; the file is expected in the folder only if kept is true.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string work;
        bool kept;
    };
    const Case cases[] = {
        {{"PIC.BMP", "OUT.DAT"}, "OUT.DAT", "OUT.QVR", false},
        {{"PIC.BMP", "-s"}, "-s", "-s.QVR", false},
        {{"PIC.BMP", "/s"}, "PIC.QVK", "PIC.QVR", true},
        {{"PIC.BMP", "OUT.DAT", "/s"}, "OUT.DAT", "OUT.QVR", true},
        {{"PIC.BMP", "OUT.DAT", "X"}, "OUT.DAT", "OUT.QVR", false},
        {{"PIC.BMP", "OUT.DAT", "X", "/s"}, "PIC.QVK", "PIC.QVR", true},
        {{"PIC.BMP", "OUT.DAT", "X", "Y"}, "PIC.QVK", "PIC.QVR", false},
        {{"PIC.BMP", "OUT.DAT", "/s", "/S"}, "PIC.QVK", "PIC.QVR", false},
    };
    const Picture& pic = small_picture();
    for (const Case& c : cases) {
        TempDir dir;
        put_bitmap(dir, "PIC.BMP", pic.layout);
        const Outcome r = run(dir, c.args);
        EXPECT_EQ(r.console, banner + names("PIC.BMP", c.out) + converted + (c.kept ? saved : "")) << shown(c.args);
        EXPECT_EQ(r.exit_code, 0) << shown(c.args);
        std::vector<std::string> files = {"PIC.BMP", c.out};
        if (c.kept) files.push_back(c.work);
        // Sorting is needed because the out-file name varies: "-s" and "OUT.DAT" come before
        // "PIC.BMP", "PIC.QVK" after it.
        EXPECT_EQ(listing(dir.path()), sorted(files)) << shown(c.args);
        expect_packed(dir / c.out, pic.band);
        if (c.kept) {
            EXPECT_EQ(qvk::test::read_file(dir / c.work), pic.band) << shown(c.args);
        }
    }
}

TEST(CliRun, WindowsPathsNameTheFiles)
{
    // The program under test decides, not the system the tests run on, since a Windows build may
    // run under Wine.
    if (!qvkconv_under_test().windows) GTEST_SKIP() << "a backslash is part of a file name on POSIX systems";
    struct Case {
        std::vector<std::string> args;
        std::string bitmap;  // where the in-file is, '/' between folders
        std::string out;     // as the name line shows it
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{"SUB\\PIC.BMP", "/s"}, "SUB/PIC.BMP", "SUB\\PIC.QVK", {"SUB", "SUB/PIC.BMP", "SUB/PIC.QVK", "SUB/PIC.QVR"}},
        // the first dot of the whole path ends the base, also in a folder name
        {{"DIR.X\\PIC.BMP", "/s"}, "DIR.X/PIC.BMP", "DIR.QVK", {"DIR.QVK", "DIR.QVR", "DIR.X", "DIR.X/PIC.BMP"}},
        {{".\\PIC.BMP", "/s"}, "PIC.BMP", ".\\PIC.BMP.QVK", {"PIC.BMP", "PIC.BMP.QVK", "PIC.BMP.QVK.QVR"}},
        {{"PIC.BMP", "SUB\\OUT.DAT", "/s"}, "PIC.BMP", "SUB\\OUT.DAT", {"PIC.BMP", "SUB", "SUB/OUT.DAT", "SUB/OUT.QVR"}},
        {{"SUB/PIC.BMP", "SUB\\OUT"}, "SUB/PIC.BMP", "SUB\\OUT", {"SUB", "SUB/OUT", "SUB/PIC.BMP"}},
    };
    const Picture& pic = small_picture();
    for (const Case& c : cases) {
        TempDir dir;
        // For a bitmap directly in the folder the parent is the test folder itself, and
        // create_directories accepts one that exists.
        fs::create_directories((dir / c.bitmap).parent_path());
        // Made in each case, because SUB may hold the out-file while the bitmap lies elsewhere.
        fs::create_directories(dir / "SUB");
        put_bitmap(dir, c.bitmap, pic.layout);
        // Enough for these cases, where the switch is either the last argument or absent; it is
        // not the program's full rule.
        const bool kept = c.args.back() == "/s";
        const Outcome r = run(dir, c.args);
        EXPECT_EQ(r.console, banner + names(c.args[0], c.out) + converted + (kept ? saved : "")) << shown(c.args);
        EXPECT_EQ(r.exit_code, 0) << shown(c.args);
        std::vector<std::string> after = c.after;
        // SUB exists in each case but is listed only where it matters, so it is added where
        // absent. A second entry of the same name would make the comparison fail.
        if (!std::count(after.begin(), after.end(), "SUB")) after.push_back("SUB");
        EXPECT_EQ(listing(dir.path()), sorted(after)) << shown(c.args);
        // Picks the check from the name: .QVR files hold the band image itself, .QVK and .DAT
        // files the packed one. SUB/OUT has no extension and is matched whole; folders and the
        // bitmap fall through, having been covered by the listing.
        for (const std::string& name : after) {
            const std::string extension = fs::path(name).extension().string();
            if (extension == ".QVR") {
                EXPECT_EQ(qvk::test::read_file(dir / name), pic.band) << name;
            } else if (extension == ".QVK" || extension == ".DAT" || name == "SUB/OUT") {
                expect_packed(dir / name, pic.band);
            }
        }
    }
}

// The files of another build (the Windows one under Wine) are those of the
// native build, byte for byte, and so is what it prints.
TEST(CliBuilds, ConversionsAreThoseOfTheNativeBuild)
{
    // Comparing the native build with itself would prove nothing.
    if (qvkconv_under_test().native) GTEST_SKIP() << "the program under test is the native build itself";
    struct Case {
        const char* what;
        Bytes bitmap;
    };
    // Includes the sizes at the limits, both row orders and byte values that a stream in text mode
    // would change, such as a CR, LF or Ctrl-Z in the data.
    const Case cases[] = {
        {"the example picture", qvk::test::read_file(QVK_EXAMPLE_BITMAP)},
        {"100 x 160, 4 bits", qvk::fixture::build_bmp(picture(100, 160, 4).layout)},
        {"100 x 160, 8 bits", qvk::fixture::build_bmp(picture(100, 160, 8).layout)},
        {"stored top row first", qvk::fixture::build_bmp(picture(7, -9, 4).layout)},
        {"odd width, height no multiple of 4", qvk::fixture::build_bmp(picture(13, 10, 8).layout)},
        {"124-byte information header", qvk::fixture::build_bmp(picture(9, 6, 8, 124).layout)},
        {"width 0", qvk::fixture::build_bmp(picture(0, 8, 8).layout)},
        {"cut inside the pixels", qvk::fixture::cut(qvk::fixture::build_bmp(picture(100, 160, 4).layout), 3000)},
        // biWidth 13 is a CR; the band image begins with 10 bands (LF) of 26 bytes (Ctrl-Z)
        {"CR, LF and Ctrl-Z bytes", qvk::fixture::build_bmp(picture(13, 40, 8).layout)},
    };
    for (const Case& c : cases) {
        // The first form keeps the work file, so the band images are compared too; the second
        // names the out-file and lets the work file be deleted.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"PIC.BMP", "/s"}, std::vector<std::string>{"PIC.BMP", "OUT.DAT"}}) {
            // Two folders, so that both builds can use the same names and neither meets the
            // other's results, which would bring the question about overwriting.
            TempDir native_dir;
            TempDir other_dir;
            qvk::test::write_file(native_dir / "PIC.BMP", c.bitmap);
            qvk::test::write_file(other_dir / "PIC.BMP", c.bitmap);
            const RunResult native = run_program(native_qvkconv(), args, native_dir.path());
            const RunResult other = run_qvkconv(args, other_dir.path());
            // Without this, two builds that fail in the same way would count as equal.
            ASSERT_EQ(native.exit_code, 0) << c.what;
            EXPECT_EQ(other.exit_code, native.exit_code) << c.what;
            EXPECT_EQ(masked_run_time(other.out), masked_run_time(native.out)) << c.what;
            EXPECT_EQ(other.err, native.err) << c.what;
            // Covers the names and the contents at once, the kept work file included.
            EXPECT_EQ(snapshot(other_dir.path()), snapshot(native_dir.path())) << c.what << " " << shown(args);
        }
    }
}

TEST(CliRun, KeptWorkFileHoldsTheBandImage)
{
    struct Case {
        const char* what;
        Picture pic;
    };
    // Empty pictures belong here: a width or height of 0 is converted like the others, with exit
    // code 0 and all three files present.
    const Case cases[] = {
        {"100 x 160, 8 bits", picture(100, 160, 8)},
        {"1 x 1, 4 bits", picture(1, 1, 4)},
        {"odd width, height no multiple of 4", picture(13, 10, 4)},
        {"stored top row first", picture(7, -9, 4)},
        {"stored top row first, 8 bits", picture(6, -160, 8)},
        {"width 0", picture(0, 8, 8)},
        {"height 0", picture(5, 0, 4)},
        {"124-byte information header", picture(9, 6, 8, 124)},
        {"108-byte information header", picture(11, 5, 4, 108)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        put_bitmap(dir, "PIC.BMP", c.pic.layout);
        const Outcome r = run(dir, {"PIC.BMP", "/s"});
        EXPECT_EQ(r.console, banner + names("PIC.BMP", "PIC.QVK") + converted + saved) << c.what;
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"PIC.BMP", "PIC.QVK", "PIC.QVR"})) << c.what;
        // Compared directly, without unpacking, so a wrong pixel shows up here apart from any
        // error in the packing.
        EXPECT_EQ(qvk::test::read_file(dir / "PIC.QVR"), c.pic.band) << c.what;
        expect_packed(dir / "PIC.QVK", c.pic.band);
    }
}

TEST(CliRun, NamesLongerThanAnyOldLimit)
{
    const std::string folder(150, 'f');
    // The path of the bitmap has 150 + 1 + 150 + 4 = 305 characters, while its parts stay at 154
    // or fewer, because file systems commonly limit a single name to 255. The folder name has no
    // dot, since the first dot of the path would end the base.
    const std::string base = folder + "/" + std::string(150, 'p');
    TempDir dir;
    fs::create_directory(dir / folder);
    put_bitmap(dir, base + ".BMP", small_picture().layout);
    const Outcome r = run(dir, {base + ".BMP", "/s"});
    EXPECT_EQ(r.console, banner + names(base + ".BMP", base + ".QVK") + converted + saved);
    EXPECT_EQ(r.exit_code, 0);
    expect_packed(dir / (base + ".QVK"), small_picture().band);
    EXPECT_EQ(qvk::test::read_file(dir / (base + ".QVR")), small_picture().band);
}

TEST(CliOverwrite, OnlyAnAnswerBeginningWithYGoesOn)
{
    struct Case {
        std::string input;
        bool yes;
    };
    // Only the first character decides: "Yn" is a yes, while " y" and "ny" are not, as blanks are
    // not skipped and later letters are not searched.
    const Case cases[] = {
        {"y\n", true}, {"Y\n", true}, {"yes\n", true}, {"Yn\n", true},
        {"n\n", false}, {"N\n", false}, {"\n", false}, {"x\n", false}, {" y\n", false}, {"ny\n", false},
        // lines as a Windows console ends them
        {"y\r\n", true}, {"n\r\n", false}, {"\r\n", false},
        {"", false},  // end of input
    };
    const Picture& pic = small_picture();
    for (const Case& c : cases) {
        TempDir dir;
        put_bitmap(dir, "PIC.BMP", pic.layout);
        put_text(dir, "PIC.QVK", "the user's earlier picture");
        // Taken with the earlier picture in place. After a no it must match in full, so the
        // out-file may not be opened for writing before the answer.
        const auto before = snapshot(dir.path());
        const Outcome r = run(dir, {"PIC.BMP"}, c.input);
        const std::string asked = banner + names("PIC.BMP", "PIC.QVK") + question("PIC.QVK");
        if (c.yes) {
            EXPECT_EQ(r.console, asked + converted) << "answer '" << c.input << "'";
            EXPECT_EQ(r.exit_code, 0) << "answer '" << c.input << "'";
            EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"PIC.BMP", "PIC.QVK"}));
            // Shows that the new picture has replaced the old text completely; leftover bytes of
            // it are not what a fresh conversion gives.
            expect_packed(dir / "PIC.QVK", pic.band);
        } else {
            EXPECT_EQ(r.console, asked + "Abort.\n") << "answer '" << c.input << "'";
            EXPECT_EQ(r.exit_code, 2) << "answer '" << c.input << "'";
            EXPECT_EQ(snapshot(dir.path()), before) << "answer '" << c.input << "'";
        }
    }
}

// The out-file is emptied after the yes and before the header is judged, so the earlier contents
// are gone although no picture was made.
TEST(CliOverwrite, RejectedHeaderLeavesTheOverwrittenOutFileEmpty)
{
    TempDir dir;
    put_text(dir, "PIC.BMP", "no picture");
    put_text(dir, "PIC.QVK", "the user's earlier picture");
    const Outcome r = run(dir, {"PIC.BMP"}, "y\n");
    EXPECT_EQ(r.console, banner + names("PIC.BMP", "PIC.QVK") + question("PIC.QVK") + "PIC.BMP isn't Bitmap File.\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(qvk::test::read_file(dir / "PIC.QVK").empty());
}

TEST(CliHeader, RejectedHeaderLeavesAnEmptyOutFile)
{
    struct Case {
        const char* message;
        // A function instead of bytes, so that the bitmap is built when its case runs.
        std::function<Bytes()> bitmap;
    };
    auto with = [](const std::function<void(BmpLayout&)>& change) {
        // The change is captured by copy: the parameter refers to a temporary that is gone by the
        // time the returned function is called.
        return [change] {
            // A copy, because small_picture is shared and the change must not reach other tests.
            BmpLayout layout = small_picture().layout;
            change(layout);
            return qvk::fixture::build_bmp(layout);
        };
    };
    // The sizes lie one beyond the limits: 100 by 160 converts in other tests, so 101 wide or 161
    // high, in either row order, must be refused.
    const Case cases[] = {
        {"PIC.BMP isn't Bitmap File.\n", [] { return Bytes{'B', 'A', 'D'}; }},
        {"PIC.BMP isn't Bitmap File.\n", [] { return Bytes{}; }},
        {"Picture size too large.\n", with([](BmpLayout& s) { s.width = 101; })},
        {"Picture size too large.\n", with([](BmpLayout& s) { s.height = 161; })},
        {"Picture size too large.\n", with([](BmpLayout& s) { s.height = -161; })},
        {"Invalid Parette Code.\n", with([](BmpLayout& s) { s.bit_count = 24; })},
        {"Unknown Format.\n", with([](BmpLayout& s) { s.compression = 1; })},
        {"Invalid Picture Size.\n", with([](BmpLayout& s) { s.width = -1; })},
    };
    for (const Case& c : cases) {
        for (const bool keep : {false, true}) {
            TempDir dir;
            qvk::test::write_file(dir / "PIC.BMP", c.bitmap());
            const Bytes bitmap = qvk::test::read_file(dir / "PIC.BMP");
            // Without the switch a work file that an earlier run kept goes.
            if (!keep) put_text(dir, "PIC.QVR", "kept by an earlier run");
            // With the switch no work file is put there beforehand, so the listing below shows
            // that such a run does not create one for a refused header.
            const Outcome r = run(dir, keep ? std::vector<std::string>{"PIC.BMP", "/s"} : std::vector<std::string>{"PIC.BMP"});
            // The text of the switch is expected after a refused header as well, although the
            // folder then holds no work file.
            EXPECT_EQ(r.console, banner + names("PIC.BMP", "PIC.QVK") + c.message + (keep ? saved : ""))
                << c.message << " keep " << keep;
            EXPECT_EQ(r.exit_code, 1) << c.message;
            EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"PIC.BMP", "PIC.QVK"})) << c.message;
            EXPECT_TRUE(qvk::test::read_file(dir / "PIC.QVK").empty()) << c.message;
            EXPECT_EQ(qvk::test::read_file(dir / "PIC.BMP"), bitmap) << c.message;
        }
    }
}

TEST(CliSameFile, NothingIsCreatedOrDeleted)
{
    // A case sets up its own files beside PIC.BMP, which the loop has already put there. The
    // message tells the two refusals apart: in-file against out-file, and work file against
    // either.
    struct Case {
        std::vector<std::string> args;
        std::string out;  // as the name line shows it
        std::string message;
        std::function<void(const TempDir&)> setup;
        // Left empty, the case is meant for both kinds of system; the spellings only Windows knows
        // fill it in.
        OnlyOn only_on = {};
    };
    auto nothing = [](const TempDir&) {};
    // Other spellings of one name that only Windows has: a backslash for the
    // separator, any case, trailing dots.
    constexpr OnlyOn windows_spelling = {.not_on_posix = "on POSIX systems this names another file"};
    // The clash must be found by the file and not by the spelling, so the same file is reached
    // through ./, through a folder and back, through a hard link and through a symbolic link.
    const Case cases[] = {
        {{"PIC.QVK"}, "PIC.QVK", same_file, [](const TempDir& d) { fs::copy_file(d / "PIC.BMP", d / "PIC.QVK"); }},
        {{"PIC.QVK", "/s"}, "PIC.QVK", same_file,
         [](const TempDir& d) { fs::copy_file(d / "PIC.BMP", d / "PIC.QVK"); }},
        {{"PIC.BMP", "PIC.BMP"}, "PIC.BMP", same_file, nothing},
        {{"./PIC.BMP", "PIC.BMP"}, "PIC.BMP", same_file, nothing},
        {{"PIC.BMP", "./PIC.BMP"}, "./PIC.BMP", same_file, nothing},
        {{"PIC.BMP", "sub/../PIC.BMP"}, "sub/../PIC.BMP", same_file,
         [](const TempDir& d) { fs::create_directory(d / "sub"); }},
        {{"PIC.BMP", "HARD.QVK"}, "HARD.QVK", same_file,
         [](const TempDir& d) { fs::create_hard_link(d / "PIC.BMP", d / "HARD.QVK"); }},
        {{"PIC.BMP", "SOFT.QVK"}, "SOFT.QVK", same_file,
         [](const TempDir& d) { fs::create_symlink("PIC.BMP", d / "SOFT.QVK"); }},
        // the out-file test comes first
        {{"X.QVR", "X.QVR"}, "X.QVR", same_file, [](const TempDir& d) { fs::copy_file(d / "PIC.BMP", d / "X.QVR"); }},
        {{"X.QVR"}, "X.QVK", work_same_file("X.QVR"),
         [](const TempDir& d) { fs::copy_file(d / "PIC.BMP", d / "X.QVR"); }},
        {{"PIC.BMP", "X.QVR"}, "X.QVR", work_same_file("X.QVR"), nothing},
        {{"PIC.BMP", "X.QVR", "/s"}, "X.QVR", work_same_file("X.QVR"), nothing},
        {{"PIC.BMP", "OUT"}, "OUT", work_same_file("OUT.QVR"),
         [](const TempDir& d) { fs::create_symlink("PIC.BMP", d / "OUT.QVR"); }},
        // an existing out-file: still no question
        {{"PIC.BMP", "OUT"}, "OUT", work_same_file("OUT.QVR"),
         [](const TempDir& d) {
             put_text(d, "OUT", "the user's earlier picture");
             // Both names now lead to one file, so creating the work file would empty the user's
             // out-file.
             fs::create_hard_link(d / "OUT", d / "OUT.QVR");
         }},
        {{".\\PIC.BMP", "PIC.BMP"}, "PIC.BMP", same_file, nothing, windows_spelling},
        {{"PIC.BMP", ".\\PIC.BMP"}, ".\\PIC.BMP", same_file, nothing, windows_spelling},
        {{"PIC.BMP", "pic.bmp"}, "pic.bmp", same_file, nothing, windows_spelling},
        {{"PIC.BMP", "sub\\..\\PIC.BMP"}, "sub\\..\\PIC.BMP", same_file,
         [](const TempDir& d) { fs::create_directory(d / "sub"); }, windows_spelling},
        {{"PIC.BMP", "PIC.BMP."}, "PIC.BMP.", same_file, nothing, windows_spelling},
        // the out-file and the work file, neither of them there yet
        {{"PIC.BMP", "X.qvr"}, "X.qvr", work_same_file("X.QVR"), nothing, windows_spelling},
        {{"PIC.BMP", "X.QVR."}, "X.QVR.", work_same_file("X.QVR"), nothing, windows_spelling},
        {{"x.qvr"}, "x.QVK", work_same_file("x.QVR"),
         [](const TempDir& d) { fs::copy_file(d / "PIC.BMP", d / "x.qvr"); }, windows_spelling},
    };
    for (const Case& c : cases) {
        // Skips one case and goes on with the rest, where GTEST_SKIP would end the whole test.
        if (!runs_here(shown(c.args), c.only_on)) continue;
        TempDir dir;
        put_bitmap(dir, "PIC.BMP", small_picture().layout);
        // Must follow put_bitmap, since several setups copy or link PIC.BMP, and come before the
        // snapshot, so that their files count as present.
        c.setup(dir);
        const auto before = snapshot(dir.path());
        // A yes would go on to overwrite, should the question come.
        const Outcome r = run(dir, c.args, "y\n");
        EXPECT_EQ(r.console, banner + names(c.args[0], c.out) + c.message) << shown(c.args);
        EXPECT_EQ(r.exit_code, 1) << shown(c.args);
        // Compares contents and link targets too, so an in-file that was emptied, or a link
        // replaced by a file, would be noticed.
        EXPECT_EQ(snapshot(dir.path()), before) << shown(c.args);
    }
}

TEST(CliFailure, OutFileCannotBeCreated)
{
    // The folder nodir does not exist and the program is not to create it. The second form shows
    // that the switch adds no closing text on this exit, unlike a failure after the out-file was
    // created.
    const std::vector<std::vector<std::string>> forms = {
        {"PIC.BMP", "nodir/OUT.QVK"},
        {"PIC.BMP", "nodir/OUT", "/s"},
    };
    for (const auto& args : forms) {
        TempDir dir;
        put_bitmap(dir, "PIC.BMP", small_picture().layout);
        const auto before = snapshot(dir.path());
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.console, banner + names("PIC.BMP", args[1]) + "Out-File Cannot Create.\n") << shown(args);
        EXPECT_EQ(r.exit_code, 1) << shown(args);
        EXPECT_EQ(snapshot(dir.path()), before) << shown(args);
    }
}

TEST(CliFailure, WorkFileCannotBeCreated)
{
    for (const bool keep : {false, true}) {
        TempDir dir;
        put_bitmap(dir, "PIC.BMP", small_picture().layout);
        // A folder of the work name: no run can create that file.
        fs::create_directory(dir / "W.QVR");
        // The out-file W gives the work name W.QVR, the name the folder has taken.
        const Outcome r = run(dir, keep ? std::vector<std::string>{"PIC.BMP", "W", "/s"}
                                    : std::vector<std::string>{"PIC.BMP", "W"});
        EXPECT_EQ(r.console, banner + names("PIC.BMP", "W") + "Work File Cannot Open\n" + (keep ? saved : ""));
        EXPECT_EQ(r.exit_code, 1);
        // W is there because the out-file is created before the work file is opened; it stays
        // behind empty.
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"PIC.BMP", "W", "W.QVR"})) << "keep " << keep;
        // The listing gives names only, so the kind is checked separately. In the run without the
        // switch this shows that the clean-up leaves the folder alone, though an empty folder can
        // be removed by some delete calls.
        EXPECT_TRUE(fs::is_directory(dir / "W.QVR"));
        EXPECT_TRUE(qvk::test::read_file(dir / "W").empty());
    }
}

// A full disk: the out-file is a link to /dev/full. The switch is on so that
// the run deletes nothing. (A work file on /dev/full is no end-to-end case:
// should its write error go unnoticed, the packer would read the device's
// endless zeros back and fill the disk with the out-file.)
TEST(CliFailure, OutFileWriteErrorIsReported)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Wine finds no file behind a link to a device, so it asks no question;
    // Windows has neither such links nor /dev/full.
    if (qvkconv_under_test().windows) GTEST_SKIP() << "/dev/full is a POSIX device";
    const Picture& pic = small_picture();
    TempDir dir;
    put_bitmap(dir, "PIC.BMP", pic.layout);
    fs::create_symlink("/dev/full", dir / "FULL");
    // The yes is needed here: the link leads to something that exists, so the program asks before
    // it writes.
    const Outcome r = run(dir, {"PIC.BMP", "FULL", "/s"}, "y\n");
    EXPECT_EQ(r.console, banner + names("PIC.BMP", "FULL") + question("FULL") +
                             "Converting.... Completed.\nCompressing... Out-File Write Error.\n" + saved);
    EXPECT_EQ(r.exit_code, 1);
    // Reading the folder is harmless although FULL leads to an endless device, because the
    // snapshot records the link's target and does not open it.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"FULL", "FULL.QVR", "PIC.BMP"}));
    // The conversion is finished before the packing starts, so the kept work file is complete even
    // though the out-file could not be written.
    EXPECT_EQ(qvk::test::read_file(dir / "FULL.QVR"), pic.band);
}

}  // namespace
