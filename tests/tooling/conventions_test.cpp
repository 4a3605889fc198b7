// SPDX-License-Identifier: MIT
// The command-line conventions that qvkprep and qvkview share, run the way a
// user runs them: "-" for standard input and output, output names of their
// kind, usage errors in two lines with "did you mean", -q, -v, -n, --help.
#include <gtest/gtest.h>

#if defined(QVKPREP_PATH) && defined(QVKVIEW_PATH)

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace qvk::fixture;
using qvk::test::Bytes;
using qvk::test::read_file;
using qvk::test::run_program;
using qvk::test::RunResult;
using qvk::test::TempDir;
using qvk::test::text_of;
using qvk::test::write_file;

// A 6 x 8 grey ramp, as a bitmap; the folder holds it as PIC.BMP, and its
// packed and band images as PIC.QVK and PIC.QVR.
struct Fixture {
    // Each test makes its own Fixture, so it gets its own folder, and no test sees the files of
    // another. The tools run with this folder as their working folder, which is why the tests pass
    // bare names.
    TempDir dir;
    // The packed and band images come from a run of qvkprep itself, so the qvkview tests need a
    // working qvkprep too. A constructor cannot hold an ASSERT, so a failed run is recorded here
    // and the test goes on until it misses a file.
    Fixture()
    {
        BmpLayout layout{.width = 6, .height = 8, .bit_count = 4, .palette = grey_ramp_palette(), .pixels = {}};
        for (int y = 0; y < 8; ++y) {
            // Values run from 0 to 4 in diagonal stripes: row 0 is 0 1 2 3 4 0 and row 1 is 1 2 3
            // 4 0 1.
            for (int x = 0; x < 6; ++x) layout.pixels.push_back(static_cast<std::uint8_t>((x + y) % 5));
        }
        write_file(dir / "PIC.BMP", build_bmp(layout));
        const RunResult r = prep({"-q", "PIC.BMP", "-o", "PIC.QVK", "-o", "PIC.QVR"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    // The input ends after the given text, so a tool that reads "-" without any gets an empty
    // input and does not wait. A tool that cannot be started shows as exit code 127.
    RunResult prep(const std::vector<std::string>& args, const std::string& in = "") const
    {
        return run_program(QVKPREP_PATH, args, dir.path(), in);
    }
    RunResult view(const std::vector<std::string>& args, const std::string& in = "") const
    {
        return run_program(QVKVIEW_PATH, args, dir.path(), in);
    }
    // The bytes are kept as they are, zeros included, so a file compares directly with captured
    // output. A missing file throws, which fails the test.
    std::string file(const std::string& name) const { return text_of(read_file(dir / name)); }
    // Names only, of the top folder only: changed contents need a check of their own. The set
    // makes the order of the folder listing irrelevant.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
        return names;
    }
};

// The expected bytes and texts come from runs with plain file names; the table then repeats the
// work through "-" and must get the same, with only the name before the text differing.
TEST(Conventions, DashIsStandardInputAndOutputAndTheConsoleTextGoesElsewhere)
{
    Fixture f;
    const std::string bitmap = f.file("PIC.BMP");
    const std::string packed = f.file("PIC.QVK");
    ASSERT_EQ(f.view({"-q", "PIC.QVK", "PIC.png"}).exit_code, 0);
    const std::string preview = f.file("PIC.png");
    // The console text of each, after the file's name.
    const std::string summary = f.view({"PIC.QVK"}).out.substr(std::string("PIC.QVK: ").size());
    // The name was cut off above by its length alone, nine characters, without a look at them.
    // This check shows that the cut fell in the right place.
    ASSERT_TRUE(summary.starts_with("packed image, 6 x 8 pixels")) << summary;
    // The text of a --check run serves as the expected text of the converting runs below, so the
    // two must stay alike to the letter.
    const std::string report = f.prep({"PIC.BMP", "--check"}).out.substr(std::string("PIC.BMP: ").size());
    ASSERT_TRUE(report.starts_with("6 x 8 -> 6 x 8")) << report;

    struct Case {
        const char* what;
        bool qvkview;
        std::vector<std::string> args;
        std::string in;
        std::string out, err;
        std::string written;  // what OUT.QVK holds afterwards, "" for nothing
    };
    // The text is expected on standard output until an output named "-" takes that stream, and
    // then on standard error. The name before it is the input's as given, so "-" for standard
    // input.
    const Case cases[] = {
        {"qvkprep, a picture in, the packed image out", false, {"-", "-o", "-"}, bitmap, packed, "-: " + report, ""},
        {"qvkprep, a picture in, a file out", false, {"-", "-o", "OUT.QVK"}, bitmap, "-: " + report, "", packed},
        {"qvkprep, a file in, the packed image out", false, {"PIC.BMP", "-o", "-"}, "", packed, "PIC.BMP: " + report, ""},
        {"qvkview, a packed image in", true, {"-"}, packed, "-: " + summary, "", ""},
        {"qvkview, the preview out", true, {"PIC.QVK", "-"}, "", preview, "PIC.QVK: " + summary, ""},
        {"qvkview, the band image out", true, {"--unpack", "PIC.QVK", "-"}, "", f.file("PIC.QVR"), "PIC.QVK: " + summary, ""},
        {"qvkview -q, the preview out", true, {"-q", "PIC.QVK", "-"}, "", preview, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = c.qvkview ? f.view(c.args, c.in) : f.prep(c.args, c.in);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // file() would throw for a missing OUT.QVK, so its absence is turned into the "" that the
        // rows writing no such file expect.
        EXPECT_EQ(fs::exists(f.dir / "OUT.QVK") ? f.file("OUT.QVK") : "", c.written);
        // A tool that took "-" for an ordinary name would leave a file called that.
        EXPECT_FALSE(fs::exists(f.dir / "-"));
        // The rows share one folder: without this the third row would find the OUT.QVK of the
        // second. Removing a file that is not there is no error.
        fs::remove(f.dir / "OUT.QVK");
    }
}

// A wrong command line: one line, the hint, exit code 2, nothing written.
TEST(Conventions, UsageErrorsAreOneLineAndAHint)
{
    Fixture f;
    write_file(f.dir / "keep.QVK", qvk::test::bytes_of("old"));
    // Taken after keep.QVK is written, so that the comparison at the end covers it too.
    const std::set<std::string> before = f.files();
    struct Case {
        bool qvkview;
        std::vector<std::string> args;
        std::string reason;
    };
    // A near miss gets a suggestion and --frobnicate, close to nothing, gets none. For --unpak=x
    // the message quotes the argument with its value but suggests the bare option.
    const Case cases[] = {
        {true, {"PIC.QVK", "keep.QVK"}, "'keep.QVK' is no name for a preview (.png) or a bitmap (.bmp)"},
        {true, {"PIC.QVK", "OUT"}, "'OUT' is no name for a preview (.png) or a bitmap (.bmp)"},
        {true, {"--unpack", "PIC.QVK", "OUT.png"}, "'OUT.png' is no name for a band image (.QVR)"},
        {true, {"--scal", "2", "PIC.QVK", "OUT.png"}, "unknown option '--scal'; did you mean '--scale'?"},
        {true, {"PIC.QVK", "--verbos"}, "unknown option '--verbos'; did you mean '--verbose'?"},
        {true, {"PIC.QVK", "--unpak=x"}, "unknown option '--unpak=x'; did you mean '--unpack'?"},
        {true, {"PIC.QVK", "--frobnicate"}, "unknown option '--frobnicate'"},
        {false, {"PIC.BMP", "-o", "keep.txt"}, "--output: 'keep.txt' does not end in .QVK, .QVR, .BMP, .h or .png"},
        {false, {"--dithr", "none", "PIC.BMP"}, "unknown option '--dithr'; did you mean '--dither'?"},
        {false, {"PIC.BMP", "--no-clober"}, "unknown option '--no-clober'; did you mean '--no-clobber'?"},
        {false, {"PIC.BMP", "--frobnicate"}, "unknown option '--frobnicate'"},
        {false, {"-"}, "-: standard input needs -o FILE to name its outputs"},
        {false, {"PIC.BMP", "-o", "-", "-o", "-"}, "-o: - names standard output once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = c.qvkview ? f.view(c.args) : f.prep(c.args);
        const std::string tool = c.qvkview ? "qvkview" : "qvkprep";
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // The whole of standard error is compared, so a further line would fail. For --frobnicate
        // given to qvkview it is "qvkview: unknown option '--frobnicate'", then "Try 'qvkview
        // --help'."
        EXPECT_EQ(r.err, tool + ": " + c.reason + "\nTry '" + tool + " --help'.\n");
    }
    EXPECT_EQ(f.files(), before);
    // The set of names cannot show an overwritten file, so the content is checked as well.
    EXPECT_EQ(f.file("keep.QVK"), "old");
}

// An output over an input is refused, whatever its kind.
TEST(Conventions, AnOutputNeverReplacesTheInput)
{
    Fixture f;
    // qvkview takes only .png or .bmp names for this output, so the input gets such a name.
    // Otherwise the run would be refused for the ending and not for the clash.
    fs::copy_file(f.dir / "PIC.QVR", f.dir / "IN.png");
    const std::string band = f.file("IN.png");
    RunResult r = f.view({"IN.png", "IN.png"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkview: IN.png: is the input file; give another name\n");
    // Spelled otherwise than the input, so comparing the two names as text would not find the
    // clash.
    r = f.prep({"PIC.BMP", "-o", "./PIC.BMP"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "qvkprep: ./PIC.BMP: is an input file; give another name\n");
    EXPECT_EQ(f.file("IN.png"), band);
}

TEST(Conventions, QuietVerboseAndNoClobber)
{
    Fixture f;
    ASSERT_EQ(f.view({"-q", "PIC.QVK", "PIC.png"}).exit_code, 0);
    ASSERT_EQ(f.prep({"-q", "PIC.BMP", "-o", "PREP.png"}).exit_code, 0);
    const std::string preview = f.file("PIC.png");
    const std::string prep_preview = f.file("PREP.png");
    const std::string packed = f.file("PIC.QVK");
    // Kept whole here, with the file name and the line end, because the -v rows add their "wrote"
    // lines straight after it.
    const std::string summary = f.view({"PIC.QVK"}).out;
    const std::string report = f.prep({"PIC.BMP", "--check"}).out;
    write_file(f.dir / "BAD.png", qvk::test::bytes_of("no picture"));
    write_file(f.dir / "OLD.QVK", qvk::test::bytes_of("old"));
    write_file(f.dir / "OLD.png", qvk::test::bytes_of("old"));
    const std::string png_size = std::to_string(preview.size());
    const std::string prep_png_size = std::to_string(prep_preview.size());
    const std::string qvk_size = std::to_string(packed.size());

    struct Case {
        const char* what;
        bool qvkview;
        std::vector<std::string> args;
        int exit_code;
        // For a row that exits with 0, err is the whole of standard error; for a failing row it is
        // only the beginning of a single line.
        std::string out, err;
    };
    // The rows run in one folder with no clearing between them, so each new output has a name of
    // its own. Only OLD.png is used twice, and both runs must keep it.
    const Case cases[] = {
        {"qvkprep -q: errors only", false, {"-q", "PIC.BMP", "BAD.png", "-d", "q"}, 1, "", "qvkprep: BAD.png: "},
        {"qvkview -q", true, {"-q", "PIC.QVK", "Q.png"}, 0, "", ""},
        {"qvkprep -v: every file written", false, {"-v", "PIC.BMP", "-o", "V.QVK", "-o", "V.png"}, 0,
         report + "  wrote V.QVK (" + qvk_size + " bytes)\n  wrote V.png (" + prep_png_size + " bytes)\n", ""},
        {"qvkview -v", true, {"-v", "PIC.QVK", "V2.png"}, 0,
         summary + "wrote V2.png: a grey PNG of 6 x 8 pixels, " + png_size + " bytes\n", ""},
        {"qvkprep -n: an existing output kept, the others written", false,
         {"-n", "PIC.BMP", "-o", "OLD.QVK", "-o", "N.png"}, 0, report,
         "qvkprep: OLD.QVK: exists; kept as it is (--no-clobber)\n"},
        {"qvkview -n", true, {"--no-clobber", "PIC.QVK", "OLD.png"}, 0, summary,
         "qvkview: OLD.png: exists; kept as it is (--no-clobber)\n"},
        {"qvkview -n -q", true, {"-n", "-q", "PIC.QVK", "OLD.png"}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = c.qvkview ? f.view(c.args) : f.prep(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.out);
        // An error's reason is the decoder's: only its beginning is the tools'.
        if (c.exit_code == 0) EXPECT_EQ(r.err, c.err);
        else EXPECT_TRUE(r.err.starts_with(c.err) && r.err.find('\n') == r.err.size() - 1) << r.err;
    }
    // The batch exited with 1 because of BAD.png, yet the good picture must still have been
    // converted.
    EXPECT_EQ(f.file("q/PIC.QVK"), packed);
    EXPECT_EQ(f.file("Q.png"), preview);
    EXPECT_EQ(f.file("V.QVK"), packed);
    EXPECT_EQ(f.file("V2.png"), preview);
    EXPECT_EQ(f.file("V.png"), prep_preview);
    // With -n only the output that exists is skipped; the other one of the same run is written in
    // full.
    EXPECT_EQ(f.file("N.png"), prep_preview);
    EXPECT_EQ(f.file("OLD.QVK"), "old");
    EXPECT_EQ(f.file("OLD.png"), "old");
}

// On a terminal a batch draws a progress bar on standard error, and -q
// silences it with the rest. script(1) gives the run its terminal; it runs
// the command with $SHELL, which for a system user such as nobody is
// nologin, so the run names the shell.
TEST(Conventions, QuietSilencesTheProgressBar)
{
    constexpr const char* script = "/usr/bin/script";
    if (!fs::exists(script)) GTEST_SKIP() << "no script(1) (util-linux) to give qvkprep a terminal";
    Fixture f;
    fs::copy_file(f.dir / "PIC.BMP", f.dir / "TWO.BMP");
    const auto on_terminal = [&](const std::string& options) {
        // script runs the command after -c and, with -e, passes on its exit code; its own record
        // goes to /dev/null. Both streams of qvkprep end on the terminal, so the bar arrives in
        // out, not in err.
        return run_program("env", {"SHELL=/bin/sh", script, "-qec",
                                   std::string(QVKPREP_PATH) + " " + options + " -d out PIC.BMP TWO.BMP", "/dev/null"},
                           f.dir.path());
    };
    const RunResult shown = on_terminal("");
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    // The carriage return is part of the match: it takes the bar back to the start of its line.
    EXPECT_NE(shown.out.find("\r[########"), std::string::npos) << shown.out;
    const RunResult quiet = on_terminal("-q");
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(fs::exists(f.dir / "out/TWO.QVK"));
}

// --help: groups of options, each description in one column, and none of
// the parser's own notes.
TEST(Conventions, HelpIsGroupedAndAligned)
{
    Fixture f;
    struct Tool {
        bool qvkview;
        std::vector<std::string> groups;
    };
    const Tool tools[] = {
        {false, {"Size and fit:", "Levels:", "Outputs:", "Console and run:"}},
        {true, {"Outputs:", "Preview:", "Console and files:"}},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.qvkview ? "qvkview" : "qvkprep");
        const RunResult r = tool.qvkview ? f.view({"--help"}) : f.prep({"--help"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        std::istringstream lines(r.out);
        std::vector<std::string> groups;
        // The starting columns of all descriptions. Equal ones fall together, so an aligned help
        // text leaves a single entry.
        std::set<std::size_t> columns;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 120u) << line;
            for (const char* note : {"Needs:", "Excludes:", "REQUIRED", " TEXT", ":INT", ":{"}) {
                EXPECT_EQ(line.find(note), std::string::npos) << line;
            }
            // The test for an empty line must come first, since back() and [0] need a character.
            // An indented line is no heading, even if it ends in a colon.
            if (!line.empty() && line.back() == ':' && line[0] != ' ') groups.push_back(line);
            // "  -x, --name VALUE   description": the description's column.
            if (line.starts_with("  -") || line.starts_with("      --")) {
                // The search starts at the first dash, past the indent, and single spaces do not
                // stop it. In the line above the dash is at 2, the gap at 18 and the description
                // at 21.
                const std::size_t gap = line.find("  ", line.find('-'));
                // An option line without such a gap has no description on it and adds no column.
                if (gap != std::string::npos) columns.insert(line.find_first_not_of(' ', gap));
            }
        }
        EXPECT_EQ(groups, tool.groups);
        // Exactly one, so a help text in which no description was found fails too.
        EXPECT_EQ(columns.size(), 1u) << r.out;
    }
}

}  // namespace

#endif
