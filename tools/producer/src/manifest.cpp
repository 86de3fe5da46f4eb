// SPDX-License-Identifier: Apache-2.0
// Manifests: the body of a folder and the signed envelope around it.
#include "producer/manifest.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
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
        std::size_t extra = c < 0x80         ? 0
                            : (c >> 5) == 6  ? 1
                            : (c >> 4) == 14 ? 2
                            : (c >> 3) == 30 ? 3
                                             : 9;
        if (extra == 9 || i + extra >= bytes.size()) return false;
        std::uint32_t code = extra ? c & (0x3F >> extra) : c;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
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
    const char* why = nullptr;
    if (name.empty() || name == "." || name == "..") {
        why = "it is not a name";
    } else if (!IsUtf8(name)) {
        why = "it is not UTF-8, and the verifier reads names as UTF-8";
    } else if (name.find('\\') != std::string::npos) {
        why = "it holds a backslash, which the verifier takes for a folder separator";
    } else if (name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        why = "it holds a separator or a NUL byte";
    }
    if (why) {
        throw Error("cannot sign the entry name '" + name + "' in " + PathText(where) + ": " + why);
    }
}

struct Listing {
    std::vector<std::pair<std::string, fs::path>> files, dirs;
};

Listing List(const fs::path& folder, bool followLinks, std::vector<std::string>* warnings) {
    Listing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) throw Error("cannot list " + PathText(folder) + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = PathText(entry.path().filename());
        fs::file_status status = entry.symlink_status(ec);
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
            listing.files.emplace_back(name, entry.path());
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

Node FileNode(const std::string& name, const fs::path& path, const Node& parent) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) throw Error("cannot read " + PathText(path) + ": " + ec.message());
    Node node;
    node.name = name;
    node.parent = &parent;
    node.size = size;
    return node;
}

Node DirNode(const std::string& name, const Node& parent) {
    Node node;
    node.name = name;
    node.parent = &parent;
    node.isDir = true;
    return node;
}

// Lists folder into node's children (files first, then folders, each sorted
// by name), queueing each file's hashing. The children are laid out in
// full before any folder below is listed, so the nodes the jobs and the
// children's parent pointers point at never move.
void ListInto(Node& node, const fs::path& folder, int depth, bool followLinks,
              std::vector<std::string>* warnings, std::vector<Node*>& jobs) {
    if (depth > kMaxDepth)
        throw Error("folders nested deeper than " + std::to_string(kMaxDepth) + " at " +
                    PathText(folder) + " (a link to a folder above it?)");
    Listing listing = List(folder, followLinks, warnings);
    node.children.reserve(listing.files.size() + listing.dirs.size());
    for (auto& [name, path] : listing.files) node.children.push_back(FileNode(name, path, node));
    for (auto& [name, path] : listing.dirs) node.children.push_back(DirNode(name, node));
    const std::size_t fileCount = listing.files.size();
    for (std::size_t i = 0; i < fileCount; ++i) jobs.push_back(&node.children[i]);
    listing.files.clear();
    for (std::size_t i = 0; i < listing.dirs.size(); ++i) {
        ListInto(node.children[fileCount + i], listing.dirs[i].second, depth + 1, followLinks,
                 warnings, jobs);
    }
}

void Hash(Node& node, const fs::path& top) {
    const std::string digest = FileSha256(PathOf(node, top));
    std::copy(digest.begin(), digest.end(), node.digest.begin());
}

// Hashes every queued file, on up to `threads` threads. The error reported
// is that of the first failing file in listing order, whatever the number
// of threads.
void HashAll(const std::vector<Node*>& jobs, const fs::path& top, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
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
    for (Sexp& e : entries) dir.items.push_back(std::move(e));
    return dir;
}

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
        bool take = wanted.empty() ? files : pick(entry.first);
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
    for (auto& [name, path] : chosen.files) root.children.push_back(FileNode(name, path, root));
    for (auto& [name, path] : chosen.dirs) root.children.push_back(DirNode(name, root));
    const std::size_t fileCount = chosen.files.size();
    for (std::size_t i = 0; i < fileCount; ++i) jobs.push_back(&root.children[i]);
    for (std::size_t i = 0; i < chosen.dirs.size(); ++i) {
        ListInto(root.children[fileCount + i], chosen.dirs[i].second, 1, options.followLinks,
                 warnings, jobs);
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
