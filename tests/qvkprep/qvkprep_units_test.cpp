// SPDX-License-Identifier: MIT
// qvkprep's pieces without the program: output names, option values, the
// Make rule, the report line.
#include <gtest/gtest.h>

#ifdef QVKPREP_PATH

#include <optional>
#include <string>
#include <vector>

#include "tooling/depfile.h"
#include "naming.h"
#include "tooling/option_words.h"
#include "report.h"

namespace {

using namespace qvkprep;
using namespace qvk::tooling;
using qvk::prep::Greys;

// The kind comes from the last path component alone: "dir.png/a.Qvk" is packed, and "a.png/",
// whose last component is empty, has no kind.
TEST(QvkprepNaming, ExtensionPicksTheKindInAnyCase)
{
    const struct {
        const char* path;
        // Empty for a name without a known extension; the leading dot of ".png" counts as part of
        // the name, and only the last dot matters in "a.qvk.txt".
        std::optional<OutputKind> kind;
    } cases[] = {
        {"a.QVK", OutputKind::packed},  {"a.qvk", OutputKind::packed},   {"dir.png/a.Qvk", OutputKind::packed},
        {"a.QVR", OutputKind::band},    {"a.bmp", OutputKind::bitmap},   {"a.BMP", OutputKind::bitmap},
        {"a.h", OutputKind::c_header},  {"a.H", OutputKind::c_header},   {"a.PNG", OutputKind::preview},
        {"a.jpg", std::nullopt},        {"a", std::nullopt},             {"a.png/", std::nullopt},
        {".png", std::nullopt},         {"a.", std::nullopt},            {"a.qvk.txt", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kind_for_path(c.path), c.kind) << c.path;
}

TEST(QvkprepNaming, DefaultAndFolderNames)
{
    EXPECT_EQ(beside_input("photo.jpg", OutputKind::packed), "photo.QVK");
    // Just the last extension is replaced, and a dot in a folder's name is not one: "dir.x/sprite"
    // gains ".QVK" and keeps its folder.
    EXPECT_EQ(beside_input("a.b.c.png", OutputKind::packed), "a.b.c.QVK");
    EXPECT_EQ(beside_input("dir.x/sprite", OutputKind::packed), "dir.x/sprite.QVK");
    EXPECT_EQ(beside_input("dir/PIC.BMP", OutputKind::c_header), "dir/PIC.h");
    // The input's own folder is dropped, and a slash is put in only where the folder's name lacks
    // one.
    EXPECT_EQ(in_folder("out", "src/a.b.png", OutputKind::preview), "out/a.b.png");
    EXPECT_EQ(in_folder("out/", "x.gif", OutputKind::band), "out/x.QVR");

    // The outputs follow the order of the plan's kinds, here the bitmap before the packed image.
    const OutputPlan plan{{}, "out", {OutputKind::bitmap, OutputKind::packed}};
    const std::vector<Output> outputs = outputs_for("in/pic.png", plan);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].path, "out/pic.BMP");
    EXPECT_EQ(outputs[0].kind, OutputKind::bitmap);
    EXPECT_EQ(outputs[1].path, "out/pic.QVK");
    // An empty plan falls back to one packed image beside the input.
    EXPECT_EQ(outputs_for("in/pic.png", OutputPlan{}).at(0).path, "in/pic.QVK");
    // Explicit paths bring their own kind through the extension, so "y.png" is a preview though
    // the plan lists no kinds.
    const OutputPlan explicit_plan{{"x.h", "y.png"}, std::nullopt, {}};
    EXPECT_EQ(outputs_for("pic.png", explicit_plan).at(1).kind, OutputKind::preview);
}

TEST(QvkprepOptionValues, SizesGreysAndColours)
{
    // 100 and 160 are the largest sides accepted; 101 and 161 below are one past them.
    EXPECT_EQ(parse_size("100x160")->width, 100);
    EXPECT_EQ(parse_size("1x1")->height, 1);
    for (const char* bad : {"", "0x10", "101x10", "10x161", "10", "10x", "x10", "10x10x1", "-1x5", "10X10", " 10x10"}) {
        EXPECT_FALSE(parse_size(bad)) << bad;
    }

    EXPECT_EQ(parse_greys("0,64,128,191,255"), (Greys{0, 64, 128, 191, 255}));
    // Steps of 1 are the closest that five strictly rising values can be; the equal pair 64,64
    // below is refused.
    EXPECT_EQ(parse_greys("10,11,12,13,14"), (Greys{10, 11, 12, 13, 14}));
    for (const char* bad : {"", "0,64,128,191", "0,64,128,191,255,255", "0,64,64,191,255", "255,191,128,64,0", "0,64,128,191,256",
                            "0,64,,191,255", "0,64,128,191,255,"}) {
        EXPECT_FALSE(parse_greys(bad)) << bad;
    }

    const auto colour = parse_fixed_colour("#FF8000=3");
    // ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->rgb, 0xFF8000u);
    EXPECT_EQ(colour->level, 3);
    for (const char* bad : {"#ff8000", "#ff8000=5", "ff8000=1", "#ff80=1", "#ff80001=1", "#gg8000=1", "#ff8000=1=2", "#ff8000="}) {
        EXPECT_FALSE(parse_fixed_colour(bad)) << bad;
    }
}

TEST(QvkprepDepfile, MakeRuleEscapesWhatMakeReads)
{
    constexpr MakeRole in = MakeRole::prerequisite;
    EXPECT_EQ(make_rule({"a.QVK", "a.h"}, {"a.png"}).text, "a.QVK a.h: a.png\n");
    EXPECT_EQ(make_escaped("my pic.png", in), "my\\ pic.png");
    EXPECT_EQ(make_escaped("a#b$c", in), "a\\#b$$c");
    // A backslash before a space is doubled and the space then gets its own, three in all; one
    // before another character stays single.
    EXPECT_EQ(make_escaped("dir\\ x", in), "dir\\\\\\ x");
    EXPECT_EQ(make_escaped("plain\\name", in), "plain\\name");
}

TEST(QvkprepReport, OneLineWithSizesDitherSharesAndPackedSize)
{
    qvk::convert::Conversion c;
    c.in_width = 640;
    c.in_height = 480;
    // Of 8 pixels, levels 0 to 4 have 2, 1, 3, 0 and 2. 12.5% and 37.5% round up to 13% and 38%,
    // so the printed shares add up to 101%.
    c.image = {4, 2, {0, 0, 1, 2, 2, 2, 4, 4}};
    c.picture_height = 2;
    c.kind_used = qvk::prep::Kind::photo;
    c.dither_used = qvk::prep::Dither::ordered;
    c.packed.resize(21);
    EXPECT_EQ(report_line("a.png", c, false), "a.png: 640 x 480 -> 4 x 2, photo, ordered, levels 25% 13% 38% 0% 25%, 21 bytes packed");
    // With the flag set, "classic" stands in place of both the kind and the dither.
    EXPECT_EQ(report_line("a.png", c, true), "a.png: 640 x 480 -> 4 x 2, classic, levels 25% 13% 38% 0% 25%, 21 bytes packed");
    c.kind_used = qvk::prep::Kind::art;
    c.dither_used = qvk::prep::Dither::blue_noise;
    EXPECT_EQ(report_line("a.png", c, false), "a.png: 640 x 480 -> 4 x 2, art, blue-noise, levels 25% 13% 38% 0% 25%, 21 bytes packed");
    // A picture of 1 row, padded: its own size, then the padding's.
    c.picture_height = 1;
    // The shares still count all 8 pixels, the padding row included.
    EXPECT_EQ(report_line("a.png", c, false),
              "a.png: 640 x 480 -> 4 x 1, padded to 2, art, blue-noise, levels 25% 13% 38% 0% 25%, 21 bytes packed");
}

}  // namespace

#endif  // QVKPREP_PATH
