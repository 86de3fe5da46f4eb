// Whole-file reading and writing for the toolkit.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk2::producer {

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// Writes a secret: the file is created with mode 0600 and never through an
// existing file or link. An existing file is refused unless replace is set,
// in which case it is removed first.
void WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, bool replace);
// The UTF-8 text of a path, for names and messages (path::string() is not
// bound to be UTF-8 where the system's paths are UTF-16).
std::string PathText(const std::filesystem::path& path);

}  // namespace vesk2::producer
