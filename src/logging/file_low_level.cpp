// SPDX-License-Identifier: Apache-2.0
#include "logging/file_low_level.h"

namespace vesk2::log {

FileLowLevel::~FileLowLevel() {
    Close();
}

bool FileLowLevel::Open(const char16_t* path, const vesk2::platform::SecurityModes* security) {
    if (IsOpen()) return false;
    int error = 0;
    if (!handle_.OpenForWriting(path, security, &error)) return false;
    if (!Prepare()) {
        Close();
        return false;
    }
    return true;
}

void FileLowLevel::Close() {
    handle_.Close();
    size_ = 0;
}

bool FileLowLevel::Write(const void* bytes, std::uint32_t length) {
    if (!IsOpen()) return false;
    std::size_t written = 0;
    // The result is not passed on, but a partial write still counts, so size_ follows the bytes
    // that really went out.
    handle_.Write(bytes, length, &written);
    size_ += written;
    return true;
}

std::uint64_t FileLowLevel::Size() {
    return size_;
}

bool FileLowLevel::SeekToEnd() {
    std::uint64_t end = 0;
    if (!handle_.SeekToEnd(&end)) return false;
    size_ = end;
    return true;
}

void FileLowLevel::Flush() {
    handle_.Flush();
}

bool FileLowLevel::IsOpen() {
    return handle_.IsOpen();
}

bool FileLowLevel::Prepare() {
    if (!SeekToEnd()) return false;
    // Only an empty file gets the mark, after which size_ is 2; a file with content is continued
    // as it is.
    if (size_ == 0) {
        static const unsigned char kByteOrderMark[2] = {0xFF, 0xFE};
        std::size_t written = 0;
        if (!handle_.Write(kByteOrderMark, 2, &written)) {
            size_ += written;
            return false;
        }
        size_ += written;
    }
    return true;
}

}  // namespace vesk2::log
