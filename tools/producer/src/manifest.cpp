// SPDX-License-Identifier: Apache-2.0
// Manifests: the body of a folder and the signed envelope around it.
#include "producer/manifest.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "producer/error.h"
#include "producer/files.h"
#include "producer/random.h"

namespace vesk2::producer {
namespace {

namespace fs = std::filesystem;

// Deeper folders than this are refused, as the verifier bounds its nesting
// (a body nests at most 1024 folders).
constexpr int kMaxDepth = 1024;

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Counts the continuation bytes from the top bits of the lead byte: E2 >> 4 is 14, so two
        // follow. The value 9 marks bytes that cannot start a character, such as a stray 80.
        std::size_t extra = c < 0x80         ? 0
                            : (c >> 5) == 6  ? 1
                            : (c >> 4) == 14 ? 2
                            : (c >> 3) == 30 ? 3
                                             : 9;
        // The last continuation byte sits at i + extra and must exist, so a character cut off at
        // the end is refused.
        if (extra == 9 || i + extra >= bytes.size()) return false;
        // The mask keeps the payload bits of the lead byte. For E2 82 AC it is 0F, leaving 2; the
        // two following bytes then bring the code to 82 and to 20AC.
        std::uint32_t code = extra ? c & (0x3F >> extra) : c;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Smallest code that needs each length. C0 AF decodes to 2F, below 80, so this overlong
        // slash is refused.
        static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Names are written as UTF-8 and must not lead outside their folder: the
// verifier refuses the others, so the producer says which rule a name breaks.
void CheckName(const std::string& name, const fs::path& where) {
    // The first rule that matches gives the reason; null at the end means the name is accepted.
    const char* why = nullptr;
    if (name.empty() || name == "." || name == "..") {
        why = "it is not a name";
    } else if (!IsUtf8(name)) {
        why = "it is not UTF-8, and the verifier reads names as UTF-8";
    } else if (name.find('\\') != std::string::npos) {
        why = "it holds a backslash, which the verifier takes for a folder separator";
    } else if (name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        // The explicit length 2 makes the NUL part of the search set; as a plain literal it would
        // end at the slash.
        why = "it holds a separator or a NUL byte";
    }
    if (why) {
        throw Error("cannot sign the entry name '" + name + "' in " + PathText(where) + ": " + why);
    }
}

// An entry's own status (a link is a link), from the type its listing gave
// where the system gives one, so that listing a folder costs no call per
// entry; else read from the entry.
fs::file_status OwnStatus(const fs::directory_entry& entry, std::error_code& ec) {
    if (entry.is_symlink(ec)) return fs::file_status(fs::file_type::symlink);
    if (ec) return {};
    // Not a link: what it is, from the listing's type when there is one.
    if (entry.is_regular_file(ec)) return fs::file_status(fs::file_type::regular);
    if (ec) return {};
    if (entry.is_directory(ec)) return fs::file_status(fs::file_type::directory);
    if (ec) return {};
    return entry.symlink_status(ec);
}

// A folder's entries: files by name (their paths are made again when they
// are hashed, so that a listing of many files holds no path per file),
// folders by name and path.
struct Listing {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, fs::path>> dirs;
};

Listing List(const fs::path& folder, bool followLinks, std::vector<std::string>* warnings) {
    Listing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) throw Error("cannot list " + PathText(folder) + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = PathText(entry.path().filename());
        // The entry's own type comes with the listing where the system gives
        // it, so that most entries cost no call of their own.
        fs::file_status status = OwnStatus(entry, ec);
        if (ec) throw Error("cannot read " + PathText(entry.path()) + ": " + ec.message());
        // A link is signed as what it names, as the verifier opens it.
        if (fs::is_symlink(status)) {
            if (!followLinks) {
                if (warnings)
                    warnings->push_back("left out (a symbolic link, --no-follow): " +
                                        PathText(entry.path()));
                continue;
            }
            status = entry.status(ec);
            if (ec || !fs::exists(status)) {
                if (warnings)
                    warnings->push_back("left out (a link that names nothing): " +
                                        PathText(entry.path()));
                ec.clear();
                continue;
            }
        }
        if (fs::is_regular_file(status)) {
            CheckName(name, folder);
            listing.files.push_back(name);
        } else if (fs::is_directory(status)) {
            CheckName(name, folder);
            listing.dirs.emplace_back(name, entry.path());
        } else if (warnings) {
            warnings->push_back("left out (not a regular file or folder): " +
                                PathText(entry.path()));
        }
    }
    if (ec) throw Error("cannot list " + PathText(folder) + ": " + ec.message());
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.dirs.begin(), listing.dirs.end());
    return listing;
}

// An entry of the folder as listed, before it is written: a file's size
// and digest, a folder's entries. Kept small (no path, the digest in
// place): a body of many files is held this way until it is encoded.
struct Node {
    std::string name;
    const Node* parent = nullptr;  // the folder it is in; null for the top
    std::uint64_t size = 0;
    std::array<char, 32> digest{};
    bool isDir = false;
    std::vector<Node> children;
};

// The path of a node on disk: the top folder, then the names down to it.
fs::path PathOf(const Node& node, const fs::path& top) {
    std::vector<const Node*> chain;
    for (const Node* at = &node; at->parent; at = at->parent) chain.push_back(at);
    fs::path path = top;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path /= fs::path(std::u8string((*it)->name.begin(), (*it)->name.end()));
    return path;
}

// A file's size is the number of bytes its hashing reads, so that the
// size and the digest of an entry describe the same contents.
Node FileNode(const std::string& name, const Node& parent) {
    Node node;
    node.name = name;
    node.parent = &parent;
    return node;
}

Node DirNode(const std::string& name, const Node& parent) {
    Node node;
    node.name = name;
    node.parent = &parent;
    node.isDir = true;
    return node;
}

// The entries listed so far and the least bytes they take in the body, a
// file's size counted as one digit (sizes are known once files are hashed).
// Past the options' bound the listing stops through their overBound, so
// that a tree far too large is refused before a file is hashed and before
// all of it is held.
class SizeTally {
  public:
    explicit SizeTally(const BodyOptions& options) : options_(options) {}

    void Add(const Node& node) {
        const std::size_t name = node.name.size();
        const std::size_t nameAtom = std::to_string(name).size() + 1 + name;
        // (3:dir NAME 1:0 ...) and (4:file NAME 1:0 32:DIGEST).
        bytes_ += node.isDir ? 6 + nameAtom + 3 + 1 : 7 + nameAtom + 3 + 35 + 1;
        ++entries_;
        if (options_.sizeBound && bytes_ > options_.sizeBound && options_.overBound) {
            options_.overBound(entries_, bytes_);
        }
    }

  private:
    const BodyOptions& options_;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
};

// Lists the tree below the folders given to it. With more than one thread,
// worker threads read the folders (each folder a task) while the calling
// thread lays out what they read as nodes and hands each subfolder back as
// a task: the tree is then allocated by one thread, as when listing on one,
// and its memory can serve the body's encoding once the tree goes. A
// folder's children (files first, then folders, each sorted by name) are
// laid out in full before a task below it starts, so the nodes never move.
// What a folder's listing finds (warnings, an error) is kept with the
// folder and handed on in the tree's order by Collect, so the result is the
// same for any number of threads; the bound's refusal ends the listing at
// once.
class TreeListing {
  public:
    TreeListing(bool followLinks, SizeTally& tally) : followLinks_(followLinks), tally_(tally) {}

    void Add(Node& node, fs::path path, int depth) {
        tasks_.push_back({&node, std::move(path), depth});
    }

    void Run(unsigned threads) {
        if (threads <= 1) {
            while (!tasks_.empty()) {
                Task task = std::move(tasks_.back());
                tasks_.pop_back();
                Read read = ReadOne(task);
                LayOut(task, std::move(read));
            }
            return;
        }
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back([this] { Work(); });
        try {
            Coordinate();
        } catch (...) {
            Stop();
            for (std::thread& t : pool) t.join();
            throw;
        }
        Stop();
        for (std::thread& t : pool) t.join();
    }

    // The files of `node` and below, in listing order, to hash; the
    // warnings of the listing in the same order. Throws the first error
    // in that order.
    void Collect(Node& node, std::vector<Node*>& jobs, std::vector<std::string>* warnings) const {
        auto found = found_.find(&node);
        if (found != found_.end()) {
            if (warnings) {
                warnings->insert(warnings->end(), found->second.warnings.begin(),
                                 found->second.warnings.end());
            }
            if (found->second.error) std::rethrow_exception(found->second.error);
        }
        for (Node& child : node.children) {
            if (!child.isDir) jobs.push_back(&child);
        }
        for (Node& child : node.children) {
            if (child.isDir) Collect(child, jobs, warnings);
        }
    }

  private:
    struct Task {
        Node* node;
        fs::path path;
        int depth;
    };
    struct Found {
        std::vector<std::string> warnings;
        std::exception_ptr error;
    };
    // A folder as a worker read it.
    struct Read {
        Listing listing;
        Found found;
    };

    Read ReadOne(const Task& task) const {
        Read read;
        try {
            if (task.depth > kMaxDepth)
                throw Error("folders nested deeper than " + std::to_string(kMaxDepth) + " at " +
                            PathText(task.path) + " (a link to a folder above it?)");
            read.listing = List(task.path, followLinks_, &read.found.warnings);
        } catch (...) {
            read.found.error = std::current_exception();
        }
        return read;
    }

    // Makes the folder's children from what was read and queues its
    // subfolders; throws the bound's refusal.
    void LayOut(const Task& task, Read read) {
        Node& node = *task.node;
        Listing& listing = read.listing;
        node.children.reserve(listing.files.size() + listing.dirs.size());
        for (const std::string& file : listing.files) node.children.push_back(FileNode(file, node));
        for (auto& [name, path] : listing.dirs) node.children.push_back(DirNode(name, node));
        const std::size_t fileCount = listing.files.size();
        for (std::size_t i = 0; i < listing.dirs.size(); ++i) {
            tasks_.push_back(
                {&node.children[fileCount + i], std::move(listing.dirs[i].second), task.depth + 1});
        }
        if (read.found.error || !read.found.warnings.empty())
            found_[task.node] = std::move(read.found);
        for (const Node& child : node.children) tally_.Add(child);
    }

    // The calling thread's part: hands out tasks and lays out what comes
    // back until no folder is left.
    void Coordinate() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::size_t pending = tasks_.size();
        queue_ = std::move(tasks_);
        tasks_.clear();
        wake_.notify_all();
        while (pending > 0) {
            done_.wait(lock, [this] { return !read_.empty(); });
            std::vector<std::pair<Task, Read>> ready = std::move(read_);
            read_.clear();
            lock.unlock();
            for (auto& [task, read] : ready) {
                LayOut(task, std::move(read));
                --pending;
            }
            pending += tasks_.size();
            lock.lock();
            for (Task& task : tasks_) queue_.push_back(std::move(task));
            tasks_.clear();
            wake_.notify_all();
        }
    }

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Task task = std::move(queue_.back());
            queue_.pop_back();
            lock.unlock();
            Read read = ReadOne(task);
            lock.lock();
            read_.emplace_back(std::move(task), std::move(read));
            done_.notify_one();
        }
    }

    void Stop() {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }

    const bool followLinks_;
    SizeTally& tally_;
    // Owned by the calling thread: tasks made while laying out.
    std::vector<Task> tasks_;
    std::map<const Node*, Found> found_;
    // Shared under mutex_: tasks for the workers, folders they have read.
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<Task> queue_;
    std::vector<std::pair<Task, Read>> read_;
    bool stopping_ = false;
};

unsigned ThreadsFor(unsigned asked) {
    return asked == 0 ? std::max(1u, std::thread::hardware_concurrency()) : asked;
}

void Hash(Node& node, const fs::path& top) {
    const std::string digest = FileSha256(PathOf(node, top), &node.size);
    std::copy(digest.begin(), digest.end(), node.digest.begin());
}

// Hashes every queued file, on up to `threads` threads. The error reported
// is that of the first failing file in listing order, whatever the number
// of threads.
void HashAll(const std::vector<Node*>& jobs, const fs::path& top, unsigned threads) {
    threads = static_cast<unsigned>(std::min<std::size_t>(ThreadsFor(threads), jobs.size()));
    if (threads <= 1) {
        for (Node* job : jobs) Hash(*job, top);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failing;
    std::size_t failedAt = jobs.size();
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            try {
                Hash(*jobs[i], top);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failing);
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

void AppendAtom(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
}

std::string_view DigestOf(const Node& node) {
    return std::string_view(node.digest.data(), node.digest.size());
}

std::size_t AtomSize(std::size_t length) {
    return std::to_string(length).size() + 1 + length;
}

// The length of AppendEntry's encoding, to make it in one allocation.
std::size_t EntrySize(const Node& node) {
    std::size_t size = (node.isDir ? 6 : 7) + AtomSize(node.name.size()) + 1;
    if (!node.isDir) return size + AtomSize(std::to_string(node.size).size()) + AtomSize(32);
    size += AtomSize(1);
    for (const Node& child : node.children) size += EntrySize(child);
    return size;
}

// The encoding of an entry, as FileEncoding writes FileEntry and DirEntry.
void AppendEntry(std::string& out, const Node& node) {
    out += node.isDir ? "(3:dir" : "(4:file";
    AppendAtom(out, node.name);
    if (node.isDir) {
        AppendAtom(out, "0");
        for (const Node& child : node.children) AppendEntry(out, child);
    } else {
        AppendAtom(out, std::to_string(node.size));
        AppendAtom(out, DigestOf(node));
    }
    out += ')';
}

Sexp EntrySexp(const Node& node) {
    if (!node.isDir) return FileEntry(node.name, std::to_string(node.size), DigestOf(node));
    std::vector<Sexp> entries;
    entries.reserve(node.children.size());
    for (const Node& child : node.children) entries.push_back(EntrySexp(child));
    return DirEntry(node.name, "0", std::move(entries));
}

// Four raw bytes, not text, the length that MakeBody insists on.
std::string RandomToken() {
    unsigned char token[4];
    RandomBytes(token, sizeof token);
    return std::string(reinterpret_cast<char*>(token), sizeof token);
}

}  // namespace

Sexp FileEntry(std::string_view name, std::string_view second, std::string_view digest) {
    return Named("file", {Atom(name), Atom(second), Atom(digest)});
}

Sexp DirEntry(std::string_view name, std::string_view second, std::vector<Sexp> entries) {
    Sexp dir = Named("dir", {Atom(name), Atom(second)});
    // The entries were taken by value, so they can be moved out rather than copied with their
    // whole subtrees.
    for (Sexp& e : entries) dir.items.push_back(std::move(e));
    return dir;
}

// The token comes first, ahead of the entries.
Sexp BodySexp(std::string_view token, std::vector<Sexp> entries) {
    Sexp body = Named("body", {Named("random-token", {Atom(token)})});
    for (Sexp& e : entries) body.items.push_back(std::move(e));
    return body;
}

Sexp MakeBody(const fs::path& folder, const BodyOptions& options,
              std::vector<std::string>* warnings) {
    std::string token = options.token ? *options.token : RandomToken();
    if (token.size() != 4) throw Error("the random token has exactly 4 bytes");
    Listing top = List(folder, options.followLinks, warnings);
    std::set<std::string> wanted(options.only.begin(), options.only.end());
    std::set<std::string> seen;
    auto pick = [&](const std::string& name) {
        if (!wanted.empty() && !wanted.count(name)) return false;
        seen.insert(name);
        return true;
    };
    Listing chosen;
    bool files = options.mode == ManifestMode::Files || options.topFiles;
    std::size_t leftOut = 0;
    for (auto& entry : top.files) {
        // A file named explicitly is listed in either mode.
        bool take = wanted.empty() ? files : pick(entry);
        if (take) chosen.files.push_back(std::move(entry));
        if (!take && wanted.empty()) ++leftOut;
    }
    if (leftOut && warnings) {
        warnings->push_back(std::to_string(leftOut) + " top-level file(s) of " + PathText(folder) +
                            " left out: folders mode signs the subfolders (--with-top-files "
                            "signs them too), and the verifier does not check the top folder "
                            "for extra entries");
    }
    for (auto& entry : top.dirs) {
        bool take = wanted.empty() ? options.mode == ManifestMode::Folders : pick(entry.first);
        if (!wanted.empty() && take && options.mode == ManifestMode::Files) {
            throw Error(entry.first +
                        " is a folder: files-only mode signs only the top folder's files");
        }
        if (take) {
            seen.insert(entry.first);
            chosen.dirs.push_back(std::move(entry));
        }
    }
    for (const std::string& name : wanted) {
        if (!seen.count(name))
            throw Error("no file or folder named " + name + " in " + PathText(folder));
    }
    if (options.mode == ManifestMode::Folders && chosen.dirs.empty()) {
        throw Error("folder mode needs at least one subfolder in " + PathText(folder));
    }

    // The whole tree is listed first, then every file is hashed (on as many
    // threads as asked), then the entries are written in listing order: the
    // body is the same bytes for any number of threads.
    Node root;
    std::vector<Node*> jobs;
    root.children.reserve(chosen.files.size() + chosen.dirs.size());
    for (const std::string& file : chosen.files) root.children.push_back(FileNode(file, root));
    for (auto& [name, path] : chosen.dirs) root.children.push_back(DirNode(name, root));
    SizeTally tally(options);
    for (const Node& child : root.children) tally.Add(child);
    const std::size_t fileCount = chosen.files.size();
    TreeListing tree(options.followLinks, tally);
    for (std::size_t i = 0; i < chosen.dirs.size(); ++i) {
        tree.Add(root.children[fileCount + i], std::move(chosen.dirs[i].second), 1);
    }
    tree.Run(ThreadsFor(options.threads));
    for (std::size_t i = 0; i < fileCount; ++i) jobs.push_back(&root.children[i]);
    for (std::size_t i = 0; i < chosen.dirs.size(); ++i) {
        tree.Collect(root.children[fileCount + i], jobs, warnings);
    }
    HashAll(jobs, folder, options.threads);
    jobs = {};

    std::vector<Sexp> entries;
    entries.reserve(root.children.size());
    for (Node& node : root.children) {
        if (options.compact) {
            std::string encoding;
            encoding.reserve(EntrySize(node));
            AppendEntry(encoding, node);
            node = Node();  // the listing's memory goes as the encoding grows
            entries.push_back(Verbatim(std::move(encoding)));
        } else {
            entries.push_back(EntrySexp(node));
        }
    }
    return BodySexp(token, std::move(entries));
}

Sexp ContentHash(const Sexp& version, const Sexp& type, const Sexp& timeOfSigning, const Sexp& body,
                 HashAlg alg) {
    std::string covered = FileEncoding(version) + FileEncoding(type) + FileEncoding(timeOfSigning);
    AppendFileEncoding(body, covered);
    return HashSexp(alg, Digest(alg, covered));
}

namespace {

// The manifest of the plan around body (the plan's body, copied or moved).
Sexp Assemble(const ManifestSpec& plan, Sexp body, const Signer& signer) {
    if (NameOf(body) != "body") throw Error("not a (body ...) list");
    if (plan.checkChain && plan.chain.empty()) {
        throw Error("a manifest needs the signing certificate (a chain of at least one)");
    }
    Sexp signerKey = signer.principal ? *signer.principal : signer.Public();
    if (plan.checkChain) {
        const Sexp* subject = FindNamed(plan.chain[0].cert, "subject");
        if (!subject || subject->items.size() != 2 ||
            Canonical(subject->items[1]) != Canonical(signerKey)) {
            throw Error("the first certificate of the chain does not certify the signing key");
        }
    }
    Sexp version = Named("version", {Atom("1"), Atom(plan.versionMinor)});
    Sexp type = Named("type", {Atom("plain")});
    Sexp time = Named("time-of-signing", {Atom(plan.timeOfSigning)});

    CertSpec object;
    object.issuer = signerKey;
    object.subject = ContentHash(version, type, time, body, plan.contentHash);
    object.tag = plan.tag;
    object.validity = plan.validity;
    object.comment = plan.comment;
    Sexp objectCert = MakeCert(object);
    Sexp objectSig = signer.Sign(objectCert);

    Sexp block = Named("signature-block", {time, std::move(objectCert), std::move(objectSig)});
    for (const SignedCert& link : plan.chain) {
        block.items.push_back(link.cert);
        block.items.push_back(link.signature);
    }
    Sexp crl = Named("crl");
    for (const Sexp& sequence : plan.crls) {
        if (NameOf(sequence) != "sequence") throw Error("not a revocation-list sequence");
        crl.items.push_back(sequence);
    }
    return Named("manifest", {std::move(version), std::move(type), std::move(block), std::move(crl),
                              std::move(body)});
}

}  // namespace

Sexp MakeManifest(const ManifestSpec& plan, const Signer& signer) {
    return Assemble(plan, plan.body, signer);
}

Sexp MakeManifest(ManifestSpec&& plan, const Signer& signer) {
    Sexp body = std::move(plan.body);
    return Assemble(plan, std::move(body), signer);
}

}  // namespace vesk2::producer
