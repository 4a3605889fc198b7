// Byte streams: RAII handles over std::FILE* that remember whether any
// write failed. Reads and writes go by blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qvk {

// What a byte read yields at the end of the file, on every further read
// and after a read error. It is an int so that it cannot collide with 0xFF.
constexpr int end_value = -1;

// How a stream is opened; the converter's seams hand these to an opener.
using FileOpener = std::FILE* (*)(const char* name, const char* mode);

class ByteStream {
public:
    ByteStream() = default;
    explicit ByteStream(std::FILE* file) : file_(file) {}
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    ByteStream(ByteStream&& other) noexcept;
    ByteStream& operator=(ByteStream&& other) noexcept;
    ~ByteStream();

    // Opens name with mode ("rb", "wb") through opener; false when it fails.
    bool open(const char* name, const char* mode, FileOpener opener = std::fopen);
    bool is_open() const { return file_ != nullptr; }
    std::FILE* file() const { return file_; }

    // Closes the stream; false when the close or any earlier write failed.
    // A stream that holds nothing closes successfully.
    bool close();

    // Reads up to size bytes into buffer from its start; returns the count.
    std::size_t read_block(void* buffer, std::size_t size);

    void write_block(const void* data, std::size_t size);

    // Absolute seek to a 64-bit offset; false when the platform refuses it.
    bool seek(std::uint64_t offset);

    // Pushes buffered bytes to the file; false when any write so far failed.
    bool flush();
    bool write_failed() const { return write_failed_ || (file_ != nullptr && std::ferror(file_) != 0); }

private:
    std::FILE* file_ = nullptr;
    bool write_failed_ = false;
};

}  // namespace qvk
