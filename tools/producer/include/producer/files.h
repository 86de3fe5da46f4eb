// SPDX-License-Identifier: Apache-2.0
// Whole-file reading and writing for the toolkit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vesk2::producer {

std::string ReadFile(const std::filesystem::path& path);

// Reads a file in pieces of up to 32768 bytes, handing each to `piece`;
// throws Error "cannot read PATH" when it cannot be opened or read. It
// reads through the system's file descriptors rather than a stream, as
// streams take the C library's one lock of all open streams when they open
// and close, which threads hashing many small files at once would share.
void ReadInPieces(const std::filesystem::path& path,
                  const std::function<void(const char* bytes, std::size_t length)>& piece);

// Who may read a file the toolkit writes.
enum class FileAccess {
    kPublic,   // mode 0644 less the umask: never writable by the group or others
    kPrivate,  // mode 0600 exactly, from its creation (a secret)
};
// What becomes of a file (or link, or anything else) already at the path.
enum class Existing {
    kReplace,  // replaced whole; a link is replaced, never followed
    kRefuse,   // an error, "exists already (use --force)"; the file is left alone
};

// Writes a file as a crash cannot tear it: the bytes go to a new temporary
// file beside the target (created exclusively, never through a link),
// which is flushed to disk and then renamed to the target. Until that
// rename the old file stays whole; readers see the old file or the new
// one, never a part. The temporary is removed when anything fails.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileAccess access, Existing existing);
// A public file, replacing what is there.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// A secret (FileAccess::kPrivate); an existing file is refused unless
// replace is set.
void WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, bool replace);
// The UTF-8 text of a path, for names and messages (path::string() is not
// bound to be UTF-8 where the system's paths are UTF-16).
std::string PathText(const std::filesystem::path& path);

}  // namespace vesk2::producer
