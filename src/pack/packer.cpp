#include "pack/packer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pack/packed_format.h"

namespace qvk {

void write_packed_header(RunState& state)
{
    const std::uint8_t header[packed_header_size] = {packed_magic[0], packed_magic[1], packed_magic[2],
                                                      packed_format_version};
    state.out.write_block(header, sizeof header);
}

namespace {

constexpr int max_run_count = max_run_length - 2;  // copies beyond the equal pair

// The work file is read a block at a time into a buffer of the packer's own.
// A byte is then a pointer step that stays in a register; getc goes through
// the FILE's fields in memory on every byte, which caps the packer at a few
// hundred MB/s. A full band image is 8,002 bytes: one block.
constexpr std::size_t input_block_size = 16384;

// The packed stream is assembled in a buffer and handed to the stream in
// blocks. An open literal block always lies wholly in the buffer, so that
// its count byte is filled in memory and packing makes no seek.
constexpr std::size_t output_buffer_size = 8192;
// What may be written from the opening of a literal block until the next
// room check: the count byte, 127 bytes and the end marker.
constexpr std::size_t literal_block_room = 1 + max_literal_length + 1;
// A run block: its code byte and its data byte, then perhaps the end marker.
constexpr std::size_t run_block_room = 2 + 1;

// Long literal stretches and runs are scanned a machine word at a time.
constexpr std::int16_t word_size = sizeof(std::uint64_t);

std::uint64_t load_word(const std::uint8_t* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

constexpr std::uint64_t broadcast(std::uint8_t byte) { return 0x0101010101010101u * byte; }

// The high bit of every zero byte of word is set, and of none before the
// first zero byte (bits above it may be set by the borrow).
constexpr std::uint64_t zero_bytes(std::uint64_t word)
{
    return (word - broadcast(0x01)) & ~word & broadcast(0x80);
}

struct Packer {
    ByteStream& input;
    ByteStream& output;
    // The buffers live outside this record: only they are handed to fread
    // and fwrite, so the compiler may keep every field below in a register.
    std::uint8_t* const input_buffer;
    std::uint8_t* const output_buffer;

    const std::uint8_t* input_at = nullptr;
    const std::uint8_t* input_end = nullptr;
    bool input_ended = false;
    // Where the next packed byte goes; the end of the buffered stream except
    // while a count byte is written into its place.
    std::size_t output_position = 0;

    std::int16_t current = 0;
    std::int16_t next = 0;
    std::int16_t lookahead = 0;
    std::int16_t run_count = 0;
    std::int16_t literal_count = 0;
    bool done = false;
    std::size_t saved_position = 0;

    // A short block means the end of the file or a read error; either way
    // the stream gives nothing more, and the end value stays.
    bool refill()
    {
        if (input_ended) return false;
        const std::size_t got = input.read_block(input_buffer, input_block_size);
        input_ended = got < input_block_size;
        input_at = input_buffer;
        input_end = input_buffer + got;
        return got != 0;
    }

    std::int16_t read()
    {
        if (input_at == input_end && !refill()) [[unlikely]] return end_value;
        return *input_at++;
    }

    void write(int value) { output_buffer[output_position++] = static_cast<std::uint8_t>(value); }

    // Called only while no literal block is open.
    void flush_output()
    {
        output.write_block(output_buffer, output_position);
        output_position = 0;
    }

    void make_room(std::size_t bytes)
    {
        if (output_buffer_size - output_position < bytes) [[unlikely]] flush_output();
    }

    void write_end_marker()
    {
        write(end_marker);
        done = true;
    }

    void close_literal_block()
    {
        saved_position = output_position;
        output_position -= static_cast<std::size_t>(literal_count) + 1;
        write(literal_count);
        output_position = saved_position;
        literal_count = 0;
    }

    void append_literal_byte(int value)
    {
        ++literal_count;
        if (literal_count == 1) {
            make_room(literal_block_room);
            ++output_position;  // the count byte's place
        }
        write(value);
    }

    void literal_step()
    {
        append_literal_byte(current);
        if (lookahead == end_value) [[unlikely]] {
            if (next == end_value) {
                close_literal_block();
            } else {
                if (literal_count == max_literal_length) close_literal_block();
                append_literal_byte(next);
                close_literal_block();
            }
            write_end_marker();
        } else if (literal_count == max_literal_length) {
            close_literal_block();
        }
        current = next;
        next = lookahead;
    }

    // Three or more equal bytes begin at current: one run block of 3 to 130
    // of them. Three end values are the end of the input.
    void run_step()
    {
        if (current == end_value) {
            write_end_marker();
            return;
        }
        run_count = 1;
        skip_equal_words();
        while (run_count < max_run_count) {
            lookahead = read();
            if (lookahead != current) break;
            ++run_count;
        }
        if (literal_count > 0) close_literal_block();
        make_room(run_block_room);
        write(run_count + 2 + run_code_bias);  // the equal pair and the further copies
        write(current);
        if (lookahead == end_value) {
            write_end_marker();
            return;
        }
        // A run stopped at its limit has used up lookahead as well.
        current = run_count == max_run_count ? read() : lookahead;
        next = read();
        run_count = 0;
    }

    // One step of packing: a literal byte, or a run block.
    //
    // A differing pair and an equal pair both read lookahead before they
    // decide, so it is read first and one test tells whether a run begins.
    // Once read, the end value is all that follows (an end in current means
    // one in next and lookahead, an end in next one in lookahead), so the
    // end of the input needs no test of its own here. The literal path, the
    // one most bytes of a picture take, falls through: laid out the other
    // way round, short runs pack a quarter slower.
    void step()
    {
        lookahead = read();
        if (next == current && lookahead == current) [[unlikely]] {
            run_step();
            return;
        }
        literal_step();
        if (!done) literal_stretch();
    }

    // Inside a run, whole words of copies of current are counted at once;
    // the byte loop after it reads lookahead and decides the run's end as
    // always. It stops short of the limit, so that the byte loop runs.
    void skip_equal_words()
    {
        const std::uint64_t copies = broadcast(static_cast<std::uint8_t>(current));
        while (run_count + word_size < max_run_count && input_end - input_at >= word_size &&
               load_word(input_at) == copies) {
            input_at += word_size;
            run_count += word_size;
        }
    }

    // Literal steps for the bytes already in the input buffer, whose ends
    // need no test. current and next are the two bytes before input_at, so
    // every byte from current on that begins no three equal bytes goes into
    // literal blocks at once. The step that follows decides the rest: the run
    // that begins there, or the bytes read with the next block.
    void literal_stretch()
    {
        if (input_at - input_buffer < 2) return;
        const std::uint8_t* const from = input_at - 2;
        const std::size_t literal = literal_length(from, input_end);
        append_literal_bytes(from, literal);
        current = from[literal];
        next = from[literal + 1];
        input_at = from + literal + 2;
    }

    // Bytes from `from` on, before the first that begins three equal bytes or
    // the last two of the buffer; at least two bytes lie in [from, end).
    static std::size_t literal_length(const std::uint8_t* from, const std::uint8_t* end)
    {
        const std::uint8_t* at = from;
        if constexpr (std::endian::native == std::endian::little) {
            // A zero byte in (a ^ b) | (b ^ c) marks where three equal bytes begin.
            while (end - at >= 2 + word_size) {
                const std::uint64_t a = load_word(at);
                const std::uint64_t b = load_word(at + 1);
                const std::uint64_t c = load_word(at + 2);
                const std::uint64_t found = zero_bytes((a ^ b) | (b ^ c));
                if (found != 0) return static_cast<std::size_t>(at - from) + std::countr_zero(found) / 8;
                at += word_size;
            }
        }
        while (end - at > 2 && !(at[0] == at[1] && at[1] == at[2])) ++at;
        return static_cast<std::size_t>(at - from);
    }

    // The same as append_literal_byte for each of count bytes, with the block
    // closed at 127 bytes as literal_step does.
    void append_literal_bytes(const std::uint8_t* bytes, std::size_t count)
    {
        while (count > 0) {
            if (literal_count == 0) {
                make_room(literal_block_room);
                ++output_position;  // the count byte's place
            }
            const std::size_t take = std::min(count, static_cast<std::size_t>(max_literal_length - literal_count));
            std::memcpy(output_buffer + output_position, bytes, take);
            output_position += take;
            literal_count = static_cast<std::int16_t>(literal_count + take);
            bytes += take;
            count -= take;
            if (literal_count == max_literal_length) close_literal_block();
        }
    }
};

}  // namespace

void pack_stream(ByteStream& input, ByteStream& output)
{
    std::array<std::uint8_t, input_block_size> input_buffer;
    std::array<std::uint8_t, output_buffer_size> output_buffer;
    Packer packer{
        .input = input, .output = output, .input_buffer = input_buffer.data(), .output_buffer = output_buffer.data()};
    packer.current = packer.read();
    packer.next = packer.read();
    while (!packer.done) packer.step();
    packer.flush_output();
}

void pack_band_image(RunState& state) { pack_stream(state.work, state.out); }

}  // namespace qvk
