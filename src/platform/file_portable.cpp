// SPDX-License-Identifier: Apache-2.0
// The parts of file access that rest only on the system's half (File,
// GetFileStatus, AtomicFileWriter): one code for both systems.
#include <cstring>

#include "platform/file.h"
#include "platform/io_faults.h"
#include "platform/memory.h"

namespace vesk2::platform {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;

}  // namespace

bool PathExists(const char16_t* path) {
    FileStatus status;
    return GetFileStatus(path, &status);
}

const char* WriteProtectionText(WriteProtection protection) {
    switch (protection) {
        case WriteProtection::Protected:
            return "protected";
        case WriteProtection::OwnedByOther:
            return "owned by another user";
        case WriteProtection::WritableByOthers:
            return "writable by group or others";
        case WriteProtection::NoStatus:
            break;
    }
    return "status unreadable";
}

// Bytes still in the buffer are dropped here, not written; a caller who wants them kept, and wants
// to learn of a failure, must call Close first.
File::~File() {
    Discard();
}

bool File::WriteStep(const unsigned char* data, std::size_t length) {
    return !IoStepFails(IoStep::Write) && WriteOut(data, length);
}

bool File::FlushBuffer() {
    if (used_ == 0) return !failed_;
    if (!failed_ && !WriteStep(buffer_, used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

bool File::Write(const void* data, std::size_t length) {
    if (fd_ < 0 || failed_) return false;
    if (length == 0) return true;
    if (!data) return false;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    if (!buffer_) {
        // Without a buffer every piece goes straight to the file: slower,
        // the same bytes, so the failure changes no result.
        MemBenignScope benign;
        buffer_ = static_cast<unsigned char*>(MemAlloc(kWriteBufferSize));
    }
    if (!buffer_ || length >= kWriteBufferSize) {
        // Large pieces (or no room for a buffer) go straight to the file.
        if (!FlushBuffer()) return false;
        if (!WriteStep(in, length)) failed_ = true;
        return !failed_;
    }
    if (used_ + length > kWriteBufferSize && !FlushBuffer()) return false;
    std::memcpy(buffer_ + used_, in, length);
    used_ += length;
    return true;
}

bool File::Flush() {
    return fd_ >= 0 && FlushBuffer();
}

ReadFileResult ReadFileLimited(const char16_t* path, std::uint64_t maximum, unsigned char** data,
                               std::size_t* size) {
    if (!data || !size) return ReadFileResult::StatFailed;
    *data = nullptr;
    *size = 0;
    FileStatus status;
    if (!GetFileStatus(path, &status)) return ReadFileResult::StatFailed;
    // The size checked here also sets the block and the read length, so a file that grows
    // afterwards is still read only up to this size.
    if (status.size > maximum) return ReadFileResult::TooLarge;
    File file;
    if (!file.OpenRead(path)) return ReadFileResult::OpenFailed;
    // A folder opens but cannot be read as a file.
    if (status.isDirectory) return ReadFileResult::ReadFailed;
    std::size_t length = static_cast<std::size_t>(status.size);
    auto* block = static_cast<unsigned char*>(MemAlloc(length));
    if (!block) return ReadFileResult::NoMemory;
    // A file that shrank since its status was read reads short.
    if (file.Read(block, length) != static_cast<std::int64_t>(length)) {
        // The outputs still hold null and 0 from the start, so the caller has nothing to free.
        MemFree(block);
        return ReadFileResult::ReadFailed;
    }
    *data = block;
    *size = length;
    return ReadFileResult::Ok;
}

// After a Commit the temporary name is empty, so Abort finds nothing to remove.
AtomicFileWriter::~AtomicFileWriter() {
    Abort();
}

bool ReplaceFile(const char16_t* path, const void* data, std::size_t length, std::uint32_t mode) {
    AtomicFileWriter writer;
    if (!writer.Begin(path, mode)) return false;
    // On an early return the writer's destructor removes the temporary file and the target stays
    // as it was.
    if (!writer.Output().Write(data, length)) return false;
    return writer.Commit();
}

}  // namespace vesk2::platform
