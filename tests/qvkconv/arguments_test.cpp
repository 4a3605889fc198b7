// SPDX-License-Identifier: MIT
// Argument handling and name derivation. Forms that name /s or /S as the
// out-file are absolute paths in the root folder: they are tested here only,
// never by running the program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/arguments.h"

namespace {

using qvk::driver::Request;

struct DeriveCase {
    std::string_view source;
    std::string_view extension;
    std::string_view expected;
};

TEST(ArgDeriveName, CopiesWhatStandsBeforeTheFirstDot)
{
    const DeriveCase cases[] = {
        {"PIC.BMP", ".QVK", "PIC.QVK"},
        {"PIC", ".QVK", "PIC.QVK"},
        {"A.B.C", ".QVK", "A.QVK"},
        {"DIR.X\\PIC.BMP", ".QVK", "DIR.QVK"},
        {"dir.d/PIC.BMP", ".QVK", "dir.QVK"},
        {".\\PIC.BMP", ".QVK", ".\\PIC.BMP.QVK"},
        {"./PIC.BMP", ".QVK", "./PIC.BMP.QVK"},
        {"", ".QVK", ".QVK"},
        {"/s", ".QVK", "/s.QVK"},
        {"PIC.", ".QVK", "PIC.QVK"},
        // work names, from the out-file name
        {"PIC.QVK", ".QVR", "PIC.QVR"},
        {"OUT", ".QVR", "OUT.QVR"},
        {"OUT.DAT", ".QVR", "OUT.QVR"},
        {".\\PIC.BMP.QVK", ".QVR", ".\\PIC.BMP.QVK.QVR"},
        {".QVK", ".QVR", ".QVK.QVR"},
        {"X.QVR", ".QVR", "X.QVR"},
    };
    for (const DeriveCase& c : cases) {
        EXPECT_EQ(qvk::driver::derive_name(c.source, c.extension), c.expected) << "source '" << c.source << "'";
    }
}

TEST(ArgDeriveName, HasNoLengthLimit)
{
    const std::string base(300, 'n');
    EXPECT_EQ(qvk::driver::derive_name(base, ".QVK"), base + ".QVK");
    EXPECT_EQ(qvk::driver::derive_name(base + ".BMP", ".QVK"), base + ".QVK");
    // 128 and more characters before the dot: once a signed 8-bit count
    const std::string base_200(200, 'b');
    EXPECT_EQ(qvk::driver::derive_name(base_200 + ".BMP", ".QVK"), base_200 + ".QVK");
    EXPECT_EQ(qvk::driver::derive_name("." + base, ".QVK"), "." + base + ".QVK");
}

struct ParseCase {
    std::vector<std::string_view> args;
    Request request;
    std::string_view in_name;
    std::string_view out_name;
    std::string_view work_name;
    bool keep_work;
};

void expect_parse(const ParseCase& c)
{
    std::string shown;
    for (std::string_view a : c.args) {
        shown += '\'';
        shown += a;
        shown += "' ";
    }
    const qvk::driver::Arguments got = qvk::driver::parse_arguments(c.args);
    EXPECT_EQ(got.request, c.request) << shown;
    EXPECT_EQ(got.in_name, c.in_name) << shown;
    EXPECT_EQ(got.out_name, c.out_name) << shown;
    EXPECT_EQ(got.work_name, c.work_name) << shown;
    EXPECT_EQ(got.keep_work, c.keep_work) << shown;
}

TEST(ArgParse, EveryFormOfTheCommandLine)
{
    constexpr Request convert = Request::convert;
    const ParseCase cases[] = {
        // none
        {{}, Request::usage_error, "", "", "", false},
        // one: out-file derived; the switch only if it is the argument itself
        {{"PIC.BMP"}, convert, "PIC.BMP", "PIC.QVK", "PIC.QVR", false},
        {{"PIC"}, convert, "PIC", "PIC.QVK", "PIC.QVR", false},
        {{""}, convert, "", ".QVK", ".QVK.QVR", false},
        {{"/s"}, convert, "/s", "/s.QVK", "/s.QVR", true},
        {{"/S"}, convert, "/S", "/S.QVK", "/S.QVR", false},
        {{"X.QVR"}, convert, "X.QVR", "X.QVK", "X.QVR", false},
        // two, the second not "/s": it is the out-file
        {{"PIC.BMP", "OUT.DAT"}, convert, "PIC.BMP", "OUT.DAT", "OUT.QVR", false},
        {{"PIC.BMP", "/S"}, convert, "PIC.BMP", "/S", "/S.QVR", false},
        {{"PIC.BMP", "-s"}, convert, "PIC.BMP", "-s", "-s.QVR", false},
        {{"PIC.BMP", "/s "}, convert, "PIC.BMP", "/s ", "/s .QVR", false},
        {{"PIC.BMP", "/sx"}, convert, "PIC.BMP", "/sx", "/sx.QVR", false},
        {{"PIC.BMP", "-h"}, convert, "PIC.BMP", "-h", "-h.QVR", false},
        // two, the second "/s": out-file derived, switch on
        {{"PIC.BMP", "/s"}, convert, "PIC.BMP", "PIC.QVK", "PIC.QVR", true},
        {{"/s", "/s"}, convert, "/s", "/s.QVK", "/s.QVR", true},
        // three: the second is the out-file, also when it is "/s"
        {{"PIC.BMP", "OUT", "/s"}, convert, "PIC.BMP", "OUT", "OUT.QVR", true},
        {{"PIC.BMP", "/s", "X"}, convert, "PIC.BMP", "/s", "/s.QVR", false},
        {{"PIC.BMP", "/s", "/s"}, convert, "PIC.BMP", "/s", "/s.QVR", true},
        {{"PIC.BMP", "OUT.DAT", "X"}, convert, "PIC.BMP", "OUT.DAT", "OUT.QVR", false},
        {{"PIC.BMP", "OUT.DAT", "/S"}, convert, "PIC.BMP", "OUT.DAT", "OUT.QVR", false},
        // four or more: out-file derived, the switch from the last
        {{"PIC.BMP", "OUT", "X", "/s"}, convert, "PIC.BMP", "PIC.QVK", "PIC.QVR", true},
        {{"PIC.BMP", "OUT", "X", "Y"}, convert, "PIC.BMP", "PIC.QVK", "PIC.QVR", false},
        {{"PIC.BMP", "/s", "X", "Y"}, convert, "PIC.BMP", "PIC.QVK", "PIC.QVR", false},
        {{"PIC.BMP", "OUT", "X", "Y", "/s"}, convert, "PIC.BMP", "PIC.QVK", "PIC.QVR", true},
        {{"PIC.BMP", "OUT", "X", "Y", "/S"}, convert, "PIC.BMP", "PIC.QVK", "PIC.QVR", false},
        // requests for help: decided on the first argument alone
        {{"-h"}, Request::help, "", "", "", false},
        {{"--help"}, Request::help, "", "", "", false},
        {{"?"}, Request::help, "", "", "", false},
        {{"?PIC.BMP"}, Request::help, "", "", "", false},
        {{"/?"}, Request::help, "", "", "", false},
        {{"x?y"}, Request::help, "", "", "", false},
        {{"-h", "PIC.BMP"}, Request::help, "", "", "", false},
        {{"--help", "PIC.BMP", "/s"}, Request::help, "", "", "", false},
        // near misses are file names
        {{"-H"}, convert, "-H", "-H.QVK", "-H.QVR", false},
        {{"--HELP"}, convert, "--HELP", "--HELP.QVK", "--HELP.QVR", false},
        {{"-help"}, convert, "-help", "-help.QVK", "-help.QVR", false},
        {{"ab?"}, convert, "ab?", "ab?.QVK", "ab?.QVR", false},
    };
    for (const ParseCase& c : cases) expect_parse(c);
}

TEST(ArgParse, NamesOfAnyLength)
{
    const std::string base(300, 'p');
    const std::string in = base + ".BMP";
    const std::string out(300, 'o');
    const std::vector<std::string_view> one{in};
    const std::vector<std::string_view> two{in, out};
    expect_parse({one, Request::convert, in, base + ".QVK", base + ".QVR", false});
    expect_parse({two, Request::convert, in, out, out + ".QVR", false});
}

}  // namespace
