// SPDX-License-Identifier: Apache-2.0
#include "platform/known_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/environment.h"
#include "platform/registry_text.h"
#include "platform/text.h"

namespace vesk2::platform {
namespace {

// Makes the missing folders of the path, each with exactly `mode` whatever
// the umask; existing ones keep theirs.
void MakeFolders(const std::string& path, mode_t mode) {
    // Starts at 1 to skip the leading '/' and runs to the size itself so that the last component
    // is made too: "/a/b" gives "/a" at i = 2 and "/a/b" at i = 4.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string folder = path.substr(0, i);
        // Parents come first, since mkdir makes one level only. Failures are not reported, so
        // GetKnownFolder returns true even when the folder could not be made.
        if (mkdir(folder.c_str(), mode) == 0) chmod(folder.c_str(), mode);
    }
}

}  // namespace

bool GetKnownFolder(KnownFolder folder, std::u16string* path, bool create) {
    int saved = errno;
    std::string narrow;
    bool ok = false;
    mode_t mode = 0700;
    switch (folder) {
        case KnownFolder::RoamingAppData:
            ok = XdgFolder("XDG_CONFIG_HOME", ".config", &narrow);
            break;
        case KnownFolder::LocalAppData:
            ok = XdgFolder("XDG_DATA_HOME", ".local/share", &narrow);
            break;
        case KnownFolder::CommonAppData:
            ok = EnvironmentValue("VESK2_COMMON_APPDATA", &narrow) && narrow[0] == '/';
            // An unset or relative variable ends here, so this case always yields a path.
            if (!ok) narrow = "/var/lib", ok = true;
            mode = 0755;
            break;
    }
    if (ok) {
        while (narrow.size() > 1 && narrow.back() == '/') narrow.pop_back();
        if (create) MakeFolders(narrow, mode);
        *path = ToUtf16(narrow);
    }
    errno = saved;
    return ok;
}

// Goes through the text once, replacing each %NAME% it can resolve. Inserted values go straight to
// the output and are not searched for further variables.
std::u16string ExpandFolderVariables(std::u16string_view text) {
    static const struct {
        std::u16string_view name;
        KnownFolder folder;
    } kNames[] = {{u"LOCALAPPDATA", KnownFolder::LocalAppData},
                  {u"APPDATA", KnownFolder::RoamingAppData},
                  {u"ProgramData", KnownFolder::CommonAppData}};
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string_view::npos;
        // A '%' without a partner, or directly followed by another, is copied as a plain
        // character. In "%%APPDATA%" the first is kept and the second opens the name.
        if (close == std::u16string_view::npos || close == i + 1) {
            out.push_back(text[i++]);
            continue;
        }
        std::u16string_view name = text.substr(i + 1, close - i - 1);
        bool done = false;
        for (const auto& known : kNames) {
            std::u16string folder;
            // The known folders are tried before the environment, so a variable called APPDATA
            // counts only when the folder lookup fails.
            if (RegistryNameEquals(name, known.name) && GetKnownFolder(known.folder, &folder)) {
                out.append(folder);
                done = true;
                break;
            }
        }
        std::string value;
        if (!done && EnvironmentValue(ToUtf8(name).c_str(), &value)) {
            out.append(ToUtf16(value));
            done = true;
        }
        if (!done) {
            out.append(
                text.substr(i, close - i));  // keep "%NAME", the closing '%' may open another
            // Continues on the closing '%' itself: with X unset, "%X%APPDATA%" keeps "%X" and then
            // expands "%APPDATA%". As the name is not empty, i always moves forward.
            i = close;
            continue;
        }
        i = close + 1;
    }
    return out;
}

}  // namespace vesk2::platform
