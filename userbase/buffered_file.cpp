// Positioned buffered reads and views, and direct or write-behind writes, on a
// record file's descriptor.
#include "userbase/buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

int WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    return 1;
}

// Reads until `size` bytes are in or the file ends (or an error comes).
std::size_t ReadAllAt(int fd, char* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

BufferedFile::~BufferedFile() {
    WritePending();
    if (fd_ >= 0) ::close(fd_);
}

int BufferedFile::WritePending() {
    if (pending_ == 0) return 1;
    const int ok = WriteAllAt(fd_, buffer_.data(), pending_, pending_start_);
    pending_ = 0;
    if (!ok) write_failed_ = true;
    return ok;
}

int BufferedFile::SetBuffer(std::span<char> buffer) {
    const int ok = WritePending();
    filled_ = 0;
    buffer_ = buffer;
    return ok;
}

int BufferedFile::Seek(off_t offset) {
    if (offset < 0) return 0;
    // A move reads the file afresh: the board may have changed the records
    // since they were read ahead.
    if (offset != position_) filled_ = 0;
    position_ = offset;
    return 1;
}

int BufferedFile::Fill(std::size_t unit) {
    WritePending();
    // Whole pieces only, so that the next piece starts the next fill and no
    // piece is read twice.
    const std::size_t want = buffer_.size() / unit * unit;
    read_start_ = position_;
    filled_ = ReadAllAt(fd_, buffer_.data(), want, position_);
    return filled_ >= unit ? 1 : 0;
}

std::size_t BufferedFile::ReadThroughBuffer(void* data, std::size_t size) {
    if (size == 0) return 0;
    if (size >= buffer_.size()) {
        // A request as large as the buffer goes straight to the caller.
        WritePending();
        const std::size_t got = ReadAllAt(fd_, static_cast<char*>(data), size, position_);
        position_ += static_cast<off_t>(got);
        return got;
    }
    Fill(size);
    const std::size_t take = std::min(size, filled_);
    std::memcpy(data, buffer_.data(), take);
    position_ += static_cast<off_t>(take);
    return take;
}

std::span<const unsigned char> BufferedFile::ViewAfterFill(std::size_t unit,
                                                           std::size_t max_units) {
    if (unit == 0 || unit > buffer_.size() || max_units == 0 || !Fill(unit)) return {};
    const std::size_t units = std::min(filled_ / unit, max_units);
    position_ += static_cast<off_t>(units * unit);
    return {reinterpret_cast<const unsigned char*>(buffer_.data()), units * unit};
}

void BufferedFile::UpdateReadAhead(off_t offset, const char* data, std::size_t size) {
    const off_t from = std::max(offset, read_start_);
    const off_t to =
        std::min(offset + static_cast<off_t>(size), read_start_ + static_cast<off_t>(filled_));
    if (from < to)
        std::memcpy(buffer_.data() + (from - read_start_), data + (from - offset),
                    static_cast<std::size_t>(to - from));
}

int BufferedFile::Write(const void* data, std::size_t size) {
    const auto* in = static_cast<const char*>(data);
    if (write_behind_ && size < buffer_.size()) {
        filled_ = 0;  // the buffer now holds what waits to be written
        const bool follows =
            pending_ != 0 && pending_start_ + static_cast<off_t>(pending_) == position_;
        if ((!follows || pending_ + size > buffer_.size()) && !WritePending()) return 0;
        if (pending_ == 0) pending_start_ = position_;
        std::memcpy(buffer_.data() + pending_, in, size);
        pending_ += size;
        position_ += static_cast<off_t>(size);
        return 1;
    }
    if (!WriteNow(position_, in, size)) return 0;
    position_ += static_cast<off_t>(size);
    return 1;
}

std::size_t BufferedFile::ReadNow(off_t offset, void* data, std::size_t size) {
    WritePending();
    return ReadAllAt(fd_, static_cast<char*>(data), size, offset);
}

int BufferedFile::WriteNow(off_t offset, const void* data, std::size_t size) {
    const auto* in = static_cast<const char*>(data);
    if (!WritePending() || !WriteAllAt(fd_, in, size, offset)) {
        filled_ = 0;  // the file may hold part of the bytes: read afresh
        return 0;
    }
    UpdateReadAhead(offset, in, size);
    return 1;
}

int BufferedFile::Flush() {
    const int ok = WritePending() && !write_failed_;
    write_failed_ = false;
    return ok ? 1 : 0;
}

off_t BufferedFile::Size() {
    WritePending();
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}
