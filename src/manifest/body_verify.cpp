// SPDX-License-Identifier: Apache-2.0
// The check of a body tree against the folder on disk.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure_account.h"
#include "base/path_routines.h"
#include "base/scoped_listing.h"
#include "logging/log.h"
#include "manifest/body_checks.h"
#include "manifest/digest_workers.h"
#include "manifest/verify_progress.h"
#include "platform/file.h"
#include "platform/name_case.h"
#include "platform/stream_names.h"

namespace vesk2::manifest {
using base::DuplicateText;
using base::FileNamePart;
using base::PathJoin;
using base::WideText;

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

// The memory result when the listing cannot be opened for lack of memory;
// any other failure leaves `listed` false.
platform::Result ListFolder(const char16_t* path, DiskListing* listing) {
    base::ScopedListing list;
    std::int32_t r = list.OpenAnyLength(path, u"*");
    if (r == std::int32_t(VESK2_ERR_MEM_ALLOC)) return platform::Result::Memory();
    if (r != 0) return platform::kOk;
    // Offsets while the text grows; pointers once it is complete.
    std::vector<std::size_t> offsets;
    offsets.reserve(64);
    listing->entries.reserve(64);
    listing->names.reserve(64 * 16);
    while (const char16_t* name = list.Next(false)) {
        offsets.push_back(listing->names.size());
        listing->names.append(name);
        listing->names.push_back(u'\0');
        listing->entries.push_back({nullptr, list.IsDirectory()});
    }
    if (list.RanOutOfMemory()) return platform::Result::Memory();
    for (std::size_t i = 0; i < offsets.size(); ++i)
        listing->entries[i].name = listing->names.data() + offsets[i];
    listing->listed = true;
    std::stable_sort(
        listing->entries.begin(), listing->entries.end(),
        [](const DiskEntry& a, const DiskEntry& b) { return NameLess(a.name, b.name); });
    return platform::kOk;
}

// Null when memory runs out.
WideText Joined(const char16_t* a, const char16_t* b) {
    return WideText(PathJoin(nullptr, 0, a, b));
}

// The path a listed file is read from, found on disk as `diskName`:
// `recordPath` (the file's path as recorded) when the disk spells the
// folder and the name the same way, else the disk's spelling, made in
// `diskPath`. Null when memory runs out.
const char16_t* ReadPath(const BodyDirectory& directory, const BodyFile& file,
                         const char16_t* diskName, bool sameFolderPath, const char16_t* recordPath,
                         WideText* diskPath) {
    if (sameFolderPath && SameUnits(diskName, file.name)) return recordPath;
    *diskPath = Joined(directory.diskPath.get(), diskName);
    return diskPath->get();
}

// The outcome of a listed file from the check of its digest, in *status;
// the memory result when the check ran out of memory. `seen` tells that the
// folder's listing holds the file (without a listing it is looked for by
// its name).
platform::Result DigestStatus(const DigestCheck& check, std::uint32_t* status, const char16_t* path,
                              bool seen) {
    if (check.result.IsMemory()) return platform::Result::Memory();
    *status = check.matches                         ? kStatusValid
              : check.result == VESK2_ERR_FILE_OPEN ? kStatusMissing
                                                    : kStatusInvalid;
    // Invalid because it could not be read, not for its digest.
    // (A size other than the declared one is a change, not a failed read.)
    if (*status == kStatusInvalid && !check.result.ok() && check.result != VESK2_ERR_HASH_MISMATCH)
        base::NoteEntry(VESK2_ENTRY_UNREADABLE, false, path);
    // A file the listing holds that cannot be opened (no permission, a FIFO
    // or device in its place) is listed missing; the account tells it as
    // unreadable, as it is there.
    if (*status == kStatusMissing && seen) base::NoteUnopenedFile(path);
    return platform::kOk;
}

// Why a folder could not be listed: it is not there (or cannot be: a null
// path), or unreadable.
Vesk2EntryKind UnlistedKind(const char16_t* diskPath) {
    return diskPath && platform::PathExists(diskPath) ? VESK2_ENTRY_UNREADABLE
                                                      : VESK2_ENTRY_MISSING;
}

void LogFile(std::uint32_t status, const char16_t* path) {
    if (status == kStatusValid)
        kv_orn_log_write(LogLevel::Debug, u"%s: %s is valid", kFunction, path);
    else if (status == kStatusMissing)
        kv_orn_log_write(LogLevel::Debug, u"%s: %s is missing", kFunction, path);
    else
        kv_orn_log_write(LogLevel::Debug, u"%s: %s is invalid", kFunction, path);
}

// Where the names of the system differ in case, a record names what is on
// disk: `path` becomes the disk's spelling `diskPath` when that differs, and
// `listed` the manifest's. Elsewhere the record keeps the manifest's
// spelling, which opens the same entry. `diskPath` is left as it is unless
// it is taken.
void NameAsOnDisk(WideText* path, WideText* diskPath, WideText* listed) {
    if (!platform::kNamesDifferInCase || !*diskPath || SameUnits(diskPath->get(), path->get()))
        return;
    *listed = std::move(*path);
    *path = std::move(*diskPath);
}

// A listed folder's path for its records, as NameAsOnDisk gives it. The
// memory result when a copy cannot be made.
platform::Result FolderPaths(const BodyDirectory& folder, WideText* path, WideText* listed) {
    path->reset(DuplicateText(folder.name.get()));
    if (!*path) return platform::Result::Memory();
    if (!platform::kNamesDifferInCase || SameUnits(folder.diskPath.get(), folder.name.get()))
        return platform::kOk;
    WideText disk(DuplicateText(folder.diskPath.get()));
    if (!disk) return platform::Result::Memory();
    NameAsOnDisk(path, &disk, listed);
    return platform::kOk;
}

std::uint32_t FolderStatus(std::uint32_t code) {
    if (code == VESK2_ERR_EXTRA_FILES) base::NoteExtraForContents();
    return code == 0 ? kStatusValid : code == VESK2_ERR_EXTRA_FILES ? kStatusExtra : kStatusInvalid;
}

// Makes the outcomes of the walk, in its order. On one thread each outcome
// is made as the walk reaches it: files hashed there and then, messages
// logged, records complete. With hashing workers the walk queues each file
// and makes its record without a status; Finish then takes the files'
// digests in the walk's order and makes every status and message as the
// walk on one thread would have. Each step gives the memory result when a
// block cannot be had; the records are then no outcome.
class Outcomes {
  public:
    Outcomes(BodyResults& results, DigestWorkers* workers)
        : results_(results), workers_(workers), first_(results.size()) {}

    std::size_t Mark() const { return results_.size(); }

    // A listed file, found on disk as `diskName` (null: not found); `seen`
    // when the folder's listing holds it, rather than it being looked for
    // by its name. The paths handed to these steps are never null.
    platform::Result File(const BodyDirectory& directory, const BodyFile& file,
                          const char16_t* diskName, bool seen, bool sameFolderPath, WideText path) {
        WideText diskPath, listed;
        const char16_t* read = nullptr;
        if (diskName) {
            read = ReadPath(directory, file, diskName, sameFolderPath, path.get(), &diskPath);
            if (!read) return platform::Result::Memory();
            // The record takes the path that is read (the block `read`
            // points to moves with it).
            if (diskPath.get() == read) NameAsOnDisk(&path, &diskPath, &listed);
        }
        if (!workers_) {
            std::uint32_t status = kStatusMissing;
            if (read) {
                const std::uint64_t* crypto =
                    directory.context ? &directory.context->cryptoHandle : nullptr;
                platform::Result r =
                    DigestStatus(CheckDigest(read, file, crypto), &status, path.get(), seen);
                if (!r.ok()) return r;
                ReportFileChecked(read);
            }
            LogFile(status, path.get());
            platform::Result r =
                RecordEntry(results_, status, 0, path.release(), directory.context);
            if (r.ok()) results_.back().listedName = std::move(listed);
            return r;
        }
        if (!read) return Defer({kLaterMissingFile, 0}, 0, std::move(path), directory.context);
        // The record holds the path, which the worker may read, before the
        // file is queued: nothing that fails after that frees it early.
        platform::Result r = Defer({seen ? kLaterSeenFile : kLaterFile, 0}, 0, std::move(path),
                                   directory.context, std::move(listed));
        if (!r.ok()) return r;
        std::size_t index = 0;
        r = workers_->Add(read, std::move(diskPath), file, &index);
        if (!r.ok()) return r;
        later_.back().value = std::uint32_t(index);
        return platform::kOk;
    }

    // A listed subfolder whose own outcomes are the records from `start` on.
    platform::Result Folder(std::size_t start, WideText path, WideText listed,
                            Vesk2Context* context) {
        if (!workers_) {
            std::uint32_t status = FolderStatus(AggregateCode(results_, start));
            platform::Result r = RecordEntry(results_, status, 1, path.release(), context);
            if (r.ok()) results_.back().listedName = std::move(listed);
            return r;
        }
        return Defer({kLaterFolder, std::uint32_t(start)}, 1, std::move(path), context,
                     std::move(listed));
    }

    platform::Result CannotList(const char16_t* diskPath, WideText path, Vesk2Context* context) {
        const Vesk2EntryKind kind = UnlistedKind(diskPath);
        if (!workers_) {
            kv_orn_log_write(LogLevel::Debug, u"%s: Cannot open %s", kFunction, path.get());
            base::NoteEntry(kind, true, path.get());
            return RecordEntry(results_, kStatusInvalid, 1, path.release(), context);
        }
        return Defer({kLaterCannotList, std::uint32_t(kind)}, 1, std::move(path), context);
    }

    platform::Result Extra(WideText path, bool isDirectory, Vesk2Context* context) {
        if (!workers_) {
            kv_orn_log_write(LogLevel::Debug, u"%s: Extra entry: %s", kFunction, path.get());
            return RecordEntry(results_, kStatusExtra, isDirectory ? 1 : 0, path.release(),
                               context);
        }
        return Defer({kLaterExtra, 0}, isDirectory ? 1 : 0, std::move(path), context);
    }

    // The statuses and messages left for the end, in the walk's order.
    platform::Result Finish() {
        if (!workers_) return platform::kOk;
        workers_->Flush();
        for (std::size_t i = 0; i < later_.size(); ++i) {
            BodyObject& record = results_[first_ + i];
            const Later& step = later_[i];
            switch (step.kind) {
                case kLaterSeenFile:
                case kLaterFile: {
                    platform::Result r =
                        DigestStatus(workers_->Outcome(step.value), &record.status,
                                     record.name.get(), step.kind == kLaterSeenFile);
                    if (!r.ok()) return r;
                    // Progress is told here, on the calling thread, in the
                    // walk's order, as one thread tells it.
                    ReportFileChecked(workers_->Path(step.value));
                    LogFile(record.status, record.name.get());
                    break;
                }
                case kLaterMissingFile:
                    record.status = kStatusMissing;
                    LogFile(record.status, record.name.get());
                    break;
                case kLaterFolder:
                    record.status = FolderStatus(AggregateCode(results_, step.value, first_ + i));
                    break;
                case kLaterCannotList:
                    kv_orn_log_write(LogLevel::Debug, u"%s: Cannot open %s", kFunction,
                                     record.name.get());
                    base::NoteEntry(Vesk2EntryKind(step.value), true, record.name.get());
                    record.status = kStatusInvalid;
                    break;
                case kLaterExtra:
                    kv_orn_log_write(LogLevel::Debug, u"%s: Extra entry: %s", kFunction,
                                     record.name.get());
                    record.status = kStatusExtra;
                    break;
            }
        }
        return platform::kOk;
    }

  private:
    enum LaterKind : std::uint32_t {
        kLaterFile,         // value: the file's number among the workers' files
        kLaterSeenFile,     // the same, for a file the folder's listing holds
        kLaterMissingFile,  // a listed file not on disk
        kLaterFolder,       // value: where the folder's own records start
        kLaterCannotList,
        kLaterExtra,
    };
    struct Later {
        LaterKind kind;
        std::uint32_t value;
    };

    // The path stays owned until the record holds it, whatever fails.
    platform::Result Defer(Later later, std::uint32_t isDirectory, WideText path,
                           Vesk2Context* context, WideText listed = nullptr) {
        later_.push_back(later);
        platform::Result r = RecordEntry(results_, 0, isDirectory, path.release(), context);
        if (r.ok()) results_.back().listedName = std::move(listed);
        return r;
    }

    BodyResults& results_;
    DigestWorkers* workers_;
    // With workers: the first record of the walk, and what each record from
    // it on waits for.
    std::size_t first_;
    std::vector<Later> later_;
};

std::size_t FileCount(const BodyDirectory& directory) {
    std::size_t count = directory.files.items.size();
    for (const auto& folder : directory.subfolders.items) count += FileCount(*folder);
    return count;
}

// An entry whose name cannot name a file or folder on this system (see
// platform/stream_names.h) is never opened: it is not on disk.
bool Unreachable(const char16_t* name, const char16_t* path) {
    if (!platform::NamesAStream(name)) return false;
    kv_orn_log_write(LogLevel::Debug,
                     u"%s: %s is not opened: a ':' in a name would name a data stream", kFunction,
                     path);
    return true;
}

// Pairs the manifest's names of one kind (files or folders) with the disk
// entries of that kind, marking in `taken` (by the listing's index) each
// disk entry that is paired. Gives each name's partner on disk, null where
// it has none.
std::vector<const char16_t*> PairWithDisk(const std::vector<const char16_t*>& names,
                                          const DiskListing& disk, bool folders,
                                          std::vector<bool>& taken) {
    // Every array is sized before it is filled: a folder of many entries
    // would otherwise regrow each of them many times.
    std::size_t count = 0;
    for (const DiskEntry& entry : disk.entries) count += entry.isDirectory == folders;
    std::vector<const char16_t*> diskNames;
    std::vector<std::size_t> diskAt;
    diskNames.reserve(count);
    diskAt.reserve(count);
    for (std::size_t i = 0; i < disk.entries.size(); ++i) {
        if (disk.entries[i].isDirectory != folders) continue;
        diskNames.push_back(disk.entries[i].name);
        diskAt.push_back(i);
    }
    std::vector<bool> diskTaken;
    const std::vector<std::ptrdiff_t> partner = PairNames(names, diskNames, &diskTaken);
    for (std::size_t j = 0; j < diskTaken.size(); ++j) {
        if (diskTaken[j]) taken[diskAt[j]] = true;
    }
    std::vector<const char16_t*> partners(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (partner[i] >= 0) partners[i] = diskNames[std::size_t(partner[i])];
    }
    return partners;
}

platform::Result VerifyObjects(BodyDirectory& directory, int depth, Outcomes& outcomes,
                               bool topFoldersOnly, bool reachable);

// The folder's files that are not ignored, in sorted order, each paired
// with its disk entry and checked.
platform::Result VerifyFiles(BodyDirectory& directory, const DiskListing& disk,
                             std::vector<bool>& taken, Outcomes& outcomes, bool reachable) {
    std::vector<const BodyFile*> files;
    std::vector<const char16_t*> names;
    files.reserve(directory.files.items.size());
    names.reserve(directory.files.items.size());
    for (const auto& file : directory.files.items) {
        if (directory.IsIgnored(file.name, false)) continue;
        files.push_back(&file);
        names.push_back(file.name);
    }
    const std::vector<const char16_t*> partners = PairWithDisk(names, disk, false, taken);
    const bool sameFolderPath = SameUnits(directory.diskPath.get(), directory.name.get());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Without a listing the file is looked for by its own name.
        const char16_t* diskName = partners[i]                 ? partners[i]
                                   : disk.listed || !reachable ? nullptr
                                                               : names[i];
        WideText path = Joined(directory.name.get(), names[i]);
        if (!path) return platform::Result::Memory();
        if (Unreachable(names[i], path.get())) diskName = nullptr;
        platform::Result r = outcomes.File(directory, *files[i], diskName, partners[i] != nullptr,
                                           sameFolderPath, std::move(path));
        if (!r.ok()) return r;
    }
    return platform::kOk;
}

// The folder's subfolders that are not ignored, in sorted order, each
// paired with its disk entry and walked; each folder's record follows its
// own records.
platform::Result VerifyFolders(BodyDirectory& directory, int depth, const DiskListing& disk,
                               std::vector<bool>& taken, Outcomes& outcomes, bool topFoldersOnly,
                               bool reachable) {
    std::vector<BodyDirectory*> folders;
    std::vector<const char16_t*> names;
    folders.reserve(directory.subfolders.items.size());
    names.reserve(directory.subfolders.items.size());
    for (const auto& folder : directory.subfolders.items) {
        if (directory.IsIgnored(folder->name.get(), true)) continue;
        folders.push_back(folder.get());
        const char16_t* entryName = FileNamePart(folder->name.get());
        names.push_back(entryName ? entryName : folder->name.get());
    }
    const std::vector<const char16_t*> partners = PairWithDisk(names, disk, true, taken);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        BodyDirectory& folder = *folders[i];
        folder.diskPath = Joined(directory.diskPath.get(), partners[i] ? partners[i] : names[i]);
        if (!folder.diskPath) return platform::Result::Memory();
        const bool folderReachable = reachable && !Unreachable(names[i], folder.name.get());
        const std::size_t start = outcomes.Mark();
        platform::Result r =
            VerifyObjects(folder, depth + 1, outcomes, topFoldersOnly, folderReachable);
        if (!r.ok()) return r;
        WideText path, listed;
        r = FolderPaths(folder, &path, &listed);
        if (!r.ok()) return r;
        r = outcomes.Folder(start, std::move(path), std::move(listed), directory.context);
        if (!r.ok()) return r;
    }
    return platform::kOk;
}

// What is on disk and paired with nothing of the manifest; or, when the
// folder could not be listed, that.
platform::Result VerifyUnpaired(BodyDirectory& directory, const DiskListing& disk,
                                const std::vector<bool>& taken, Outcomes& outcomes,
                                bool reachable) {
    Vesk2Context* context = directory.context;
    if (!disk.listed) {
        WideText path(DuplicateText(directory.name.get()));
        if (!path) return platform::Result::Memory();
        return outcomes.CannotList(reachable ? directory.diskPath.get() : nullptr, std::move(path),
                                   context);
    }
    for (std::size_t i = 0; i < disk.entries.size(); ++i) {
        const DiskEntry& entry = disk.entries[i];
        if (taken[i] || directory.IsIgnored(entry.name, true)) continue;
        // What is extra is named as it is on disk, where names differ in case.
        WideText path =
            Joined(platform::kNamesDifferInCase ? directory.diskPath.get() : directory.name.get(),
                   entry.name);
        if (!path) return platform::Result::Memory();
        platform::Result r = outcomes.Extra(std::move(path), entry.isDirectory, context);
        if (!r.ok()) return r;
    }
    return platform::kOk;
}

// `reachable` is false below a folder whose name cannot exist on disk:
// nothing there is opened, its files are missing.
platform::Result VerifyObjects(BodyDirectory& directory, int depth, Outcomes& outcomes,
                               bool topFoldersOnly, bool reachable) {
    DiskListing disk;
    platform::Result r = reachable ? ListFolder(directory.diskPath.get(), &disk) : platform::kOk;
    if (!r.ok()) return r;
    std::vector<bool> taken(disk.entries.size(), false);
    r = VerifyFiles(directory, disk, taken, outcomes, reachable);
    if (!r.ok()) return r;
    r = VerifyFolders(directory, depth, disk, taken, outcomes, topFoldersOnly, reachable);
    if (!r.ok()) return r;
    // In a manifest that signs folders, the top folder may hold more.
    if (depth == 0 && topFoldersOnly) return platform::kOk;
    return VerifyUnpaired(directory, disk, taken, outcomes, reachable);
}

}  // namespace

platform::Result CheckFolder(BodyDirectory& root, BodyResults& results, bool topFoldersOnly,
                             unsigned threads) {
    if (threads <= 1) {
        Outcomes outcomes(results, nullptr);
        return VerifyObjects(root, 0, outcomes, topFoldersOnly, true);
    }
    const std::uint64_t* crypto = root.context ? &root.context->cryptoHandle : nullptr;
    // A walk that ends early leaves the workers' files unread: the workers
    // stop and are joined here, before the records whose paths they read
    // can go.
    DigestWorkers workers(threads, FileCount(root), crypto);
    Outcomes outcomes(results, &workers);
    platform::Result r = VerifyObjects(root, 0, outcomes, topFoldersOnly, true);
    if (!r.ok()) return r;
    return outcomes.Finish();
}

}  // namespace vesk2::manifest
