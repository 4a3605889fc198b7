/*
 * Owns one std::FILE* at a time and keeps a write failure on record until the stream is closed or
 * reopened, so callers can write block after block and test once, at flush() or close(). Reading,
 * writing, seeking and flushing need an open stream.
 */
#include "common/byte_stream.h"

#include <limits>
#include <utility>

#include <sys/types.h>

namespace qvk {

ByteStream::ByteStream(ByteStream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), write_failed_(std::exchange(other.write_failed_, false))
{
}

ByteStream& ByteStream::operator=(ByteStream&& other) noexcept
{
    // Without this test a self-move would close the file it should keep.
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
        write_failed_ = std::exchange(other.write_failed_, false);
    }
    return *this;
}

ByteStream::~ByteStream() { close(); }

bool ByteStream::open(const char* name, const char* mode, FileOpener opener)
{
    // The old file's close result is dropped here; call close() first to learn of its failed
    // writes.
    close();
    file_ = opener(name, mode);
    write_failed_ = false;
    return file_ != nullptr;
}

bool ByteStream::close()
{
    if (file_ == nullptr) return true;
    // Must precede fclose, after which ferror may no longer use the handle.
    const bool failed = write_failed();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    write_failed_ = false;
    return closed && !failed;
}

std::size_t ByteStream::read_block(void* buffer, std::size_t size)
{
    return std::fread(buffer, 1, size, file_);
}

void ByteStream::write_block(const void* data, std::size_t size)
{
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) write_failed_ = true;
}

bool ByteStream::seek(std::uint64_t offset)
{
    // Offsets come from file headers; one that off_t cannot hold is no
    // place in any file, so the seek fails rather than wrapping.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool ByteStream::flush()
{
    // Buffered bytes that fwrite accepted can still fail here.
    if (std::fflush(file_) != 0) write_failed_ = true;
    return !write_failed();
}

}  // namespace qvk
