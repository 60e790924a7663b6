// The stream of a record-file slot: a file descriptor with a read buffer that
// the slot supplies (its 512-byte or 16384-byte buffer). Writes go straight to
// the file, so a written record is in the file as soon as the write returns.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <span>

class BufferedFile {
public:
    explicit BufferedFile(int fd) : fd_(fd) {}
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    int fd() const { return fd_; }
    // Uses another buffer from now on; the logical position is kept.
    int SetBuffer(std::span<char> buffer);
    // 1 when the position could be set.
    int Seek(off_t offset);
    // Bytes read into data (fewer at the end of the file or on an error).
    std::size_t Read(void* data, std::size_t size) {
        if (filled_ - next_ >= size) {  // the common case: all of it is buffered
            std::memcpy(data, buffer_.data() + next_, size);
            next_ += size;
            position_ += static_cast<off_t>(size);
            return size;
        }
        return ReadThroughBuffer(data, size);
    }
    // 1 when every byte was written.
    int Write(const void* data, std::size_t size);
    // The file's length in bytes, or -1.
    off_t Size() const;

private:
    std::size_t ReadThroughBuffer(void* data, std::size_t size);
    // Puts the descriptor back at the logical position and drops read-ahead.
    int DropReadAhead();

    int fd_;
    std::span<char> buffer_;
    std::size_t filled_ = 0;  // bytes of the buffer holding file data
    std::size_t next_ = 0;    // next unread byte of the buffer
    off_t position_ = 0;      // logical position in the file
};
