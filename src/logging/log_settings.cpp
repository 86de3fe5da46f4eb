// SPDX-License-Identifier: Apache-2.0
#include "logging/log_settings.h"

#include "platform/known_folders.h"
#include "platform/path_separator.h"
#include "platform/registry.h"

namespace vesk2::log {
namespace {

using vesk2::platform::RegistryHive;
using vesk2::platform::RegistryView;

// Works out where a log file lives and what it is called, from registry values and known folders,
// and reads its numeric settings. FindLogRoot tries its sources in order through ReadRoot and
// Expand, and its root is what MakeLogPath builds on; the full path made there is the kind of text
// LogMutexName and GenerationName take. The functions share no state. Those that return a bool
// write their output texts only on success.
constexpr std::u16string_view kLoggingKey = u"SOFTWARE\\Kavrin\\ORN\\Logging";
constexpr std::u16string_view kShellFolders =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::size_t kMaxText = 260;   // a registry text, with its terminator
constexpr std::size_t kMaxPath = 4096;  // a file path, with its terminator

// `result` doubles as the default and comes back unchanged when the read fails. A caller that
// passes kSettingAbsent therefore can't tell a stored 0xFFFFFFFF from a missing value.
std::uint32_t ReadAt(const std::u16string& key, const char16_t* value, std::uint32_t result) {
    std::uint32_t found = 0;
    if (vesk2::platform::RegistryReadDword(RegistryHive::LocalMachine, key, value, &found,
                                           RegistryView::Wow32)) {
        return found;
    }
    return result;
}

// A text value counts as found when it fits in 260 units with its
// terminator and is not empty. Registry values keep the Windows form, so
// '\' separates their folders on Linux too; a known folder put in by
// expansion is a path of the system's own and is taken as it is.
bool ReadRoot(RegistryHive hive, std::u16string_view key, const char16_t* value, RegistryView view,
              std::u16string* root) {
    std::u16string text;
    bool expandable = false;
    if (!vesk2::platform::RegistryReadString(hive, key, value, &text, &expandable, view))
        return false;
    // Has to run before the expansion, or a '\' inside the inserted folder would be changed as
    // well.
    for (char16_t& c : text) {
        if (c == vesk2::platform::kOtherSeparator) c = vesk2::platform::kPathSeparator;
    }
    if (expandable) text = vesk2::platform::ExpandFolderVariables(text);
    // Tested after the expansion, so the limit applies to the final text: 259 units pass, 260
    // don't.
    if (text.empty() || text.size() >= kMaxText) return false;
    *root = text;
    return true;
}

bool Expand(std::u16string_view variable, std::u16string* root) {
    std::u16string text = vesk2::platform::ExpandFolderVariables(variable);
    // Left unexpanded, it would name a folder relative to the working one.
    if (text.empty() || text == variable || text.size() >= kMaxText) return false;
    *root = text;
    return true;
}

}  // namespace

std::uint32_t ReadLogSetting(const char16_t* value, const char16_t* component, const char16_t* name,
                             std::uint32_t fallback) {
    std::u16string key(kLoggingKey);
    std::uint32_t result = kSettingAbsent;
    try {
        // With 3 stored under the component key and nothing under the name key, the first read
        // gives kSettingAbsent, the second gives 3 and the third is skipped.
        result = ReadAt(key + u"\\" + component + u"\\" + name, value, result);
        if (result == kSettingAbsent) result = ReadAt(key + u"\\" + component, value, result);
        // `fallback` comes in only at this last level, so a 0xFFFFFFFF stored here is returned as
        // a real value.
        if (result == kSettingAbsent) result = ReadAt(key, value, fallback);
    } catch (...) {
        result = fallback;  // out of memory: nothing could be read
    }
    return result;
}

// The || chains stop at the first source that succeeds, so their order is the precedence. A failed
// source leaves *root alone. `lowIntegrity` has no effect on the machine-wide root.
bool FindLogRoot(bool perUser, bool lowIntegrity, std::u16string* root) {
    bool found = false;
    if (perUser) {
        // At low integrity this folder is tried even before the configured RootPath.
        found = (lowIntegrity &&
                 ReadRoot(RegistryHive::CurrentUser, kShellFolders,
                          u"{A520A1A4-1780-4FF6-BD18-167343C5AF16}", RegistryView::Native, root)) ||
                ReadRoot(RegistryHive::CurrentUser, kLoggingKey, u"RootPath", RegistryView::Wow32,
                         root) ||
                ReadRoot(RegistryHive::CurrentUser, kShellFolders, u"Local AppData",
                         RegistryView::Native, root) ||
                Expand(u"%LOCALAPPDATA%", root);
    } else {
        found = ReadRoot(RegistryHive::LocalMachine, kLoggingKey, u"RootPath", RegistryView::Wow32,
                         root) ||
                ReadRoot(RegistryHive::LocalMachine, kShellFolders, u"Common AppData",
                         RegistryView::Native, root) ||
                Expand(u"%ProgramData%", root);
    }
    // Trailing separators are then cut, since MakeLogPath adds its own: "/var/log//" becomes
    // "/var/log". The size test keeps a root of "/" from ending up empty.
    if (!found) return false;
    while (root->size() > 1 && root->back() == vesk2::platform::kPathSeparator) root->pop_back();
    return true;
}

bool MakeLogPath(const std::u16string& root, const char16_t* component, const char16_t* name,
                 std::u16string* path, std::u16string* kavrinFolder) {
    const std::u16string sep(1, vesk2::platform::kPathSeparator);
    std::u16string folder = root + sep + u"Kavrin";
    // The separator and "Kavrin" add 7 units, so a root may have at most 252. ReadRoot accepts up
    // to 259, so a root that was found can still be refused here.
    if (folder.size() >= kMaxText) return false;
    std::u16string full = folder + sep + u"Log" + sep + component + sep + name + u".log";
    if (full.size() >= kMaxPath) return false;
    *path = std::move(full);
    *kavrinFolder = std::move(folder);
    return true;
}

std::u16string LogMutexName(const std::u16string& path, bool lowIntegrity) {
    std::u16string name = lowIntegrity ? u"Local\\KvOrnLogging_" : u"Global\\KvOrnLogging_";
    // Only the path is converted; the '\' after "Global" or "Local" must stay, because Windows
    // reads it as the end of the namespace prefix. "/var/a.log" gives
    // "Global\KvOrnLogging__var_a.log".
    for (char16_t c : path) name.push_back(c == u'\\' || c == u'/' ? u'_' : c);
    return name;
}

std::u16string GenerationName(const std::u16string& path, std::uint32_t generation) {
    if (generation == 0) return path;
    std::u16string number;
    // Digits come out lowest first and are put in front: 120 grows as "0", "20", "120".
    for (std::uint32_t g = generation; g != 0; g /= 10)
        number.insert(number.begin(), u'0' + g % 10);
    std::size_t sep = path.find_last_of(u"\\/");
    std::size_t dot = path.find_last_of(u'.');
    // A dot before the last separator belongs to a folder, not to the file name. Generation 2 of
    // "/a.b/log" is "/a.b/log.2", while "/logs/app.log" gives "/logs/app.2.log".
    if (dot == std::u16string::npos || (sep != std::u16string::npos && dot < sep)) {
        return path + u"." + number;
    }
    return path.substr(0, dot) + u"." + number + path.substr(dot);
}

}  // namespace vesk2::log
