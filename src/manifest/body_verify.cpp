// The check of a body tree against the folder on disk.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/dir_list.h"
#include "base/path_routines.h"
#include "logging/log.h"
#include "manifest/body_checks.h"
#include "manifest/verify_progress.h"
#include "spki/file_digest.h"

namespace KvVesk2 {
namespace {

constexpr const char16_t* kFunction = u"VerifyObjects";

struct DiskEntry {
    const char16_t* name;
    bool isDirectory;
};

// The entries of a folder on disk, in NameLess order; `listed` is false when
// the folder could not be listed. The names are kept one after another in
// one text, so that a listing costs a few blocks rather than one per entry.
struct DiskListing {
    bool listed = false;
    std::u16string names;
    std::vector<DiskEntry> entries;
};

class ListingCloser {
  public:
    explicit ListingCloser(DirList* list) : list_(list) {}
    ~ListingCloser() { DirListClose(list_); }
    ListingCloser(const ListingCloser&) = delete;
    ListingCloser& operator=(const ListingCloser&) = delete;

  private:
    DirList* list_;
};

void ListFolder(const char16_t* path, DiskListing* listing) {
    DirList list = nullptr;
    std::int32_t r = DirListOpenAnyLength(&list, path, u"*");
    if (r == std::int32_t(VESK2_ERR_MEM_ALLOC)) throw std::bad_alloc();
    if (r != 0) return;
    ListingCloser closer(&list);
    // Offsets while the text grows; pointers once it is complete.
    std::vector<std::size_t> offsets;
    offsets.reserve(64);
    listing->entries.reserve(64);
    listing->names.reserve(64 * 16);
    while (const char16_t* name = DirListNext(list, false)) {
        offsets.push_back(listing->names.size());
        listing->names.append(name);
        listing->names.push_back(u'\0');
        listing->entries.push_back({nullptr, DirListIsDirectory(list)});
    }
    for (std::size_t i = 0; i < offsets.size(); ++i)
        listing->entries[i].name = listing->names.data() + offsets[i];
    listing->listed = true;
    std::stable_sort(
        listing->entries.begin(), listing->entries.end(),
        [](const DiskEntry& a, const DiskEntry& b) { return NameLess(a.name, b.name); });
}

WideText Joined(const char16_t* a, const char16_t* b) {
    WideText path(PathJoin(nullptr, 0, a, b));
    if (!path) throw std::bad_alloc();
    return path;
}

// The outcome of a listed file found on disk as `diskName` (null: not
// found). `recordPath` is the file's path as recorded; it is read from
// when the disk spells the folder and the name the same way.
std::uint32_t CheckFile(const BodyDirectory& directory, const BodyFile& file,
                        const char16_t* diskName, bool sameFolderPath, const char16_t* recordPath) {
    if (!diskName) return kStatusMissing;
    WideText diskPath;
    const char16_t* readPath = recordPath;
    if (!sameFolderPath || !SameUnits(diskName, file.name.get())) {
        diskPath = Joined(directory.diskPath.get(), diskName);
        readPath = diskPath.get();
    }
    std::uint8_t digest[kBodyDigestLength];
    std::uint32_t length = sizeof digest;
    const std::uint64_t* crypto = directory.context ? &directory.context->cryptoHandle : nullptr;
    std::uint32_t r = FileDigest(readPath, digest, &length, crypto);
    if (r == VESK2_ERR_MEM_ALLOC) throw std::bad_alloc();
    ReportFileChecked(readPath);
    if (r == 0 && length == file.digestLength && std::memcmp(digest, file.digest, length) == 0)
        return kStatusValid;
    return r == VESK2_ERR_FILE_OPEN ? kStatusMissing : kStatusInvalid;
}

}  // namespace

std::uint32_t VerifyObjects(BodyDirectory& directory, int depth, BodyResults& results,
                            bool topFoldersOnly) {
    const std::size_t start = results.size();
    Vesk2Context* context = directory.context;
    DiskListing disk;
    ListFolder(directory.diskPath.get(), &disk);
    const bool sameFolderPath = SameUnits(directory.diskPath.get(), directory.name.get());

    // Every array is sized before it is filled: a folder of many files
    // would otherwise regrow each of them many times.
    std::vector<const char16_t*> diskFiles, diskFolders;
    std::vector<std::size_t> diskFileAt, diskFolderAt;
    diskFiles.reserve(disk.entries.size());
    diskFileAt.reserve(disk.entries.size());
    for (std::size_t i = 0; i < disk.entries.size(); ++i) {
        const DiskEntry& entry = disk.entries[i];
        (entry.isDirectory ? diskFolders : diskFiles).push_back(entry.name);
        (entry.isDirectory ? diskFolderAt : diskFileAt).push_back(i);
    }
    std::vector<bool> taken(disk.entries.size(), false);

    // Files, in sorted order.
    std::vector<const BodyFile*> files;
    std::vector<const char16_t*> fileNames;
    files.reserve(directory.files.items.size());
    fileNames.reserve(directory.files.items.size());
    for (const auto& file : directory.files.items) {
        if (directory.IsIgnored(file.name.get(), false)) continue;
        files.push_back(&file);
        fileNames.push_back(file.name.get());
    }
    std::vector<bool> fileTaken;
    std::vector<std::ptrdiff_t> filePartner = PairNames(fileNames, diskFiles, &fileTaken);
    for (std::size_t j = 0; j < fileTaken.size(); ++j) {
        if (fileTaken[j]) taken[diskFileAt[j]] = true;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Without a listing the file is looked for by its own name.
        const char16_t* diskName = filePartner[i] >= 0 ? diskFiles[std::size_t(filePartner[i])]
                                   : disk.listed       ? nullptr
                                                       : fileNames[i];
        WideText path = Joined(directory.name.get(), fileNames[i]);
        std::uint32_t status =
            CheckFile(directory, *files[i], diskName, sameFolderPath, path.get());
        kv_orn_log_write(5,
                         status == kStatusValid     ? u"%s: %s is valid"
                         : status == kStatusMissing ? u"%s: %s is missing"
                                                    : u"%s: %s is invalid",
                         kFunction, path.get());
        RecordEntry(results, status, 0, path.release(), context);
    }

    // Subfolders, in sorted order.
    std::vector<BodyDirectory*> folders;
    std::vector<const char16_t*> folderNames;
    folders.reserve(directory.subfolders.items.size());
    folderNames.reserve(directory.subfolders.items.size());
    for (const auto& folder : directory.subfolders.items) {
        if (directory.IsIgnored(folder->name.get(), true)) continue;
        folders.push_back(folder.get());
        const char16_t* entryName = FileNamePart(folder->name.get());
        folderNames.push_back(entryName ? entryName : folder->name.get());
    }
    std::vector<bool> folderTaken;
    std::vector<std::ptrdiff_t> folderPartner = PairNames(folderNames, diskFolders, &folderTaken);
    for (std::size_t j = 0; j < folderTaken.size(); ++j) {
        if (folderTaken[j]) taken[diskFolderAt[j]] = true;
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        BodyDirectory& folder = *folders[i];
        const char16_t* diskName =
            folderPartner[i] >= 0 ? diskFolders[std::size_t(folderPartner[i])] : folderNames[i];
        folder.diskPath = Joined(directory.diskPath.get(), diskName);
        std::uint32_t r = VerifyObjects(folder, depth + 1, results, topFoldersOnly);
        std::uint32_t status = r == 0                       ? kStatusValid
                               : r == VESK2_ERR_EXTRA_FILES ? kStatusExtra
                                                            : kStatusInvalid;
        WideText path(DuplicateText(folder.name.get()));
        RecordEntry(results, status, 1, path.release(), context);
    }

    // In a manifest that signs folders, the top folder may hold more.
    if (depth == 0 && topFoldersOnly) return AggregateCode(results, start);

    if (!disk.listed) {
        kv_orn_log_write(5, u"%s: Cannot open %s", kFunction, directory.name.get());
        RecordEntry(results, kStatusInvalid, 1, DuplicateText(directory.name.get()), context);
        return AggregateCode(results, start);
    }
    for (std::size_t i = 0; i < disk.entries.size(); ++i) {
        const DiskEntry& entry = disk.entries[i];
        if (taken[i] || directory.IsIgnored(entry.name, true)) continue;
        WideText path = Joined(directory.name.get(), entry.name);
        kv_orn_log_write(5, u"%s: Extra entry: %s", kFunction, path.get());
        RecordEntry(results, kStatusExtra, entry.isDirectory ? 1 : 0, path.release(), context);
    }
    return AggregateCode(results, start);
}

}  // namespace KvVesk2
