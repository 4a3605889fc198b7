// SPDX-License-Identifier: MIT
// The page's view of the core: one Studio per page, holding the picture file
// (src/convert's HeldPicture, decoded again only where the options change
// its decoding) and its last conversion, made as qvkprep makes it, with the
// files qvkprep writes of it. The views' pictures at their target size are
// kept while only the options that shape the levels change.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "convert/outputs.h"
#include "convert/picture_file.h"
#include "tooling/option_words.h"
#include "core/result.h"
#include "qvk/qvk.hpp"
#include "qvk/prep.hpp"

namespace {

using emscripten::val;
using namespace qvk::prep;
using namespace qvk::convert;

const char* status_name(Status status)
{
    switch (status) {
    case Status::ok: return "ok";
    case Status::bad_options: return "bad_options";
    case Status::empty_picture: return "empty_picture";
    case Status::unmapped_colour: return "unmapped_colour";
    }
    return "unknown";
}

// The page's settings object: qvkprep's picture options by their names
// ("size", "dither-strength"), each value the text qvkprep takes ("64x60")
// or, for a flag, true; an option left out takes its default. Each value is
// read by the options' table, so that a mistake is refused in qvkprep's words
// ("--size: '0x60' is no size WxH from 1x1 to 100x160").
qvk::Result<qvk::tooling::PictureSettings> read_settings(const val& js)
{
    using qvk::Failure;
    qvk::tooling::OptionReader reader(qvk::tooling::command_line_spelling);
    for (const qvk::tooling::PictureOption& option : qvk::tooling::picture_options()) {
        const std::string name(option.name);
        if (!js.hasOwnProperty(name.c_str())) continue;
        const val value = js[name];
        const std::string spelt = qvk::tooling::command_line_spelling(name, "");
        std::string text;  // a flag's: empty
        if (option.type == qvk::tooling::ValueType::flag) {
            if (value.typeOf().as<std::string>() != "boolean") return Failure{spelt + ": is a flag, true or false"};
            if (!value.as<bool>()) continue;
        } else {
            text = val::global("String")(value).as<std::string>();
        }
        if (const std::string wrong = reader.read(option, text); !wrong.empty()) return Failure{spelt + ": " + wrong};
    }
    if (std::string wrong = reader.finish(); !wrong.empty()) return Failure{std::move(wrong)};
    return std::move(reader.settings());
}

// The settings, or an OptionError thrown to the page with qvkprep's
// message: never a quiet default.
qvk::tooling::PictureSettings settings_from(const val& js)
{
    qvk::Result<qvk::tooling::PictureSettings> read = read_settings(js);
    if (!read) {
        val error = val::global("Error").new_(read.message());
        error.set("name", std::string("OptionError"));
        error.throw_();
    }
    return std::move(*read);
}

Options options_from(const val& js) { return settings_from(js).options; }

// A copy in a JavaScript Uint8Array, so that it outlives the next call.
val bytes_to_js(const std::uint8_t* data, std::size_t size)
{
    return val(emscripten::typed_memory_view(size, data)).call<val>("slice");
}

val bytes_to_js(const std::vector<std::uint8_t>& bytes)
{
    return bytes_to_js(bytes.data(), bytes.size());
}

// The options that shape the picture before its levels (see resample).
bool same_shape(const Options& a, const Options& b)
{
    return a.width == b.width && a.height == b.height && a.fit == b.fit && a.rotate == b.rotate && a.kernel == b.kernel &&
           a.flip_h == b.flip_h && a.flip_v == b.flip_v && a.crop_x == b.crop_x && a.crop_y == b.crop_y && a.kind == b.kind;
}

class Studio {
public:
    // A picture the page decoded itself (a format only the browser reads):
    // rgba is a Uint8Array or Uint8ClampedArray of width x height x 4 bytes.
    void set_source(int width, int height, const val& rgba)
    {
        held_ = HeldPicture(RgbaImage{width, height, emscripten::convertJSArrayToNumberVector<std::uint8_t>(rgba)});
        taken();
    }

    // A picture file (a Uint8Array), decoded by qvkprep's decoders (src/decode)
    // for the options given (or null) as qvkprep decodes it: {ok, format,
    // reason, storedWidth, storedHeight}. format "unknown" is a file they do
    // not read. ok also for a bitmap that only the classic option reads (one
    // cut short), as qvkprep --classic reads it: reason then says why the
    // decoders do not.
    val set_file(const val& bytes, const val& js)
    {
        // No options (the page's are in error): the defaults' scale, until an update asks for another.
        const Options options = js.isNull() || js.isUndefined() ? Options{} : options_from(js);
        HeldPicture file(emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes), options);
        val out = val::object();
        out.set("ok", file.readable());
        out.set("format", file.format());
        out.set("reason", file.reason());
        if (file.readable()) {
            // A file that cannot be read leaves the last picture as it was.
            held_ = std::move(file);
            taken();
        }
        out.set("storedWidth", held_.stored_size().width);
        out.set("storedHeight", held_.stored_size().height);
        return out;
    }

    // Converts the picture held as qvkprep converts its file with these
    // options; the views' pictures are resampled again only when the size,
    // fit, rotate, flip, crop, kernel, kind or tiles changed (or the picture did).
    val update(const val& js)
    {
        const qvk::tooling::PictureSettings settings = settings_from(js);
        options_ = settings.options;
        const TileSize tile{settings.tile.width, settings.tile.height};
        conversion_ = held_.convert(options_, tile);
        // Strict refused a colour: the preview shows the picture as it would be
        // without strict, so that the page never goes blank.
        relaxed_.reset();
        if (conversion_.pipeline_status == Status::unmapped_colour) {
            Options relaxed = options_;
            relaxed.strict = false;
            relaxed_ = held_.convert(relaxed, tile);
        }
        const Conversion& shown = this->shown();
        const bool resampled = fit_views(shown, tile);

        val out = val::object();
        out.set("ok", conversion_.ok);
        out.set("status", std::string(status_of(conversion_, tile)));
        out.set("message", conversion_.reason);
        out.set("resampled", resampled);
        out.set("width", shown.ok ? shown.image.width : 0);
        out.set("height", shown.ok ? shown.image.height : 0);
        out.set("frames", static_cast<int>(shown.ok ? shown.frames.size() : 0));
        out.set("ditherUsed", std::string(qvk::tooling::word_of(shown.dither_used)));
        // qvkconv's own path decides no kind: the word qvkprep's report gives it.
        out.set("kindUsed", shown.classic_bitmap ? std::string("classic") : std::string(qvk::tooling::word_of(shown.kind_used)));
        // What --print-map writes: the colours' levels as a --map string.
        out.set("mapping", map_text(conversion_.mapping));
        double packed_size = static_cast<double>(conversion_.packed.size());
        if (!conversion_.frames.empty()) {
            packed_size = 0;
            for (const Frame& frame : conversion_.frames) packed_size += static_cast<double>(frame.packed.size());
        }
        out.set("packedSize", packed_size);
        val unmapped = val::object();
        unmapped.set("rgb", conversion_.unmapped.rgb);
        unmapped.set("count", static_cast<double>(conversion_.unmapped.count));
        unmapped.set("x", conversion_.unmapped.x);
        unmapped.set("y", conversion_.unmapped.y);
        out.set("unmapped", unmapped);
        return out;
    }

    // The levels the preview shows of frame i (0 for a still picture): the
    // conversion's, or after a strict refusal the picture's without strict.
    val levels(int i) const
    {
        const LevelImage& image = shown_image(i);
        return bytes_to_js(image.levels);
    }

    // Frame i at its target size, before levels: the page's source view, as
    // tall as the levels, so transparent (the background) in their padding rows.
    val fitted(int i) const
    {
        const LevelImage& levels = shown_image(i);
        std::vector<std::uint8_t> pixels = fitted_.at(static_cast<std::size_t>(i)).pixels;
        pixels.resize(static_cast<std::size_t>(levels.width) * static_cast<std::size_t>(levels.height) * rgba_bytes, 0);
        return bytes_to_js(pixels);
    }

    // The files qvkprep writes for the output path of a kind (its --format
    // word): [{name, bytes}], one per frame for .QVK, .QVR and .BMP of frames
    // (NAME-000.QVK, ...), the path given otherwise.
    val outputs(const std::string& word, const std::string& path, int scale) const
    {
        const std::optional<OutputKind> kind = kind_for_format(word);
        if (!kind) val::global("Error").new_("unknown output kind '" + word + "'").throw_();
        val files = val::array();
        const auto made = output_files(conversion_, *kind, path, options_.greys, scale, options_.background);
        // A PNG the writer could not make is an error thrown to the page.
        if (!made) val::global("Error").new_("cannot make the PNG: " + made.message()).throw_();
        for (const OutputFile& file : *made) {
            val entry = val::object();
            entry.set("name", file.path);
            entry.set("bytes", bytes_to_js(file.bytes));
            files.call<void>("push", entry);
        }
        return files;
    }

private:
    static constexpr std::size_t rgba_bytes = 4;

    const Conversion& shown() const { return relaxed_ ? *relaxed_ : conversion_; }

    const LevelImage& shown_image(int i) const
    {
        const Conversion& shown = this->shown();
        return shown.frames.empty() ? shown.image : shown.frames.at(static_cast<std::size_t>(i)).image;
    }

    // A new picture: nothing of the last one's views stays.
    void taken()
    {
        ++picture_;
        fitted_.clear();
        conversion_ = {};
        relaxed_.reset();
    }

    // Why the conversion failed, as the page words it: the pipeline's
    // status, no whole tile, or what the decoders found (undecodable).
    static const char* status_of(const Conversion& conversion, TileSize tile)
    {
        if (conversion.ok) return "ok";
        if (conversion.pipeline_status != Status::ok) return status_name(conversion.pipeline_status);
        if (tile.width > 0 && conversion.reason == no_whole_tile_reason(tile)) return "no_tile";
        return "undecodable";
    }

    // The views' pictures of the conversion shown, each frame at its target
    // size; true when they were made again.
    bool fit_views(const Conversion& shown, TileSize tile)
    {
        if (!shown.ok) return false;
        Options shape = options_;
        shape.kind = shown.kind_used;
        if (!fitted_.empty() && picture_ == fitted_picture_ && same_shape(shape, fitted_by_) &&
            tile.width == fitted_tile_.width && tile.height == fitted_tile_.height) {
            return false;
        }
        fitted_.clear();
        const std::span<const RgbaImage> pictures = held_.pictures();
        if (shown.classic_bitmap && pictures.empty()) {
            // A bitmap that only qvkconv's own path reads: its levels in the greys.
            fitted_.push_back(grey_picture(shown.image, options_.greys));
        } else if (tile.width > 0) {
            for (const RgbaImage& piece : cut_tiles(pictures.front(), tile.width, tile.height)) {
                fitted_.push_back(resample(piece, shape));
            }
        } else {
            for (const RgbaImage& picture : pictures) fitted_.push_back(resample(picture, shape));
        }
        fitted_picture_ = picture_;
        fitted_by_ = shape;
        fitted_tile_ = tile;
        return true;
    }

    static RgbaImage grey_picture(const LevelImage& image, const Greys& greys)
    {
        constexpr std::uint8_t opaque = 255;
        RgbaImage picture{image.width, image.height, {}};
        picture.pixels.reserve(image.levels.size() * rgba_bytes);
        for (const std::uint8_t level : image.levels) {
            const std::uint8_t grey = greys[level < level_count ? level : 0];
            picture.pixels.insert(picture.pixels.end(), {grey, grey, grey, opaque});
        }
        return picture;
    }

    HeldPicture held_;
    unsigned picture_ = 0;  // counts the pictures taken
    Options options_;
    Conversion conversion_;
    std::optional<Conversion> relaxed_;  // without strict, after its refusal
    std::vector<RgbaImage> fitted_;      // each frame at its target size
    unsigned fitted_picture_ = 0;
    Options fitted_by_;
    TileSize fitted_tile_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(qvkstudio)
{
    emscripten::class_<Studio>("Studio")
        .constructor<>()
        .function("setSource", &Studio::set_source)
        .function("setFile", &Studio::set_file)
        .function("update", &Studio::update)
        .function("levels", &Studio::levels)
        .function("fitted", &Studio::fitted)
        .function("outputs", &Studio::outputs);
    emscripten::function("identifier", +[](const std::string& file_name) { return c_identifier(file_name); });
    // What is wrong with a settings object, in qvkprep's words, or "".
    emscripten::function("optionError", +[](const val& js) {
        const qvk::Result<qvk::tooling::PictureSettings> read = read_settings(js);
        return read ? std::string() : read.message();
    });
}
