// Manifests: the body of a folder and the signed envelope around it.
#include "producer/manifest.h"

#include <algorithm>
#include <cstdint>
#include <set>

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

// Each pair is an entry's name and its path. Files and folders are kept apart, since the body
// lists the files first.
struct Listing {
    std::vector<std::pair<std::string, fs::path>> files, dirs;
};

// Reads one folder without descending. Links are followed or skipped by followLinks, and whatever
// is neither file nor folder is left out with a warning. Warnings may be null.
Listing List(const fs::path& folder, bool followLinks, std::vector<std::string>* warnings) {
    Listing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) throw Error("cannot list " + PathText(folder) + ": " + ec.message());
    // When increment fails, the iterator becomes the end and the loop stops with ec set; the check
    // after the loop turns that into an error instead of a short listing.
    for (; it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = PathText(entry.path().filename());
        // Asks about the entry itself and not a link's target, or links could not be recognized
        // below.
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
    // The file system returns entries in no particular order. Sorting by name makes the same
    // folder give the same list each time; the order is by byte, so "Z" comes before "a".
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.dirs.begin(), listing.dirs.end());
    return listing;
}

// The second field is the size as decimal text, and the third the raw SHA-256 digest, whatever
// hash the manifest uses for its content.
Sexp FileOf(const std::string& name, const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) throw Error("cannot read " + PathText(path) + ": " + ec.message());
    return FileEntry(name, std::to_string(size), FileSha256(path));
}

// Lists a subfolder recursively. MakeBody starts it at depth 1, so depth 1024 is still accepted
// and 1025 is refused.
std::vector<Sexp> Entries(const fs::path& folder, int depth, bool followLinks,
                          std::vector<std::string>* warnings) {
    // Also ends the recursion when a followed link leads back to a parent folder, which would
    // otherwise never stop.
    if (depth > kMaxDepth)
        throw Error("folders nested deeper than " + std::to_string(kMaxDepth) + " at " +
                    PathText(folder) + " (a link to a folder above it?)");
    Listing listing = List(folder, followLinks, warnings);
    std::vector<Sexp> entries;
    for (auto& [name, path] : listing.files) entries.push_back(FileOf(name, path));
    for (auto& [name, path] : listing.dirs) {
        entries.push_back(DirEntry(name, "0", Entries(path, depth + 1, followLinks, warnings)));
    }
    return entries;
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

// Chooses which top-level entries are signed, from the mode or from the names in options.only, and
// turns them into a body. Files are hashed directly, and chosen folders are walked in full by
// Entries.
Sexp MakeBody(const fs::path& folder, const BodyOptions& options,
              std::vector<std::string>* warnings) {
    std::string token = options.token ? *options.token : RandomToken();
    // The length is checked after the choice, so a token supplied by the caller has to meet it
    // too.
    if (token.size() != 4) throw Error("the random token has exactly 4 bytes");
    Listing top = List(folder, options.followLinks, warnings);
    // An empty set means no names were given and the mode decides. Duplicate names collapse into
    // one, so an entry is not listed twice.
    std::set<std::string> wanted(options.only.begin(), options.only.end());
    std::set<std::string> seen;
    // Records each wanted name that turns up, so that the check after the loops can report the
    // ones that did not.
    auto pick = [&](const std::string& name) {
        if (!wanted.empty() && !wanted.count(name)) return false;
        seen.insert(name);
        return true;
    };
    std::vector<Sexp> entries;
    bool files = options.mode == ManifestMode::Files || options.topFiles;
    std::size_t leftOut = 0;
    for (auto& [name, path] : top.files) {
        // A file named explicitly is listed in either mode.
        bool chosen = wanted.empty() ? files : pick(name);
        if (chosen) entries.push_back(FileOf(name, path));
        // Counted only when the mode left the file out; with explicit names the user has chosen
        // already, and no warning is due.
        if (!chosen && wanted.empty()) ++leftOut;
    }
    if (leftOut && warnings) {
        warnings->push_back(std::to_string(leftOut) + " top-level file(s) of " + PathText(folder) +
                            " left out: folders mode signs the subfolders (--with-top-files "
                            "signs them too), and the verifier does not check the top folder "
                            "for extra entries");
    }
    bool anyDir = false;
    for (auto& [name, path] : top.dirs) {
        bool chosen = wanted.empty() ? options.mode == ManifestMode::Folders : pick(name);
        // A folder named explicitly in files mode is an error rather than a silent omission.
        if (!wanted.empty() && chosen && options.mode == ManifestMode::Files) {
            throw Error(name + " is a folder: files-only mode signs only the top folder's files");
        }
        if (chosen) {
            seen.insert(name);
            entries.push_back(DirEntry(name, "0", Entries(path, 1, options.followLinks, warnings)));
            anyDir = true;
        }
    }
    // Catches misspelled names, and also names that List left out, such as a link when links are
    // not followed.
    for (const std::string& name : wanted) {
        if (!seen.count(name))
            throw Error("no file or folder named " + name + " in " + PathText(folder));
    }
    // Listing files is not enough in folders mode: naming only files there ends in this error as
    // well.
    if (options.mode == ManifestMode::Folders && !anyDir) {
        throw Error("folder mode needs at least one subfolder in " + PathText(folder));
    }
    return BodySexp(token, std::move(entries));
}

// Hashes the four encodings joined in this order: version, type, time, body. A checker has to join
// them the same way, although in the manifest the time sits inside the signature block.
Sexp ContentHash(const Sexp& version, const Sexp& type, const Sexp& timeOfSigning, const Sexp& body,
                 HashAlg alg) {
    std::string covered = FileEncoding(version) + FileEncoding(type) + FileEncoding(timeOfSigning) +
                          FileEncoding(body);
    return HashSexp(alg, Digest(alg, covered));
}

// Puts the manifest together: the content hash becomes the subject of a certificate issued by the
// signer, and the signature on that certificate thereby covers version, type, time and body. The
// chain and revocation lists are added unchanged and are not part of that hash.
Sexp MakeManifest(const ManifestSpec& plan, const Signer& signer) {
    if (NameOf(plan.body) != "body") throw Error("not a (body ...) list");
    if (plan.checkChain && plan.chain.empty()) {
        throw Error("a manifest needs the signing certificate (a chain of at least one)");
    }
    // An explicit principal stands in for the signer's own public key, both in the chain check and
    // as the issuer.
    Sexp signerKey = signer.principal ? *signer.principal : signer.Public();
    if (plan.checkChain) {
        // Only the first certificate is compared with the signing key; how the later ones link up
        // is not checked here.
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
    // Must be computed while version and type are still whole, since both are moved into the
    // result at the end.
    object.subject = ContentHash(version, type, time, plan.body, plan.contentHash);
    object.tag = plan.tag;
    object.validity = plan.validity;
    object.comment = plan.comment;
    Sexp objectCert = MakeCert(object);
    Sexp objectSig = signer.Sign(objectCert);

    // The time is copied from the same object that was hashed, so the two cannot differ.
    Sexp block = Named("signature-block", {time, std::move(objectCert), std::move(objectSig)});
    // Each certificate is followed directly by its signature, in the order of the chain, after the
    // pair made above.
    for (const SignedCert& link : plan.chain) {
        block.items.push_back(link.cert);
        block.items.push_back(link.signature);
    }
    // The crl list is written even when there are no revocation lists, so the manifest has the
    // same five parts in either case.
    Sexp crl = Named("crl");
    for (const Sexp& sequence : plan.crls) {
        if (NameOf(sequence) != "sequence") throw Error("not a revocation-list sequence");
        crl.items.push_back(sequence);
    }
    return Named("manifest", {std::move(version), std::move(type), std::move(block), std::move(crl),
                              plan.body});
}

}  // namespace vesk2::producer
