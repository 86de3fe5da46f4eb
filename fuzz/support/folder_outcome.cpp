// SPDX-License-Identifier: Apache-2.0
#include "folder_outcome.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "platform/text.h"
#include "producer/hash.h"
#include "support/fuzz_checks.h"

namespace fuzzsupport {
namespace {

namespace fs = std::filesystem;
namespace pr = vesk2::producer;

enum Which { kValid, kInvalid, kMissing, kExtra };
const char* const kListNames[] = {"valid", "invalid", "missing", "extra"};

[[noreturn]] void FindingAbout(const std::string& name, const char* what) {
    std::fprintf(stderr, "entry: %s\n", name.c_str());
    Finding(what);
}

// An entry of the body under its path (the folder joined with its names).
struct Listed {
    bool isDirectory = false;
    std::string second;  // a file's second atom
    std::string digest;  // a file's digest
};

// The body's entries by path. False when some name cannot be followed from
// the body to the lists: one that is not well-formed UTF-8 (the library
// decodes it, so its name in a list is not its bytes) or an entry of
// another shape (which the library refuses anyway).
bool Collect(const pr::Sexp& list, std::size_t first, const std::string& at,
             std::map<std::string, Listed>* entries) {
    bool followed = true;
    for (std::size_t i = first; i < list.items.size(); ++i) {
        const pr::Sexp& entry = list.items[i];
        const std::string_view kind = pr::NameOf(entry);
        const bool isDirectory = kind == "dir";
        if ((!isDirectory && kind != "file") || entry.items.size() < 3 ||
            (!isDirectory && entry.items.size() != 4) || entry.items[1].isList ||
            entry.items[2].isList || (!isDirectory && entry.items[3].isList)) {
            followed = false;
            continue;
        }
        const std::string& name = entry.items[1].bytes;
        if (vesk2::platform::ToUtf8(vesk2::platform::ToUtf16(name)) != name) {
            followed = false;
            continue;
        }
        const std::string path = at + "/" + name;
        Listed listed;
        listed.isDirectory = isDirectory;
        if (isDirectory) {
            followed = Collect(entry, 3, path, entries) && followed;
        } else {
            listed.second = entry.items[2].bytes;
            listed.digest = entry.items[3].bytes;
        }
        entries->emplace(path, listed);
    }
    return followed;
}

// The path as the manifest spells it (a list names the file opened, which
// may be spelt otherwise where a name matched without regard to case).
std::string ListedPath(const FileItem* item) {
    return item->reservedWide ? vesk2::platform::ToUtf8(item->reservedWide) : item->nameUtf8;
}

// True when the name is the folder or lies inside it, with no ".." that
// could lead out.
bool InsideFolder(const std::string& folder, const std::string& name) {
    if (name.compare(0, folder.size(), folder) != 0) return false;
    const std::string rest = name.substr(folder.size());
    if (!rest.empty() && rest[0] != '/') return false;
    for (const auto& part : fs::path(rest)) {
        if (part == "..") return false;
    }
    return true;
}

// The SHA-256 of a regular file on disk (not through a link), or nothing.
std::optional<std::string> DigestOnDisk(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
    try {
        return pr::FileSha256(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether the file at `path` is what the entry describes: its digest and,
// where the manifest declares sizes, its size.
bool Matches(const std::string& path, const Listed& entry, bool declaresSizes) {
    const std::optional<std::string> digest = DigestOnDisk(path);
    if (!digest || *digest != entry.digest) return false;
    if (!declaresSizes) return true;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || entry.second.empty() || entry.second.size() > 19) return false;
    std::uint64_t declared = 0;
    for (char c : entry.second) {
        if (c < '0' || c > '9') return false;
        declared = declared * 10 + std::uint64_t(c - '0');
    }
    return declared == size;
}

}  // namespace

void CheckFolderOutcome(const FolderOutcome& outcome) {
    const FileItem* const lists[] = {outcome.valid, outcome.invalid, outcome.missing,
                                     outcome.extra};
    std::map<std::string, int> seen;  // the name on disk, its list
    // The paths as the manifest spells them: of every entry but the extra
    // ones, of the valid ones, of the extra folders.
    std::set<std::string> listedPaths, validPaths, extraFolders;
    bool any[4] = {};
    for (int which = 0; which < 4; ++which) {
        for (const FileItem* item = lists[which]; item; item = item->next) {
            Check(item->name && item->nameUtf8, "an entry without its names");
            any[which] = true;
            const std::string name = item->nameUtf8;
            const auto [at, added] = seen.emplace(name, which);
            if (!added && at->second != which) {
                std::fprintf(stderr, "lists %s and %s\n", kListNames[at->second],
                             kListNames[which]);
                FindingAbout(name, "a name in two lists");
            }
            if (which != kExtra) listedPaths.insert(ListedPath(item));
            if (which == kValid) validPaths.insert(ListedPath(item));
            if (which == kExtra && item->isDirectory) extraFolders.insert(ListedPath(item));
            if (!InsideFolder(outcome.folder, name))
                FindingAbout(name, "a listed path outside the folder");
            std::error_code ec;
            const auto status = fs::symlink_status(name, ec);
            if ((which == kValid || which == kExtra) && !fs::exists(status))
                FindingAbout(name, "a valid or extra entry that is not on disk");
            if (which == kValid && !item->isDirectory && !fs::is_regular_file(status))
                FindingAbout(name, "a valid file entry that is no file");
        }
    }

    const bool filled = any[kValid] || any[kInvalid] || any[kMissing] || any[kExtra];
    const std::uint32_t fromLists = any[kInvalid]                         ? VESK2_ERR_HASH_MISMATCH
                                    : any[kMissing]                       ? VESK2_ERR_FILE_NOT_FOUND
                                    : any[kExtra] && !outcome.extraPasses ? VESK2_ERR_EXTRA_FILES
                                                                          : 0;
    if (filled && outcome.code != fromLists) {
        std::fprintf(stderr, "code %u, the lists give %u\n", outcome.code, fromLists);
        Finding("a result code the lists do not give");
    }
    if (!filled && outcome.codeOfCheckOnly) {
        Check(outcome.code != VESK2_ERR_HASH_MISMATCH && outcome.code != VESK2_ERR_FILE_NOT_FOUND &&
                  outcome.code != VESK2_ERR_EXTRA_FILES,
              "a code of differing entries with empty lists");
    }
    // Only a body that was checked has outcomes to compare with it.
    if (!filled || !outcome.body) return;

    std::map<std::string, Listed> entries;
    const bool followed = Collect(*outcome.body, 2, outcome.folder, &entries);
    for (int which : {kValid, kInvalid}) {
        for (const FileItem* item = lists[which]; item; item = item->next) {
            if (item->isDirectory) continue;
            const std::string path = ListedPath(item);
            const auto it = entries.find(path);
            if (it == entries.end() || it->second.isDirectory) {
                if (followed) FindingAbout(path, "a valid or invalid file the body does not list");
                continue;
            }
            const bool matches = Matches(item->nameUtf8, it->second, outcome.declaresSizes);
            if (which == kValid && !matches)
                FindingAbout(path, "a valid file whose digest or size is not its entry's");
            if (which == kInvalid && matches)
                FindingAbout(path, "an invalid file whose digest and size are its entry's");
        }
    }
    for (const FileItem* item = outcome.missing; item; item = item->next) {
        const std::string path = ListedPath(item);
        const auto it = entries.find(path);
        if (!item->isDirectory && it != entries.end() && !it->second.isDirectory &&
            DigestOnDisk(path))
            FindingAbout(path, "a missing file that is on disk under its own name");
    }
    for (const auto& [path, entry] : entries) {
        // A listed folder whose only differences are extra entries is extra.
        if (!listedPaths.count(path) && !(entry.isDirectory && extraFolders.count(path)))
            FindingAbout(path, "an entry of the body in no list");
        if (!entry.isDirectory && Matches(path, entry, outcome.declaresSizes) &&
            !validPaths.count(path))
            FindingAbout(path, "a file that matches its entry is not valid");
    }
}

}  // namespace fuzzsupport
