// SPDX-License-Identifier: Apache-2.0
#include "manifest/verify_progress.h"

#include "platform/file.h"

namespace vesk2::manifest {
namespace {

thread_local VerifyProgress* current = nullptr;

}  // namespace

ProgressScope::ProgressScope(VerifyProgress* progress) : saved_(current) {
    current = progress;
}

ProgressScope::~ProgressScope() {
    current = saved_;
}

void ReportFileChecked(const char16_t* path) {
    VerifyProgress* progress = current;
    if (!progress || !progress->callback) return;
    vesk2::platform::FileStatus status;
    // A path whose status cannot be read adds no bytes, but the file still counts.
    if (path && vesk2::platform::GetFileStatus(path, &status) && !status.isDirectory)
        progress->bytes += status.size;
    ++progress->files;
    progress->callback(progress->user, progress->files, progress->bytes);
}

}  // namespace vesk2::manifest
