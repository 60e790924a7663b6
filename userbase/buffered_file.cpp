// Positioned buffered reads, and direct or write-behind writes, on a record
// file's descriptor.
#include "userbase/buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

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

ssize_t ReadSomeAt(int fd, char* data, std::size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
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
    filled_ = 0;
    position_ = offset;
    return 1;
}

std::size_t BufferedFile::ReadThroughBuffer(void* data, std::size_t size) {
    WritePending();
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const off_t at = position_ - read_start_;
        if (filled_ != 0 && at >= 0 && static_cast<std::size_t>(at) < filled_) {
            std::size_t take = filled_ - static_cast<std::size_t>(at);
            if (take > size - done) take = size - done;
            std::memcpy(out + done, buffer_.data() + at, take);
            done += take;
            position_ += static_cast<off_t>(take);
            continue;
        }
        if (size - done >= buffer_.size()) {
            // A request as large as the buffer goes straight to the caller.
            const ssize_t n = ReadSomeAt(fd_, out + done, size - done, position_);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
            position_ += n;
            continue;
        }
        const ssize_t n = ReadSomeAt(fd_, buffer_.data(), buffer_.size(), position_);
        if (n <= 0) {
            filled_ = 0;
            break;
        }
        read_start_ = position_;
        filled_ = static_cast<std::size_t>(n);
    }
    return done;
}

int BufferedFile::Write(const void* data, std::size_t size) {
    const auto* in = static_cast<const char*>(data);
    filled_ = 0;  // what was read ahead may no longer be what the file holds
    if (write_behind_ && size < buffer_.size()) {
        const bool follows =
            pending_ != 0 && pending_start_ + static_cast<off_t>(pending_) == position_;
        if ((!follows || pending_ + size > buffer_.size()) && !WritePending()) return 0;
        if (pending_ == 0) pending_start_ = position_;
        std::memcpy(buffer_.data() + pending_, in, size);
        pending_ += size;
        position_ += static_cast<off_t>(size);
        return 1;
    }
    if (!WritePending() || !WriteAllAt(fd_, in, size, position_)) return 0;
    position_ += static_cast<off_t>(size);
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
