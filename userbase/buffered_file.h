// The stream of a record-file slot: a file descriptor with a buffer that the
// slot supplies (its 512-byte or 16384-byte buffer), used through positioned
// transfers, so that moving the position costs no call. Reads are served from
// the buffer, or through views into it, until a seek moves the position (then
// the file is read afresh). Writes go straight to the file and update what was
// read ahead, or, for a stream opened with write-behind, gather in the buffer
// while they follow one another, until a read, a write elsewhere, a buffer
// change or Flush; a failed write-behind is kept and reported by Flush.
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
    // Sets the position of the next transfer; 0 for a negative offset. A seek
    // to where the stream stands keeps what was read ahead.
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
    // The next bytes from the position, in the buffer itself: a whole number
    // of `unit`-byte pieces, at least one and at most `max_units`, as many as
    // the buffer holds there (refilled from the position, a whole number of
    // pieces, when it does not hold one). The position moves past them. Empty
    // at the end of the file, on an error, or for a piece larger than the
    // buffer. The view lasts until the next call on the stream.
    std::span<const unsigned char> View(std::size_t unit, std::size_t max_units) {
        const off_t at = position_ - read_start_;
        if (at < 0 || static_cast<std::size_t>(at) + unit > filled_ || unit == 0)
            return ViewAfterFill(unit, max_units);
        std::size_t units = (filled_ - static_cast<std::size_t>(at)) / unit;
        if (units > max_units) units = max_units;
        position_ += static_cast<off_t>(units * unit);
        return {reinterpret_cast<const unsigned char*>(buffer_.data()) + at, units * unit};
    }
    // 1 when every byte was written (or, with write-behind, taken into the buffer).
    int Write(const void* data, std::size_t size);
    // Transfers at an offset straight between the file and `data`, after the
    // writes held back, leaving the position as it is: for reads and writes
    // under a lock, which must see and change the file as it is now. A write
    // also updates what was read ahead of the bytes it covers. WriteNow gives
    // 1 when every byte was written; ReadNow the bytes read.
    std::size_t ReadNow(off_t offset, void* data, std::size_t size);
    int WriteNow(off_t offset, const void* data, std::size_t size);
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
    std::span<const unsigned char> ViewAfterFill(std::size_t unit, std::size_t max_units);
    // Reads the buffer afresh from the position, a whole number of `unit`
    // pieces; 1 when it then holds at least `unit` bytes.
    int Fill(std::size_t unit);
    // Copies bytes just written at an offset into what was read ahead there.
    void UpdateReadAhead(off_t offset, const char* data, std::size_t size);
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
