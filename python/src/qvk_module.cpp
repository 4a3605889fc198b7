// SPDX-License-Identifier: MIT
// qvk._qvk: the Python module's native half, over libqvk's public C++
// interface (qvk/qvk.hpp, qvk/prep.hpp), qvkprep's table of picture options
// (tooling/option_words.h), qvkprep's conversion of pixels (convert/conversion.h)
// and, where built, of picture files (convert/picture_file.h, read through
// src/os), and qvkprep's writes of its outputs (src/os). It takes bytes and
// plain Python values, gives bytes back, and holds no state. Every conversion runs with
// the interpreter's lock released, so that a thread pool converts pictures
// side by side. The Pillow plugin and the Result type live in qvk/__init__.py.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "qvk/prep.hpp"
#include "qvk/qvk.hpp"
#include "tooling/option_words.h"
#ifdef QVK_PYTHON_PNG
#include "tooling/png_writer.h"
#endif
#include "os/os.h"
#ifdef QVK_PYTHON_DECODE
#include "convert/picture_file.h"
#endif

namespace py = pybind11;
namespace prep = qvk::prep;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A damaged file or bitmap: qvk.QvkError, a ValueError as Pillow's own
// decoders raise.
struct QvkFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A contiguous read-only view of any bytes-like object, held while in use.
class ByteView {
public:
    explicit ByteView(const py::handle& object)
    {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ByteView(const ByteView&) = delete;
    ByteView& operator=(const ByteView&) = delete;
    ~ByteView() { PyBuffer_Release(&view_); }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const
    {
        return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

private:
    Py_buffer view_{};
};

py::bytes to_bytes(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A file name as the system takes it: the bytes that os.fsencode gives (so a
// name that is no UTF-8 comes through), refused with open()'s ValueError
// where it holds a NUL, which would end it early at another file's name.
std::string file_name(const py::bytes& given)
{
    std::string name = given;
    if (name.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return name;
}

// A file name as Python shows it: os.fsdecode's str.
py::str decoded_name(const std::string& name)
{
    PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// open()'s OSError for a file name: errno's subclass, the name as Python shows it.
[[noreturn]] void raise_os_error(int error, const std::string& name)
{
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, decoded_name(name).ptr());
    throw py::error_already_set();
}

// ------------------------------------------------------------------ options
//
// qvkprep's picture options as keyword arguments, from their one table
// (tooling/option_words.h): each name with '_' for '-', each value turned
// into the text qvkprep would be given and read by the table, so that a
// value qvkprep refuses is refused here for the same reason.

using prep::Options;
using qvk::tooling::PictureOption;
using qvk::tooling::PictureSettings;
using qvk::tooling::ValueType;

constexpr int max_sample = 255;
constexpr std::uint32_t max_rgb = 0xFFFFFF;
constexpr int rgb_digits = 6;

// An option's name as a keyword: dither_strength.
std::string keyword(std::string_view name)
{
    std::string spelt(name);
    std::replace(spelt.begin(), spelt.end(), '-', '_');
    return spelt;
}

// An option in a message, as a keyword is given: "size=", "background=3".
std::string python_spelling(std::string_view name, std::string_view value)
{
    return keyword(name) + "=" + std::string(value);
}

[[noreturn]] void bad_value(std::string_view option, const std::string& what)
{
    throw py::value_error("option " + keyword(option) + ": " + what);
}

[[noreturn]] void bad_type(std::string_view option, const std::string& what)
{
    throw py::type_error("option " + keyword(option) + ": " + what);
}

std::string shown(const py::handle& value)
{
    return py::repr(value).cast<std::string>();
}

bool is_number(const py::handle& value)
{
    return (py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)) && !py::isinstance<py::bool_>(value);
}

// A number as qvkprep would be given it: an int's decimal digits, a float's
// shortest form that reads back as it (repr).
std::string number_text(const py::handle& value)
{
    return py::isinstance<py::float_>(value) ? shown(value) : py::str(value).cast<std::string>();
}

// A colour of map's dict as qvkprep's #rrggbb: 0xRRGGBB, "#rrggbb" or (r, g, b).
std::string colour_text(const py::handle& key)
{
    constexpr int channels = 3;
    if (py::isinstance<py::str>(key)) return key.cast<std::string>();
    const auto hex = [](std::uint32_t rgb) {
        std::string digits(rgb_digits, '0');
        for (int i = rgb_digits - 1; i >= 0; --i, rgb >>= 4) digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[rgb & 0xF];
        return "#" + digits;
    };
    if (is_number(key) && py::isinstance<py::int_>(key)) {
        int overflow = 0;  // beyond long long: out of range as any other
        const long long rgb = PyLong_AsLongLongAndOverflow(key.ptr(), &overflow);
        if (overflow != 0 || rgb < 0 || rgb > static_cast<long long>(max_rgb)) {
            bad_value("map", shown(key) + " is no colour from 0 to 0xffffff");
        }
        return hex(static_cast<std::uint32_t>(rgb));
    }
    if (py::isinstance<py::tuple>(key) && py::len(key) == channels) {
        std::uint32_t rgb = 0;
        for (const py::handle part : py::reinterpret_borrow<py::tuple>(key)) {
            const bool whole = is_number(part) && py::isinstance<py::int_>(part);
            const int sample = whole ? part.cast<int>() : -1;
            if (sample < 0 || sample > max_sample) bad_value("map", shown(key) + " is no colour (r, g, b) from 0 to 255");
            rgb = rgb << 8 | static_cast<std::uint32_t>(sample);
        }
        return hex(rgb);
    }
    bad_type("map", shown(key) + " is no colour: give \"#rrggbb\", 0xRRGGBB or (r, g, b)");
}

// map's dict as qvkprep's "#rrggbb=LEVEL,..." text.
std::string map_text(const py::dict& map)
{
    std::string text;
    for (const auto& [key, level] : map) {
        if (!(is_number(level) && py::isinstance<py::int_>(level))) bad_type("map", shown(level) + " is no level");
        text += (text.empty() ? "" : ",") + colour_text(key) + "=" + number_text(level);
    }
    return text;
}

// A Python value as the text of option, as qvkprep's command line takes it:
// text as it is, a number in decimal, a tuple's numbers joined as the option
// joins them (size=(64, 64) is "64x64", frames=(2, 5) is "2-5").
std::string option_text(const PictureOption& option, const py::handle& value)
{
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (is_number(value)) return number_text(value);
    if (option.name == "map" && py::isinstance<py::dict>(value)) return map_text(py::reinterpret_borrow<py::dict>(value));
    const bool sequence = (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value));
    if (option.joins != 0 && sequence) {
        std::string text;
        for (const py::handle part : py::reinterpret_borrow<py::sequence>(value)) {
            if (!is_number(part)) bad_type(option.name, shown(value) + " holds " + shown(part) + ", which is no number");
            text += (text.empty() ? "" : std::string(1, option.joins)) + number_text(part);
        }
        return text;
    }
    if (option.name == "map") {
        bad_type(option.name, shown(value) + " is neither a dict of colours to levels nor a #rrggbb=LEVEL,... text");
    }
    bad_type(option.name, shown(value) + " is neither text nor a number" + (option.joins != 0 ? " nor a tuple of numbers" : ""));
}

PictureSettings settings_of(const py::dict& given)
{
    qvk::tooling::OptionReader reader(python_spelling);
    for (const auto& [key, value] : given) {
        const std::string name = py::str(key);
        const PictureOption* option = name.find('-') == std::string::npos ? qvk::tooling::picture_option(name) : nullptr;
        if (option == nullptr) {
            std::string known;
            for (const PictureOption& each : qvk::tooling::picture_options()) known += (known.empty() ? "" : ", ") + keyword(each.name);
            throw py::type_error("unknown option '" + name + "' (known: " + known + ")");
        }
        std::string text;  // a flag's: empty
        if (option->type == ValueType::flag) {
            if (!py::isinstance<py::bool_>(value)) bad_type(option->name, shown(value) + " is not True or False");
            if (!value.cast<bool>()) continue;
        } else {
            text = option_text(*option, value);
        }
        if (const std::string wrong = reader.read(*option, text); !wrong.empty()) bad_value(option->name, wrong);
    }
    if (const std::string wrong = reader.finish(); !wrong.empty()) throw py::value_error(wrong);
    return reader.settings();
}

qvk::convert::TileSize tile_of(const PictureSettings& settings) { return {settings.tile.width, settings.tile.height}; }
qvk::convert::FrameRange frames_of(const PictureSettings& settings) { return {settings.frames.first, settings.frames.last}; }

// frames= picks frames of a picture file; pixels given are one picture.
void refuse_frames(const py::dict& given, const char* where)
{
    if (given.contains("frames")) bad_value("frames", std::string("picks the frames of a picture file (prepare_file), not of ") + where);
}

std::vector<std::string> option_names()
{
    std::vector<std::string> names;
    for (const PictureOption& option : qvk::tooling::picture_options()) names.push_back(keyword(option.name));
    return names;
}

// ------------------------------------------------------------------ pixels

// 16-bit samples to 8 bits as libpng's png_set_scale_16 does for qvkprep's
// PNG decoder (the exact rounding of v * 255 / 65535), so that a 16-bit
// picture gives what qvkprep gives for it saved as a 16-bit PNG.
constexpr std::uint8_t scale_16(std::uint32_t value)
{
    const auto high = static_cast<std::int32_t>(value >> 8);
    const auto low = static_cast<std::int32_t>(value & 0xFF);
    return static_cast<std::uint8_t>(high + (((low - high + 128) * 65535) >> 24));
}
static_assert(scale_16(0) == 0 && scale_16(65535) == 255 && scale_16(128) == 0 && scale_16(129) == 1);

constexpr std::int32_t max_sample_16 = 65535;

// Grey samples of a Pillow "I" picture (native 32-bit integers), clipped
// to 16 bits as Pillow's PNG writer clips them, to RGBA; transparent, when
// 0 or more, is the sample that is fully transparent (a PNG's tRNS).
py::bytes grey16_rgba(const py::handle& samples, long long transparent)
{
    const ByteView view(samples);
    const std::span<const std::uint8_t> bytes = view.bytes();
    const std::size_t count = bytes.size() / sizeof(std::int32_t);
    Bytes rgba(count * 4);
    {
        const py::gil_scoped_release release;
        for (std::size_t i = 0; i < count; ++i) {
            std::int32_t sample = 0;
            std::memcpy(&sample, bytes.data() + i * sizeof sample, sizeof sample);
            sample = std::clamp(sample, 0, max_sample_16);
            const std::uint8_t grey = scale_16(static_cast<std::uint32_t>(sample));
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = grey;
            rgba[i * 4 + 3] = sample == transparent ? 0 : 255;
        }
    }
    return to_bytes(rgba);
}

// ------------------------------------------------------------------ pipeline

using qvk::convert::Conversion;

// A conversion, or its refusal in the module's words: qvk.QvkError for what
// the picture or its file holds (qvkprep's --map is map here), ValueError for
// options the pipeline refuses.
Conversion accepted(Conversion conversion)
{
    if (conversion.ok) return conversion;
    if (conversion.pipeline_status == prep::Status::unmapped_colour) {
        throw QvkFault(qvk::convert::unmapped_reason(conversion.unmapped, "map"));
    }
    if (conversion.pipeline_status != prep::Status::ok) throw py::value_error(conversion.reason);
    throw QvkFault(conversion.reason);
}

py::dict frame_facts(const prep::LevelImage& image, std::span<const std::uint8_t> band, std::span<const std::uint8_t> packed)
{
    py::dict facts;
    facts["width"] = image.width;
    facts["height"] = image.height;
    facts["levels"] = to_bytes(image.levels);
    facts["band"] = to_bytes(band);
    facts["packed"] = to_bytes(packed);
    facts["level_counts"] = py::tuple(py::cast(qvk::convert::level_counts(image)));
    return facts;
}

// The first frame's facts, the report's and, for tiles or frames, every
// frame's; what qvkprep warns of (tiles leaving pixels over) as a UserWarning.
py::dict facts_of(const Conversion& conversion, const Options& options)
{
    if (!conversion.warning.empty() && PyErr_WarnEx(PyExc_UserWarning, conversion.warning.c_str(), 1) != 0) {
        throw py::error_already_set();
    }
    py::dict facts = frame_facts(conversion.image, conversion.band_image, conversion.packed);
    facts["dither"] = options.classic ? "classic" : qvk::tooling::word_of(conversion.dither_used);
    facts["kind"] = options.classic ? "classic" : qvk::tooling::word_of(conversion.kind_used);
    py::list mapping;
    for (const prep::FixedColour& colour : conversion.mapping) {
        mapping.append(py::make_tuple(qvk::convert::colour_text(colour.rgb), colour.level));
    }
    facts["mapping"] = mapping;
    facts["print_map"] = qvk::tooling::printed_map(conversion.mapping, conversion.dither_used != prep::Dither::none, options.classic,
                                              conversion.shows_background ? std::optional<int>(options.background) : std::nullopt);
    facts["greys"] = py::tuple(py::cast(options.greys));
    facts["input_size"] = py::make_tuple(conversion.in_width, conversion.in_height);
    facts["picture_height"] = conversion.picture_height;
    py::list frames;
    for (const qvk::convert::Frame& frame : conversion.frames) frames.append(frame_facts(frame.image, frame.band_image, frame.packed));
    facts["frames"] = frames;
    return facts;
}

prep::RgbaImage rgba_image(int width, int height, const py::handle& rgba)
{
    const ByteView view(rgba);
    const std::span<const std::uint8_t> pixels = view.bytes();
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw py::value_error("the picture is empty, or its pixels are not width x height x 4 bytes");
    }
    return {width, height, {pixels.begin(), pixels.end()}};
}

// The pipeline, the band image and the packed image of width x height RGBA
// pixels, as qvkprep makes them for a picture that decodes to those pixels.
py::dict prepare(int width, int height, const py::handle& rgba, const py::dict& given)
{
    refuse_frames(given, "pixels");
    const PictureSettings settings = settings_of(given);
    const prep::RgbaImage input = rgba_image(width, height, rgba);
    Conversion conversion;
    {
        const py::gil_scoped_release release;
        conversion = accepted(qvk::convert::convert_picture(input, settings.options, tile_of(settings)));
    }
    return facts_of(conversion, settings.options);
}

// Frames, each (width, height, rgba), with one decision, as qvkprep --tile
// converts the tiles of a sheet.
py::dict prepare_frames(const py::list& pictures, const py::dict& given)
{
    refuse_frames(given, "frames given as pictures");
    const PictureSettings settings = settings_of(given);
    if (settings.tile.width > 0) bad_value("tile", "cannot be combined with frames");
    if (settings.options.classic) bad_value("classic", "cannot be combined with frames");
    std::vector<prep::RgbaImage> inputs;
    for (const py::handle picture : pictures) {
        std::tuple<int, int, py::object> frame;
        try {
            frame = picture.cast<std::tuple<int, int, py::object>>();
        } catch (const py::cast_error&) {
            throw py::type_error("a frame is (width, height, rgba), not " + shown(picture));
        }
        const auto& [width, height, rgba] = frame;
        inputs.push_back(rgba_image(width, height, rgba));
    }
    if (inputs.empty()) throw py::value_error("no frames");
    Conversion conversion;
    {
        const py::gil_scoped_release release;
        conversion = accepted(qvk::convert::convert_frames(inputs, settings.options));
    }
    return facts_of(conversion, settings.options);
}

// ------------------------------------------------------------------ decoding

#ifdef QVK_PYTHON_DECODE
// A picture file's bytes, converted as qvkprep converts its standard input,
// all of it without the interpreter's lock.
py::dict prepare_data(const py::handle& data, const py::dict& given)
{
    const PictureSettings settings = settings_of(given);
    const ByteView view(data);
    Conversion conversion;
    {
        const py::gil_scoped_release release;
        conversion = accepted(qvk::convert::convert_file(view.bytes(), settings.options, tile_of(settings), frames_of(settings)));
    }
    return facts_of(conversion, settings.options);
}

// A picture file, read and converted as qvkprep reads and converts a file
// it is given by name, without the interpreter's lock.
py::dict prepare_path(const py::bytes& given_path, const py::dict& given)
{
    const std::string path = file_name(given_path);
    const PictureSettings settings = settings_of(given);
    Conversion conversion;
    int open_error = 0;
    {
        const py::gil_scoped_release release;
        qvk::os::InputFile input(path);
        if (!input.opened()) {
            open_error = input.open_error();
        } else {
            try {
                conversion = qvk::convert::convert_stream(std::ref(input), input.regular_file_size(), settings.options,
                                                          tile_of(settings), frames_of(settings));
            } catch (const qvk::os::InputFile::ReadError& error) {
                throw QvkFault(error.message);
            }
            conversion = accepted(std::move(conversion));
        }
    }
    if (open_error != 0) raise_os_error(open_error, path);
    return facts_of(conversion, settings.options);
}
#else
[[noreturn]] void no_decoders()
{
    throw py::import_error("qvk.prepare_file needs the decoders, and qvk was built without " QVK_PYTHON_NO_DECODE
                           " (pkg-config did not find them; on Debian: ./deps.sh, then pip install again); "
                           "qvk.prepare(Image.open(...)) reads the same pictures");
}
py::dict prepare_data(const py::handle&, const py::dict&) { no_decoders(); }
py::dict prepare_path(const py::bytes&, const py::dict&) { no_decoders(); }
#endif

// ------------------------------------------------------------------ files

// The band image of a packed file, as qvkview --unpack reads one: a sound
// packing gives its band image, whatever the band image holds.
Bytes unpacked(std::span<const std::uint8_t> file)
{
    qvk::ImageFile image = qvk::read_image_file(file, qvk::ImageFileKinds::packed_only);
    if (image.status != qvk::Status::ok && !image.band_image_refused) throw QvkFault(qvk::image_file_reason(image));
    return std::move(image.band_image);
}

py::bytes unpack(const py::handle& data)
{
    const ByteView view(data);
    Bytes band;
    {
        const py::gil_scoped_release release;
        band = unpacked(view.bytes());
    }
    return to_bytes(band);
}

py::bytes pack(const py::handle& band)
{
    const ByteView view(band);
    Bytes packed;
    {
        const py::gil_scoped_release release;
        packed = qvk::pack(view.bytes());
    }
    return to_bytes(packed);
}

// A .QVK or .QVR file's picture as qvkview checks and shows it: a file that
// begins with the magic is a packed image, any other a band image. Gives
// (width, height, levels), height being 4 rows a band held.
py::tuple read_picture(const py::handle& data)
{
    const ByteView view(data);
    const std::span<const std::uint8_t> file = view.bytes();
    qvk::ImageFile image;
    {
        const py::gil_scoped_release release;
        image = qvk::read_image_file(file);
    }
    if (image.status != qvk::Status::ok) throw QvkFault(qvk::image_file_reason(image));
    const qvk::GreyPicture& picture = image.picture;
    // Its image is qvkview's preview, so its refusals are the preview's.
    const std::string empty = qvk::empty_picture_reason(picture, "preview");
    if (!empty.empty()) throw QvkFault(empty);
    return py::make_tuple(picture.width, picture.height, to_bytes(picture.levels));
}

// qvkconv's conversion of a whole bitmap file in memory: its .QVK bytes.
py::bytes convert_bitmap(const py::handle& bitmap)
{
    const ByteView view(bitmap);
    Bytes packed(qvk::packed_bound(qvk::max_band_image_size));
    {
        const py::gil_scoped_release release;
        std::size_t written = 0;
        const qvk::Status status = qvk::convert_bitmap(view.bytes(), packed, written);
        if (status != qvk::Status::ok) throw QvkFault(qvk::status_text(status));
        packed.resize(written);
    }
    return to_bytes(packed);
}

// Files, each (name, bytes), each written as qvkprep writes its outputs: to
// a temporary file beside it, renamed over the name once whole, so that a
// reader sees the old file or the new one and a refusal leaves the old one.
// Every name is checked before the first is written. OSError names the file
// with qvkprep's reason.
void write_files(const py::list& files)
{
    std::vector<std::pair<std::string, py::bytes>> checked;
    for (const py::handle file : files) {
        const auto [name, bytes] = file.cast<std::pair<py::bytes, py::bytes>>();
        checked.emplace_back(file_name(name), bytes);
    }
    for (const auto& [name, bytes] : checked) {
        const ByteView view(bytes);
        qvk::Result<> written;
        {
            const py::gil_scoped_release release;
            written = qvk::os::write_file_atomically(name, view.bytes());
        }
        if (!written) {
            const py::str message = py::str("{}: {}").format(decoded_name(name), written.message());
            PyErr_SetObject(PyExc_OSError, message.ptr());
            throw py::error_already_set();
        }
    }
}

// ------------------------------------------------------------------ outputs

prep::LevelImage level_image(int width, int height, const py::handle& levels)
{
    const ByteView view(levels);
    const std::span<const std::uint8_t> bytes = view.bytes();
    if (width <= 0 || height <= 0 || bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
        std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t level) { return level >= prep::level_count; })) {
        throw py::value_error("levels are not width x height bytes from 0 to 4");
    }
    return {width, height, {bytes.begin(), bytes.end()}};
}

void check_preview_scale(int scale)
{
    if (scale < prep::min_preview_scale || scale > prep::max_preview_scale) {
        throw py::value_error("scale " + std::to_string(scale) + " is not from " + std::to_string(prep::min_preview_scale) +
                              " to " + std::to_string(prep::max_preview_scale));
    }
}

// Greys as the greys option reads them.
prep::Greys greys_of(const py::handle& value)
{
    const PictureOption& greys = *qvk::tooling::picture_option("greys");
    PictureSettings settings;
    if (const std::string wrong = greys.read(option_text(greys, value), settings); !wrong.empty()) bad_value(greys.name, wrong);
    return settings.options.greys;
}

}  // namespace

PYBIND11_MODULE(_qvk, m)
{
    m.doc() = "libqvk for Python: the native half of the qvk package";
    py::register_exception<QvkFault>(m, "QvkError", PyExc_ValueError);
    m.attr("version") = QVK_PYTHON_VERSION;
    m.attr("max_band_file_size") = qvk::max_band_file_size;
    m.attr("max_packed_file_size") = qvk::max_packed_file_size;
    m.attr("read_limit") = qvk::image_file_read_limit;
    m.attr("default_greys") = py::tuple(py::cast(prep::default_greys));
    m.def(
        "checked_greys", [](const py::handle& greys) { return py::tuple(py::cast(greys_of(greys))); }, py::arg("greys"),
        "Five rising shades from 0 to 255, as a tuple; ValueError or TypeError otherwise.");
    m.def("option_names", option_names, "The keyword options, in qvkprep's order.");
    m.def("prepare", prepare, py::arg("width"), py::arg("height"), py::arg("rgba"), py::arg("options"),
          "RGBA pixels to levels, band image and packed image, with qvkprep's options.");
    m.def("prepare_frames", prepare_frames, py::arg("frames"), py::arg("options"),
          "Frames, each (width, height, rgba), through the pipeline with one decision.");
    m.def("prepare_data", prepare_data, py::arg("data"), py::arg("options"),
          "A picture file's bytes (PNG, JPEG, GIF, BMP), decoded and converted as qvkprep does.");
    m.def("prepare_path", prepare_path, py::arg("path"), py::arg("options"),
          "A picture file, read, decoded and converted as qvkprep does.");
#ifdef QVK_PYTHON_DECODE
    m.attr("has_decoders") = true;
#else
    m.attr("has_decoders") = false;
#endif
    m.def("grey16_rgba", grey16_rgba, py::arg("samples"), py::arg("transparent"),
          "32-bit grey samples, clipped to 16 bits, to RGBA as qvkprep reads a 16-bit PNG.");
    m.def("pack", pack, py::arg("band"), "Any bytes to a whole .QVK file.");
    m.def("unpack", unpack, py::arg("data"), "A whole .QVK file to its band image.");
    m.def("read_picture", read_picture, py::arg("data"), "A .QVK or .QVR file to (width, height, levels).");
    m.def(
        "file_name", [](const py::bytes& name) { return py::bytes(file_name(name)); }, py::arg("name"),
        "A file name's bytes as they are; ValueError where a NUL would end the name early.");
    m.def("write_files", write_files, py::arg("files"),
          "Files, each (name, bytes), each to a temporary file renamed over its name once whole.");
    m.def("convert_bitmap", convert_bitmap, py::arg("bitmap"), "A whole BMP file to qvkconv's .QVK bytes.");
    m.def(
        "encode_bitmap",
        [](int width, int height, const py::handle& levels) { return to_bytes(prep::encode_bitmap(level_image(width, height, levels))); },
        py::arg("width"), py::arg("height"), py::arg("levels"), "qvkprep's 4-bit .BMP of the levels.");
    m.def(
        "preview_pixels",
        [](int width, int height, const py::handle& levels, const py::handle& greys, int scale) {
            check_preview_scale(scale);
            return to_bytes(prep::preview_pixels(level_image(width, height, levels), greys_of(greys), scale).pixels);
        },
        py::arg("width"), py::arg("height"), py::arg("levels"), py::arg("greys"), py::arg("scale"),
        "The preview's 8-bit grey pixels: each level in its grey, scale x scale.");
    m.def(
        "encode_preview_png",
        [](int width, int height, const py::handle& levels, const py::handle& greys, int scale) {
            check_preview_scale(scale);
            // Checked with or without libpng, so that a bad argument is always a ValueError.
            [[maybe_unused]] const prep::LevelImage image = level_image(width, height, levels);
            [[maybe_unused]] const prep::Greys shades = greys_of(greys);
#ifdef QVK_PYTHON_PNG
            const qvk::Result<std::vector<std::uint8_t>> png = qvk::tooling::encode_preview_png(image, shades, scale);
            if (!png) throw QvkFault("cannot make the PNG: " + png.message());
            return to_bytes(*png);
#else
            throw py::import_error("a preview .png needs libpng, and qvk was built without it (pkg-config did not find "
                                   "libpng; on Debian: ./deps.sh, then pip install again); Result.preview is the same "
                                   "picture as a Pillow image");
#endif
        },
        py::arg("width"), py::arg("height"), py::arg("levels"), py::arg("greys"), py::arg("scale"),
        "qvkprep's preview .png of the levels.");
    m.def(
        "encode_c_header",
        [](const py::bytes& name, int width, int height, const py::handle& packed) {
            const ByteView view(packed);
            return prep::encode_c_header(prep::c_identifier(file_name(name)), width, height, view.bytes());
        },
        py::arg("file_name"), py::arg("width"), py::arg("height"), py::arg("packed"),
        "qvkprep's .h of the packed bytes, named after file_name.");
}
