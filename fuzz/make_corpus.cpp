// SPDX-License-Identifier: Apache-2.0
// Writes the seed corpora: fuzz_make_corpus DIR makes DIR/TARGET/NAME for
// every target from the producer toolkit and the kept test keys, matching
// the fixed trust store of support/fuzz_env.h.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "producer/producer.h"
#include "support/fuzz_env.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk2::producer;
using fuzzsupport::Day;
using fuzzsupport::Key;

// Target name to seeds, in the order they were added. A seed's position becomes its file number in
// main, so adding a Seed call in the middle renumbers the later seeds of that target.
std::map<std::string, std::vector<std::string>> g_seeds;

void Seed(const std::string& target, const std::string& bytes) {
    g_seeds[target].push_back(bytes);
}

std::string File(const Sexp& e) {
    return FileEncoding(e);
}

// Shared by the reader seeds and the tag_algebra pairs, so a tag added here extends both.
std::vector<Sexp> Tags() {
    std::vector<Sexp> tags;
    for (const char* plain :
         {"(install)", "(revoke updates)", "(*)", "(install (* set a b c))",
          "(file (* prefix /usr/))",
          "(ftp (host (* range alpha (ge a) (l m))) (port (* range numeric (g 20) (le 22))))",
          "(web (* set (get) (post (* prefix /a))))", "(a b c d)", "(* set (a) (b))"}) {
        tags.push_back(ParsePlain(plain));
    }
    return tags;
}

void SexpSeeds() {
    for (const Sexp& tag : Tags()) {
        Seed("stream_reader", File(tag));
        Seed("canonical_reader", Canonical(tag));
        // Drops the first five characters and the last one, which strips the outer wrapping from
        // the printed text. A text of 20 characters keeps the 14 at positions 5 to 18.
        Seed("plain_reader", PrintableText(tag).substr(5, PrintableText(tag).size() - 6));
        Seed("engine_reader", Canonical(tag));
    }
    // Puts a binary atom, a UTF-8 atom, a one-byte numeric atom and an empty list into one
    // expression.
    Seed("stream_reader", File(Named("x", {Atom("bin", Hint::Bin), Atom("text", Hint::Utf8),
                                           Atom(std::string(1, '\x05'), Hint::Num), List()})));
    Seed("stream_reader", File(Key("rsa1").Public()));
    Seed("stream_reader", File(Key("dsa1").Public()));
    Seed("canonical_reader", "(3:tag (1:a 1:b)\n\t(1:c (1:d)))");
    // The explicit length 7 keeps the trailing zero byte; built from the literal alone, the string
    // would end before it. The list is left unclosed on purpose of the input: six characters, then
    // the zero.
    Seed("canonical_reader", std::string("(3:abc\0", 7));
    Seed("plain_reader", "a (b c) (d (e)) ((f)) g");
    Seed("engine_reader", Canonical(Key("rsa1").Public()));
    Seed("engine_reader", File(fuzzsupport::MiddleCert().cert));
    Seed("engine_reader", "(3:acl(5:entry(7:subject(4:hash6:sha2561:x))(3:tag(1:*))))");
    std::vector<Sexp> tags = Tags();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Each tag is joined to its successor, and the modulo pairs the last with the first: with
        // nine tags, index 8 goes with index 0. The next line pairs each tag with itself. The two
        // encodings stand back to back without a separator.
        Seed("tag_algebra", Canonical(tags[i]) + Canonical(tags[(i + 1) % tags.size()]));
        Seed("tag_algebra", Canonical(tags[i]) + Canonical(tags[i]));
    }
    Seed("tag_algebra", Canonical(ParsePlain("(install a)")) + Canonical(ParsePlain("(install)")));
    // The two ranges overlap: at least 5 and less than 9 share 5 to 8 among whole numbers.
    Seed("tag_algebra", Canonical(ParsePlain("(* range numeric (ge 5))")) +
                            Canonical(ParsePlain("(* range numeric (l 9))")));
    // The prefix ab meets the set in different ways: abc begins with it, the prefix a is wider
    // than it, and b lies outside it.
    Seed("tag_algebra", Canonical(ParsePlain("(* prefix ab)")) +
                            Canonical(ParsePlain("(* set abc (* prefix a) b)")));
}

void SignedSeeds() {
    SignedCert middle = fuzzsupport::MiddleCert();
    SignedCert leaf = fuzzsupport::LeafCert();
    Seed("cert_signature", File(middle.cert) + File(middle.signature));
    Seed("cert_signature", File(leaf.cert) + File(leaf.signature));
    // Both rounds build the same plan and change only the signature scheme. The subject is the
    // SHA-1 digest of a key's file encoding, not the key itself.
    for (SigAlg alg : {SigAlg::Rsa15, SigAlg::RsaPss}) {
        CertSpec plan;
        plan.issuer = Key("rsa2").Public();
        plan.subject = HashSexp(HashAlg::Sha1, Digest(HashAlg::Sha1, File(Key("rsa3").Public())));
        plan.tag = ParsePlain("(install (* set a b))");
        plan.validity = Validity{Day(-1), Day(1)};
        plan.comment = "seed";
        Sexp cert = MakeCert(plan);
        Signer signer(Key("rsa2"), alg, HashAlg::Sha256);
        Seed("cert_signature", File(cert) + File(signer.Sign(cert)));
    }
    {
        CertSpec plan;
        plan.issuer = Key("dsa1").Public();
        // A threshold subject: two of the three keys. This seed also covers a DSA signature and a
        // revocation field, and sets no validity.
        plan.subject = KOfN(2, {Key("rsa1").Public(), Key("rsa2").Public(), Key("rsa3").Public()});
        plan.tag = fuzzsupport::InstallTag();
        plan.revocation = RevocationField(fuzzsupport::RevokeTag());
        Sexp cert = MakeCert(plan);
        Seed("cert_signature", File(cert) + File(Signer(Key("dsa1")).Sign(cert)));
    }
    Seed("cert_file", File(MakeCertFile({{middle, "middle"}, {leaf, "leaf"}})));
    Seed("cert_file", File(MakeCertFile({{middle, "middle only"}})));

    Seed("crl_sequence", File(fuzzsupport::RevocationSequence(-3650, 3650)));
    // Revokes the leaf certificate itself, while the next list revokes a key through SHA-1. Both
    // lists are reused below, and the last crl_import seed passes an empty certificate list to
    // carry the key alone.
    std::vector<CrlItem> certs = {RevokeCertificate(leaf.cert, Day(-2))};
    std::vector<CrlItem> keys = {RevokeKey(Key("rsa3").Public(), Day(-1), HashAlg::Sha1)};
    Seed("crl_sequence", File(fuzzsupport::RevocationSequence(-10, 4000, certs, keys)));
    Seed("crl_import", File(fuzzsupport::RevocationSequence(-10, 4000, certs, keys)));
    Seed("crl_import", File(fuzzsupport::RevocationSequence(-10, 3000)));
    Seed("crl_import", File(fuzzsupport::RevocationSequence(100, 5000, {}, keys)));

    // One spec is changed step by step, so later seeds inherit what earlier steps set. The third
    // still has propagate, validity, generation, comment and the ftp tag from before, and differs
    // from the second only in version and subject.
    AclEntrySpec entry;
    entry.subject = Key("rsa1").Public();
    entry.propagate = true;
    entry.tag = fuzzsupport::InstallTag();
    Seed("acl_entry", File(MakeAclEntry(entry)));
    entry.validity = Validity{Day(-1), Day(1)};
    entry.generation = 3;
    entry.comment = "seed";
    entry.subject = KOfN(1, {Key("rsa1").Public(), Key("dsa1").Public()});
    entry.tag = ParsePlain("(ftp (* set a b))");
    Seed("acl_entry", File(MakeAclEntry(entry)));
    entry.version = false;
    // 32 bytes is the length of a SHA-256 digest, so the element has a proper size although the
    // bytes are just a repeated letter.
    entry.subject = HashSexp(HashAlg::Sha256, std::string(32, 'h'));
    Seed("acl_entry", File(MakeAclEntry(entry)));
}

void ManifestSeeds() {
    const fs::path folder = fuzzsupport::SampleFolder();
    // Each body is seeded twice: within the signed manifest, and alone for the target that takes
    // only a body.
    for (bool withCrl : {false, true}) {
        vesk2::producer::ManifestSpec plan = fuzzsupport::ManifestSpecOf(folder, withCrl);
        Seed("manifest_verify", fuzzsupport::SignManifest(plan));
        Seed("manifest_body", File(plan.body));
    }
    vesk2::producer::ManifestSpec files = fuzzsupport::ManifestSpecOf(folder, false);
    BodyOptions options;
    options.mode = ManifestMode::Files;
    options.token = "tokn";
    // The body must be replaced before SignManifest runs, so that the manifest is signed over the
    // Files body.
    files.body = MakeBody(folder, options);
    Seed("manifest_verify", fuzzsupport::SignManifest(files));
    Seed("manifest_body", File(files.body));
    // A body written by hand, with a nested folder and an empty one. The digest of top.txt is
    // computed from three bytes, matching its "3"; that of one.txt is only 32 filler bytes.
    Seed("manifest_body",
         File(BodySexp("tokn",
                       {FileEntry("top.txt", "3", Digest(HashAlg::Sha256, "top")),
                        DirEntry("a", "0", {FileEntry("one.txt", "1", std::string(32, 'x'))}),
                        DirEntry("missing", "0", {})})));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    SexpSeeds();
    SignedSeeds();
    ManifestSeeds();
    // Writing starts only after all three seeders have run, since they add to the same targets.
    for (const auto& [target, seeds] : g_seeds) {
        fs::path folder = fs::path(argv[1]) / target;
        // Accepts a folder that already exists and does not empty it, so files from a run with
        // more seeds stay behind.
        fs::create_directories(folder);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            char name[32];
            // Numbers are padded to two digits, as in seed-00 and seed-07; from 100 on they simply
            // grow longer, and 32 bytes still hold the largest 64-bit index.
            std::snprintf(name, sizeof name, "seed-%02zu", i);
            fuzzsupport::WriteBytes(folder / name, seeds[i]);
        }
    }
    return 0;
}
