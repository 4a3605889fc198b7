// SPDX-License-Identifier: MIT
// Arbitrary bytes as the bitmap of a whole run of the converter. Whatever the
// file holds, a header that the check accepts must give a band image of the
// length its picture needs, the same as the core gives for the bytes in
// memory, and the packed image must unpack to exactly it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "driver/run.h"
#include "fuzz_check.h"
#include "qvk/qvk.hpp"

namespace {

namespace fs = std::filesystem;
using qvk::fuzz::check;

// The files of the conversion live in a folder of this process's own, made
// once: a fuzzer runs millions of inputs and several may run side by side.
// The converter names the work file after the out-file's name up to its
// first dot, and the temporary folder's path may hold one (TMPDIR=/tmp/a.b),
// so the names reach the folder through a handle of it, a path with no dot
// before the file's own name. The working folder stays as it is: libFuzzer
// writes its corpus and its artifacts by paths relative to it, a crash in
// the converter included.
class FuzzFiles {
public:
    FuzzFiles()
    {
        std::string pattern = (fs::temp_directory_path() / "qvkfuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "a private temporary folder can be made");
        folder_ = pattern;
        folder_handle_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        check(folder_handle_ >= 0, "the temporary folder opens");
        const std::string through_handle = "/proc/self/fd/" + std::to_string(folder_handle_) + "/";
        in = through_handle + "IN.BMP";
        out = through_handle + "OUT.QVK";
        work = through_handle + "OUT.QVR";
        console = ::open("/dev/null", O_RDWR);
        check(console >= 0, "/dev/null opens for the console");
    }
    FuzzFiles(const FuzzFiles&) = delete;
    FuzzFiles& operator=(const FuzzFiles&) = delete;
    ~FuzzFiles()
    {
        ::close(console);
        ::close(folder_handle_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string in;
    std::string out;
    std::string work;
    int console = -1;

private:
    fs::path folder_;
    int folder_handle_ = -1;
};

FuzzFiles& files()
{
    static FuzzFiles instance;
    return instance;
}

std::vector<std::uint8_t> whole_file(const std::string& name)
{
    std::vector<std::uint8_t> bytes;
    const int file = ::open(name.c_str(), O_RDONLY);
    check(file >= 0, "a file the conversion wrote can be read back");
    std::uint8_t block[4096];
    for (ssize_t got; (got = ::read(file, block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + got);
    ::close(file);
    return bytes;
}

void write_whole_file(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(file >= 0, "the bitmap file can be created");
    check(size == 0 || ::write(file, data, size) == static_cast<ssize_t>(size), "the bitmap file is written");
    ::close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzFiles& f = files();
    write_whole_file(f.in, data, size);
    ::unlink(f.out.c_str());
    ::unlink(f.work.c_str());

    const std::string_view args[] = {f.in, f.out, "/s"};
    int exit_code = -1;
    {
        qvk::driver::RunState state{.console = qvk::driver::Console({f.console}, {f.console})};
        exit_code = qvk::driver::run_converter(state, args);
    }
    const qvk::BitmapConversion expected = qvk::bitmap_file_band_image({data, size});
    if (expected.status != qvk::Status::ok) {
        check(exit_code == static_cast<int>(qvk::driver::ConverterExit::failed), "a refused header ends the run with exit code 1");
        check(whole_file(f.out).empty(), "a refused header leaves an empty out-file");
        return 0;
    }
    check(exit_code == static_cast<int>(qvk::driver::ConverterExit::success), "an accepted bitmap converts");

    const qvk::BitmapHeader& h = expected.header;
    const std::vector<std::uint8_t> band = whole_file(f.work);
    check(band.size() == qvk::band_image_size(static_cast<std::size_t>(h.width), static_cast<std::size_t>(h.height)),
          "the band image has the length of its picture");
    check(band[0] == static_cast<std::uint8_t>(h.height / qvk::band_rows), "the band count is |height| / 4");
    check(band[1] == static_cast<std::uint8_t>(2 * h.width), "the band length is 2 x width");
    check(std::equal(band.begin(), band.end(), expected.image.view().begin(), expected.image.view().end()),
          "the file's band image is the one the core makes of the bytes in memory");

    std::vector<std::uint8_t> unpacked;
    check(qvk::unpack(whole_file(f.out), unpacked) == qvk::Status::ok, "the packed image is valid");
    check(unpacked == band, "the packed image unpacks to the band image");
    return 0;
}
