// Arbitrary bytes as the bitmap of a whole conversion. Whatever the file
// holds, a header that the check accepts must give a band image of the
// length its picture needs, and the packed image must unpack to exactly it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bitmap/band_image.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/convert.h"
#include "common/run_state.h"
#include "fuzz_check.h"
#include "pack/packed_reader.h"

namespace {

namespace fs = std::filesystem;
using qvk::fuzz::check;

// The files of the conversion live in a folder of this process's own, made
// once: a fuzzer runs millions of inputs and several may run side by side.
class FuzzFiles {
public:
    FuzzFiles()
    {
        std::string pattern = (fs::temp_directory_path() / "qvkfuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "a private temporary folder can be made");
        folder_ = pattern;
        in = (folder_ / "IN.BMP").string();
        out = (folder_ / "OUT.QVK").string();
        work = (folder_ / "OUT.QVR").string();
        console = std::fopen("/dev/null", "w");
        check(console != nullptr, "/dev/null opens for the console");
    }
    FuzzFiles(const FuzzFiles&) = delete;
    FuzzFiles& operator=(const FuzzFiles&) = delete;
    ~FuzzFiles()
    {
        std::fclose(console);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string in;
    std::string out;
    std::string work;
    std::FILE* console = nullptr;

private:
    fs::path folder_;
};

FuzzFiles& files()
{
    static FuzzFiles instance;
    return instance;
}

std::vector<std::uint8_t> whole_file(const std::string& name)
{
    qvk::ByteStream stream;
    check(stream.open(name.c_str(), "rb"), "a file the conversion wrote can be read back");
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[4096];
    for (std::size_t got; (got = stream.read_block(block, sizeof block)) != 0;) {
        bytes.insert(bytes.end(), block, block + got);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzFiles& f = files();
    {
        qvk::ByteStream bitmap;
        check(bitmap.open(f.in.c_str(), "wb"), "the bitmap file can be created");
        bitmap.write_block(data, size);
        check(bitmap.close(), "the bitmap file is written");
    }

    qvk::RunState state;
    state.in_name = f.in;
    state.out_name = f.out;
    state.work_name = f.work;
    state.console_out = f.console;
    check(state.in.open(f.in.c_str(), "rb"), "the bitmap opens");
    check(state.out.open(f.out.c_str(), "wb"), "the out-file can be created");
    if (qvk::check_bitmap_header(state) != qvk::HeaderStatus::accepted) return 0;

    check(qvk::convert_bitmap(state) == qvk::ConversionStatus::success, "an accepted bitmap converts");
    check(state.out.close(), "the out-file closes");
    state.in.close();
    state.work.close();

    const qvk::BitmapFields fields = qvk::bitmap_fields(state);
    const std::int64_t width = fields.width;
    const std::int64_t height = fields.height < 0 ? -std::int64_t{fields.height} : fields.height;
    const std::vector<std::uint8_t> band = whole_file(f.work);
    check(band.size() == static_cast<std::size_t>(qvk::band_image_length(width, height)),
          "the band image has the length of its picture");
    check(band[0] == static_cast<std::uint8_t>(height / qvk::band_rows), "the band count is |height| / 4");
    check(band[1] == static_cast<std::uint8_t>(2 * width), "the band length is 2 x width");

    std::vector<std::uint8_t> unpacked;
    check(qvk::unpack_packed_image(whole_file(f.out), unpacked) == qvk::UnpackStatus::ok, "the packed image is valid");
    check(unpacked == band, "the packed image unpacks to the band image");
    return 0;
}
