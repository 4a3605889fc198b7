#include "pack/packer.h"

#include <array>
#include <cstdint>

#include "pack/packed_format.h"

namespace qvk {

void write_packed_header(RunState& state)
{
    state.out.write_block(packed_magic, sizeof packed_magic);
    state.out.write_byte(packed_format_version);
}

namespace {

constexpr int max_run_count = max_run_length - 2;  // copies beyond the equal pair

// The packer's output. While no literal block is open, bytes go straight to
// the stream. From a block's count byte on, they are held here until the
// block closes, so that the count byte is filled in memory and packing
// makes no seek. Positions count from the held count byte's place.
class PackedOutput {
public:
    explicit PackedOutput(ByteStream& stream) : stream_(stream) {}

    // Leaves a one-byte hole for a count byte: the start of a held block.
    void skip_count_byte()
    {
        holding_ = true;
        held_length_ = 1;
        position_ = 1;
    }
    void write(int value)
    {
        if (!holding_) {
            stream_.write_byte(value);
            return;
        }
        held_[position_++] = static_cast<std::uint8_t>(value);
        if (position_ > held_length_) held_length_ = position_;
    }
    std::size_t position() const { return position_; }
    void move_back(std::size_t count) { position_ -= count; }
    void set_position(std::size_t position) { position_ = position; }
    // The held block is complete: hand it to the stream.
    void release()
    {
        stream_.write_block(held_.data(), held_length_);
        holding_ = false;
        held_length_ = 0;
        position_ = 0;
    }

private:
    ByteStream& stream_;
    std::array<std::uint8_t, 1 + max_literal_length> held_{};
    std::size_t held_length_ = 0;
    std::size_t position_ = 0;
    bool holding_ = false;
};

struct Packer {
    ByteStream& input;
    PackedOutput output;

    std::int16_t current = 0;
    std::int16_t next = 0;
    std::int16_t lookahead = 0;
    std::int16_t run_count = 0;
    std::int16_t literal_count = 0;
    bool done = false;
    std::size_t saved_position = 0;

    std::int16_t read() { return static_cast<std::int16_t>(input.read_byte()); }

    void write_end_marker()
    {
        output.write(end_marker);
        done = true;
    }

    void close_literal_block()
    {
        saved_position = output.position();
        output.move_back(static_cast<std::size_t>(literal_count) + 1);
        output.write(literal_count);
        output.set_position(saved_position);
        output.release();
        literal_count = 0;
    }

    void append_literal_byte(int value)
    {
        ++literal_count;
        if (literal_count == 1) output.skip_count_byte();
        output.write(value);
    }

    void literal_step()
    {
        append_literal_byte(current);
        if (next == end_value) {
            close_literal_block();
            write_end_marker();
        } else if (lookahead == end_value) {
            if (literal_count == max_literal_length) close_literal_block();
            append_literal_byte(next);
            close_literal_block();
            write_end_marker();
        } else if (literal_count == max_literal_length) {
            close_literal_block();
        }
        current = next;
        next = lookahead;
    }

    // One step of packing: a literal byte, or a run block of 3 to 130 copies.
    void step()
    {
        if (current == end_value) {
            write_end_marker();
            return;
        }
        if (current != next) {
            lookahead = read();
            literal_step();
            return;
        }
        do {
            lookahead = read();
            if (lookahead == current) ++run_count;
        } while (lookahead == current && run_count < max_run_count);

        if (run_count == 0) {
            literal_step();
            return;
        }
        if (literal_count > 0) close_literal_block();
        output.write(run_count + 2 + run_code_bias);  // the equal pair and the further copies
        output.write(current);
        if (lookahead == end_value) {
            write_end_marker();
            return;
        }
        // A run stopped at its limit has used up lookahead as well.
        current = run_count == max_run_count ? read() : lookahead;
        next = read();
        run_count = 0;
    }
};

}  // namespace

void pack_stream(ByteStream& input, ByteStream& output)
{
    Packer packer{.input = input, .output = PackedOutput{output}};
    packer.current = packer.read();
    packer.next = packer.read();
    while (!packer.done) packer.step();
}

void pack_band_image(RunState& state) { pack_stream(state.work, state.out); }

}  // namespace qvk
