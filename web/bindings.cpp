// SPDX-License-Identifier: MIT
// The page's view of the core: one Studio per page, holding the decoded
// picture, its resampled form and the last levels, so that a change of the
// options that only shape the levels skips the resampling.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decode/decode.h"
#include "option_words.h"
#include "result.h"
#include "qvk/qvk.hpp"
#include "qvk/prep.hpp"

namespace {

using emscripten::val;
using namespace qvk::prep;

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
tooling::Result<tooling::PictureSettings> read_settings(const val& js)
{
    using tooling::Failure;
    tooling::OptionReader reader(tooling::command_line_spelling);
    for (const tooling::PictureOption& option : tooling::picture_options()) {
        const std::string name(option.name);
        if (!js.hasOwnProperty(name.c_str())) continue;
        const val value = js[name];
        const std::string spelt = tooling::command_line_spelling(name, "");
        std::string text;  // a flag's: empty
        if (option.type == tooling::ValueType::flag) {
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
tooling::PictureSettings settings_from(const val& js)
{
    tooling::Result<tooling::PictureSettings> read = read_settings(js);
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

class Studio {
public:
    // A picture the page decoded itself (a format only the browser reads):
    // rgba is a Uint8Array or Uint8ClampedArray of width x height x 4 bytes.
    void set_source(int width, int height, const val& rgba)
    {
        file_.clear();
        decoded_for_ = {};
        source_ = {width, height, emscripten::convertJSArrayToNumberVector<std::uint8_t>(rgba)};
        resampled_valid_ = false;
        result_ = {};
    }

    // A picture file (a Uint8Array), decoded by qvkprep's decoders (src/decode)
    // for the options given (or null), as qvkprep decodes it: {ok, format, reason, width,
    // height, storedWidth, storedHeight}. format "unknown" is a file they do
    // not read. A JPEG is decoded again, at another DCT scale, when a later
    // update's size or rotation asks for one.
    val set_file(const val& bytes, const val& js)
    {
        std::vector<std::uint8_t> file = emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
        // No options (the page's are in error): the defaults' scale, until an update asks for another.
        const DecodeHint hint = decode_hint(js.isNull() || js.isUndefined() ? Options{} : options_from(js));
        Decoded decoded = decode_image(file, hint);
        val out = val::object();
        out.set("ok", decoded.ok);
        out.set("format", decoded.format);
        out.set("reason", decoded.reason);
        if (decoded.ok) {
            // A file that cannot be read leaves the last picture as it was.
            file_ = std::move(file);
            take(std::move(decoded), hint);
        }
        out.set("width", source_.width);
        out.set("height", source_.height);
        out.set("storedWidth", stored_width_);
        out.set("storedHeight", stored_height_);
        return out;
    }

    // The decoded picture's RGBA, for the page to show.
    val source_rgba() const { return bytes_to_js(source_.pixels.data(), source_.pixels.size()); }

    // Runs what the options need: resample only when the size, fit, rotate,
    // flip, crop or kernel changed (or the picture did), reduce every time.
    val update(const val& js)
    {
        const tooling::PictureSettings settings = settings_from(js);
        options_ = settings.options;
        if (!file_.empty()) {
            const Decoded decoded = decode_file(options_);
            if (!decoded.ok) {
                val out = val::object();
                out.set("ok", false);
                out.set("status", std::string("undecodable"));
                out.set("message", decoded.reason);
                out.set("width", 0);
                out.set("height", 0);
                return out;
            }
        }
        frames_.clear();
        frame_packs_.clear();
        if (settings.tile.width > 0) return update_tiles(settings.tile.width, settings.tile.height);
        // The kind of the whole picture, as qvkprep decides it, before the
        // resampling (whose automatic kernel follows it) makes new colours.
        options_.kind = picture_kind(source_, options_);
        const bool resample_again = !resampled_valid_ || options_.width != shaped_by_.width ||
                                    options_.height != shaped_by_.height || options_.fit != shaped_by_.fit ||
                                    options_.rotate != shaped_by_.rotate || options_.kernel != shaped_by_.kernel ||
                                    options_.flip_h != shaped_by_.flip_h || options_.flip_v != shaped_by_.flip_v ||
                                    options_.crop_x != shaped_by_.crop_x || options_.crop_y != shaped_by_.crop_y ||
                                    options_.kind != shaped_by_.kind;
        if (resample_again) {
            resampled_ = resample(source_, options_);
            shaped_by_ = options_;
            resampled_valid_ = true;
        }
        // Drawn art made smaller takes its levels from the drawing as it is
        // (prepare), not from its resampled colours.
        const auto levels_of = [&](const Options& options) {
            return options.kind == Kind::art ? prepare(source_, options) : reduce(resampled_, options);
        };
        result_ = levels_of(options_);
        packed_ = result_.status == Status::ok ? qvk::encode_levels(result_.image.levels, result_.image.width, result_.image.height) : std::vector<std::uint8_t>{};
        // Strict refused a colour: the preview shows the picture as it would be
        // without strict, so that the page never goes blank.
        shown_ = result_.image;
        if (result_.status == Status::unmapped_colour) {
            Options relaxed = options_;
            relaxed.strict = false;
            shown_ = levels_of(relaxed).image;
        }

        val out = val::object();
        out.set("ok", result_.status == Status::ok && !packed_.empty());
        out.set("status", std::string(status_name(result_.status)));
        out.set("message", std::string(status_text(result_.status)));
        out.set("resampled", resample_again);
        out.set("width", shown_.width);
        out.set("height", shown_.height);
        out.set("ditherUsed", std::string(tooling::word_of(result_.dither_used)));
        out.set("kindUsed", std::string(tooling::word_of(options_.kind)));
        // What --print-map writes: the colours' levels as a --map string.
        out.set("mapping", map_text(result_.mapping));
        out.set("packedSize", static_cast<double>(packed_.size()));
        val unmapped = val::object();
        unmapped.set("rgb", result_.unmapped.rgb);
        unmapped.set("count", static_cast<double>(result_.unmapped.count));
        unmapped.set("x", result_.unmapped.x);
        unmapped.set("y", result_.unmapped.y);
        out.set("unmapped", unmapped);
        out.set("frames", 0);
        return out;
    }

    // With tiles: each frame's levels, packed image, band image and bitmap,
    // the one header of them all and the preview sheet, as qvkprep writes them.
    val frame_levels(int i) const { return bytes_to_js(frames_.at(i).levels.data(), frames_.at(i).levels.size()); }
    val frame_packed(int i) const { return bytes_to_js(frame_packs_.at(i).data(), frame_packs_.at(i).size()); }
    val frame_band(int i) const
    {
        const std::vector<std::uint8_t> bytes = band_of(frames_.at(i));
        return bytes_to_js(bytes.data(), bytes.size());
    }
    val frame_bitmap(int i) const
    {
        const std::vector<std::uint8_t> bytes = encode_bitmap(frames_.at(i));
        return bytes_to_js(bytes.data(), bytes.size());
    }
    val frame_fitted(int i) const { return padded_fitted(tiles_fitted_.at(i), frames_.at(i)); }
    std::string frames_header(const std::string& file_name) const
    {
        const std::vector<int> delays(frame_packs_.size(), 0);  // tiles have no timing
        return encode_frames_c_header(c_identifier(file_name), frames_.front().width, frames_.front().height, frame_packs_, delays);
    }
    val sheet_png(int scale) const
    {
        const std::vector<std::uint8_t> bytes = encode_preview_png(frame_sheet(frames_, options_.background), options_.greys, scale);
        return bytes_to_js(bytes.data(), bytes.size());
    }

    // The levels the preview shows: the result's, or after a strict refusal
    // the picture's without strict.
    val levels() const { return bytes_to_js(shown_.levels.data(), shown_.levels.size()); }
    val packed() const { return bytes_to_js(packed_.data(), packed_.size()); }

    val band() const
    {
        const std::vector<std::uint8_t> bytes = band_of(result_.image);
        return bytes_to_js(bytes.data(), bytes.size());
    }

    // The picture at its target size, before levels: the page's source view,
    // as tall as the levels, so transparent (the background) in their
    // padding rows.
    val fitted() const { return padded_fitted(resampled_, shown_); }

    val bitmap() const
    {
        const std::vector<std::uint8_t> bytes = encode_bitmap(result_.image);
        return bytes_to_js(bytes.data(), bytes.size());
    }

    val preview_png(int scale) const
    {
        const std::vector<std::uint8_t> bytes = encode_preview_png(result_.image, options_.greys, scale);
        return bytes_to_js(bytes.data(), bytes.size());
    }

    // The C header of the packed image, its names from file_name as qvkprep makes them.
    std::string c_header(const std::string& file_name) const
    {
        return encode_c_header(c_identifier(file_name), result_.image.width, result_.image.height, packed_);
    }

private:
    // Decodes file_ again when these options' hint asks for another scale;
    // the result's image is left empty.
    Decoded decode_file(const Options& options)
    {
        const DecodeHint hint = decode_hint(options);
        if (hint.target_width == decoded_for_.target_width && hint.target_height == decoded_for_.target_height) {
            Decoded same;
            same.ok = true;
            return same;
        }
        Decoded decoded = decode_image(file_, hint);
        if (decoded.ok) take(std::move(decoded), hint);
        return decoded;
    }

    void take(Decoded decoded, const DecodeHint& hint)
    {
        source_ = std::move(decoded.image);
        stored_width_ = decoded.stored_width;
        stored_height_ = decoded.stored_height;
        decoded_for_ = hint;
        resampled_valid_ = false;
        result_ = {};
    }

    std::vector<std::uint8_t> file_;  // empty when the page decoded the picture
    DecodeHint decoded_for_;          // the hint source_ was decoded with
    int stored_width_ = 0;
    int stored_height_ = 0;

    static std::vector<std::uint8_t> band_of(const LevelImage& image)
    {
        std::vector<std::uint8_t> bytes(qvk::band_image_size(static_cast<std::size_t>(image.width), static_cast<std::size_t>(image.height)));
        std::size_t written = 0;
        if (qvk::encode_band_image(image.levels, image.width, image.height, bytes, written) != qvk::Status::ok) {
            written = 0;
        }
        bytes.resize(written);
        return bytes;
    }

    static val padded_fitted(const RgbaImage& fitted, const LevelImage& levels)
    {
        std::vector<std::uint8_t> pixels = fitted.pixels;
        if (levels.width == fitted.width && levels.height > fitted.height) {
            pixels.resize(static_cast<std::size_t>(levels.width) * static_cast<std::size_t>(levels.height) * 4, 0);
        }
        return bytes_to_js(pixels.data(), pixels.size());
    }

    // The sheet cut into tiles, all of them through one decision as qvkprep
    // --tile does; the first frame also stands as the single result.
    val update_tiles(int tile_width, int tile_height)
    {
        resampled_valid_ = false;
        const std::vector<RgbaImage> tiles = cut_tiles(source_, tile_width, tile_height);
        val out = val::object();
        out.set("resampled", true);
        out.set("frames", 0);
        out.set("unmapped", val::object());
        if (tiles.empty()) {
            result_ = {};
            shown_ = {};
            out.set("ok", false);
            out.set("status", std::string("no_tile"));
            out.set("message", "the picture holds no whole tile of " + std::to_string(tile_width) + " x " + std::to_string(tile_height));
            out.set("width", 0);
            out.set("height", 0);
            return out;
        }
        const FramesResult frames = prepare_frames(tiles, options_);
        out.set("ok", frames.status == Status::ok);
        out.set("status", std::string(status_name(frames.status)));
        out.set("message", std::string(status_text(frames.status)));
        if (frames.status != Status::ok) {
            out.set("width", 0);
            out.set("height", 0);
            val unmapped = val::object();
            unmapped.set("rgb", frames.unmapped.rgb);
            unmapped.set("count", static_cast<double>(frames.unmapped.count));
            unmapped.set("x", frames.unmapped.x);
            unmapped.set("y", frames.unmapped.y);
            out.set("unmapped", unmapped);
            return out;
        }
        frames_ = frames.frames;
        frame_packs_.clear();
        tiles_fitted_.clear();
        Options shared = options_;
        shared.kind = frames.kind_used;
        double packed_size = 0;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            frame_packs_.push_back(qvk::encode_levels(frames_[i].levels, frames_[i].width, frames_[i].height));
            packed_size += static_cast<double>(frame_packs_.back().size());
            tiles_fitted_.push_back(resample(tiles[i], shared));
        }
        result_ = {};
        result_.image = frames_.front();
        packed_ = frame_packs_.front();
        shown_ = frames_.front();
        out.set("frames", static_cast<int>(frames_.size()));
        out.set("width", shown_.width);
        out.set("height", shown_.height);
        out.set("ditherUsed", std::string(tooling::word_of(frames.dither_used)));
        out.set("kindUsed", std::string(tooling::word_of(frames.kind_used)));
        out.set("mapping", map_text(frames.mapping));
        out.set("packedSize", packed_size);
        return out;
    }

    RgbaImage source_;
    std::vector<LevelImage> frames_;
    std::vector<std::vector<std::uint8_t>> frame_packs_;
    std::vector<RgbaImage> tiles_fitted_;
    RgbaImage resampled_;
    bool resampled_valid_ = false;
    Options shaped_by_;  // the options resampled_ was made with
    Options options_;
    Result result_;
    LevelImage shown_;
    std::vector<std::uint8_t> packed_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(qvkstudio)
{
    emscripten::class_<Studio>("Studio")
        .constructor<>()
        .function("setSource", &Studio::set_source)
        .function("setFile", &Studio::set_file)
        .function("sourceRgba", &Studio::source_rgba)
        .function("update", &Studio::update)
        .function("levels", &Studio::levels)
        .function("packed", &Studio::packed)
        .function("band", &Studio::band)
        .function("fitted", &Studio::fitted)
        .function("bitmap", &Studio::bitmap)
        .function("previewPng", &Studio::preview_png)
        .function("cHeader", &Studio::c_header)
        .function("frameLevels", &Studio::frame_levels)
        .function("framePacked", &Studio::frame_packed)
        .function("frameBand", &Studio::frame_band)
        .function("frameBitmap", &Studio::frame_bitmap)
        .function("frameFitted", &Studio::frame_fitted)
        .function("framesHeader", &Studio::frames_header)
        .function("sheetPng", &Studio::sheet_png);
    emscripten::function("identifier", +[](const std::string& file_name) { return c_identifier(file_name); });
    // What is wrong with a settings object, in qvkprep's words, or "".
    emscripten::function("optionError", +[](const val& js) {
        const tooling::Result<tooling::PictureSettings> read = read_settings(js);
        return read ? std::string() : read.message();
    });
}
