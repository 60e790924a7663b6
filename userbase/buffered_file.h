// The stream of a record-file slot: a file descriptor with a buffer that the
// slot supplies (its 512-byte or 16384-byte buffer), used through positioned
// transfers, so that moving the position costs no call. Reads are served from
// the buffer until the position is moved (then the file is read afresh). Writes go
// straight to the file, or, for a stream opened with write-behind, gather in
// the buffer while they follow one another, until a read, a write elsewhere,
// a buffer change or Flush; a failed write-behind is kept and reported by Flush.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <span>

class BufferedFile {
  public:
    BufferedFile(int fd, bool write_behind) : fd_(fd), write_behind_(write_behind) {}
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    int fd() const { return fd_; }
    // Uses another buffer from now on; the position is kept.
    int SetBuffer(std::span<char> buffer);
    // Sets the position of the next transfer; 0 for a negative offset.
    int Seek(off_t offset);
    // Bytes read into data (fewer at the end of the file or on an error).
    std::size_t Read(void* data, std::size_t size) {
        const off_t at = position_ - read_start_;
        if (at >= 0 && static_cast<std::size_t>(at) + size <= filled_) {  // all of it is buffered
            std::memcpy(data, buffer_.data() + at, size);
            position_ += static_cast<off_t>(size);
            return size;
        }
        return ReadThroughBuffer(data, size);
    }
    // 1 when every byte was written (or, with write-behind, taken into the buffer).
    int Write(const void* data, std::size_t size);
    // Writes what the buffer holds; 1 when everything written since the last
    // Flush reached the file.
    int Flush();
    // Writes what the buffer holds back, for a read that goes round the
    // stream; a failure is kept for Flush to report. 1 when it was written.
    int SendPending() { return WritePending(); }
    // The file's length in bytes (with what the buffer holds), or -1.
    off_t Size();

  private:
    std::size_t ReadThroughBuffer(void* data, std::size_t size);
    int WritePending();

    int fd_;
    bool write_behind_;
    std::span<char> buffer_;
    // The buffer holds either bytes read ahead, file bytes read_start_ ..
    // read_start_ + filled_, or bytes waiting to be written at pending_start_.
    off_t read_start_ = 0;
    std::size_t filled_ = 0;
    off_t pending_start_ = 0;
    std::size_t pending_ = 0;
    bool write_failed_ = false;
    off_t position_ = 0;  // where the next transfer starts
};
