// SPDX-License-Identifier: Apache-2.0
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/registry_text.h"
#include "platform/registry_value.h"

namespace vesk2::platform {
namespace {

// 16 MiB, or 16777216 bytes; a file of exactly this size is still read.
constexpr std::size_t kMaxHiveBytes = 16u << 20;

void ReportIgnoredHive(const std::string& path, const char* why) {
    DebugOutputNarrow("vesk2 registry: ignoring hive '" + path + "': " + why + "\n");
}

// Reads the hive file whole; false (silently) when it does not exist.
bool LoadHive(RegistryHive hive, std::vector<std::uint8_t>* bytes, std::string* path) {
    *path = RegistryHivePath(hive);
    // No known location is treated like a missing file, without a report.
    if (path->empty()) return false;
    int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing file or parent folder is the normal state of a machine without a hive, so only
        // other errors are reported.
        if (errno != ENOENT && errno != ENOTDIR) ReportIgnoredHive(*path, std::strerror(errno));
        return false;
    }
    struct stat st;
    // Asks the open descriptor and not the path, so the checks below concern the very file that is
    // read, even if the path is replaced meanwhile.
    bool ok = fstat(fd, &st) == 0;
    const char* why = "cannot read its status";
    if (ok && !S_ISREG(st.st_mode)) ok = false, why = "not a regular file";
    if (ok && st.st_size > off_t(kMaxHiveBytes)) ok = false, why = "too large";
    // The stricter rules cover the machine hive alone: a mode of 0664 disqualifies it, while a
    // user hive with that mode is read.
    if (ok && hive == RegistryHive::LocalMachine) {
        if (st.st_uid != 0 && st.st_uid != geteuid()) {
            ok = false, why = "not owned by root or by this user";
        } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
            ok = false, why = "writable by group or others";
        }
    }
    if (ok) {
        // The size taken above bounds the read, so bytes appended later are left out. If the file
        // shrank, read returns 0 early and the second resize drops the unfilled tail.
        bytes->resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < bytes->size()) {
            ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
        bytes->resize(done);
    }
    close(fd);
    if (!ok) ReportIgnoredHive(*path, why);
    return ok;
}

}  // namespace

// The environment variable wins over both standard places. An empty result, when no configuration
// folder is found, makes LoadHive return false.
std::string RegistryHivePath(RegistryHive hive) {
    std::string dir;
    if (EnvironmentValue("VESK2_REGISTRY_DIR", &dir)) {
        return dir + (hive == RegistryHive::LocalMachine ? "/machine.reg" : "/user.reg");
    }
    if (hive == RegistryHive::LocalMachine) return "/etc/kavrin/registry.reg";
    if (!XdgFolder("XDG_CONFIG_HOME", ".config", &dir)) return std::string();
    return dir + "/kavrin/registry.reg";
}

// Rebuilds the key from its nonempty components joined by single backslashes. In the Wow32 view of
// LocalMachine, "/Software//x/" becomes "Software\WOW6432Node\x": the spelling is kept, and
// doubled, leading and trailing separators vanish.
std::u16string RegistryViewKey(RegistryHive hive, std::u16string_view key, RegistryView view) {
    std::u16string normal;
    std::size_t start = 0;
    bool first = true;
    // Runs one step past the end, so the last component is closed like the ones before a
    // separator.
    for (std::size_t i = 0; i <= key.size(); ++i) {
        if (i < key.size() && key[i] != u'\\' && key[i] != u'/') continue;
        if (i > start) {
            std::u16string_view part = key.substr(start, i - start);
            if (!normal.empty()) normal.push_back(u'\\');
            normal.append(part);
            // Only the first component counts, so a SOFTWARE deeper in the path is not redirected.
            if (first && view == RegistryView::Wow32 && hive == RegistryHive::LocalMachine &&
                RegistryNameEquals(part, u"SOFTWARE")) {
                normal.append(u"\\WOW6432Node");
            }
            first = false;
        }
        start = i + 1;
    }
    return normal;
}

// The last word the hive file has on the value; false when it is absent.
bool RegistryQueryRaw(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                      RegistryView view, RegistryRawValue* out) {
    int saved = errno;
    bool found = false;
    // Loading and parsing allocate memory; the catch below turns an exception into an absent
    // value, so none reaches the caller.
    try {
        std::vector<std::uint8_t> bytes;
        std::string path;
        if (LoadHive(hive, &bytes, &path)) {
            std::u16string text;
            std::vector<RegistryRecord> records;
            std::size_t badLine = 0;
            const std::vector<std::u16string_view> roots =
                hive == RegistryHive::LocalMachine
                    ? std::vector<std::u16string_view>{u"HKEY_LOCAL_MACHINE", u"HKLM"}
                    : std::vector<std::u16string_view>{u"HKEY_CURRENT_USER", u"HKCU"};
            if (!DecodeRegistryFile(bytes.data(), bytes.size(), &text) ||
                !ParseRegistryText(text, roots, &records, &badLine)) {
                ReportIgnoredHive(path, ("malformed at line " + std::to_string(badLine)).c_str());
            } else {
                std::u16string wanted = RegistryViewKey(hive, key, view);
                // Records apply in file order and the loop never stops early, because a later one
                // can override an earlier. A value that is set, removed with its key and then set
                // again is found with its last data.
                for (const RegistryRecord& r : records) {
                    if (r.deletesKey) {
                        // Deleting a key also drops a value found earlier in a key beneath it,
                        // hence the test for containment and not equality.
                        if (RegistryKeyWithin(wanted, r.key)) found = false;
                        continue;
                    }
                    if (!RegistryNameEquals(r.name, name) || !RegistryKeyEquals(r.key, wanted)) {
                        continue;
                    }
                    // A record that deletes the value clears found but still fills out, so out has
                    // a meaning only when the result is true.
                    found = !r.deleted;
                    out->type = r.type;
                    out->data = r.data;
                }
            }
        }
    } catch (...) {
        found = false;  // out of memory: the value cannot be read
    }
    errno = saved;
    return found;
}

}  // namespace vesk2::platform
