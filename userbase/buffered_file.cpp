// Buffered reads and direct writes on a record file's descriptor.
#include "userbase/buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

BufferedFile::~BufferedFile() {
    if (fd_ >= 0) ::close(fd_);
}

int BufferedFile::DropReadAhead() {
    if (filled_ != 0) {
        filled_ = next_ = 0;
        if (::lseek(fd_, position_, SEEK_SET) < 0) return 0;
    }
    return 1;
}

int BufferedFile::SetBuffer(std::span<char> buffer) {
    const int ok = DropReadAhead();
    buffer_ = buffer;
    return ok;
}

int BufferedFile::Seek(off_t offset) {
    filled_ = next_ = 0;
    if (::lseek(fd_, offset, SEEK_SET) < 0) return 0;
    position_ = offset;
    return 1;
}

std::size_t BufferedFile::ReadThroughBuffer(void* data, std::size_t size) {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        if (next_ == filled_) {
            if (size - done >= buffer_.size()) {
                // A request as large as the buffer goes straight to the file.
                const ssize_t n = ::read(fd_, out + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
                position_ += n;
                continue;
            }
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            filled_ = static_cast<std::size_t>(n);
            next_ = 0;
        }
        std::size_t take = filled_ - next_;
        if (take > size - done) take = size - done;
        std::memcpy(out + done, buffer_.data() + next_, take);
        next_ += take;
        done += take;
        position_ += static_cast<off_t>(take);
    }
    return done;
}

int BufferedFile::Write(const void* data, std::size_t size) {
    if (!DropReadAhead()) return 0;
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, in + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
    return 1;
}

off_t BufferedFile::Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}
