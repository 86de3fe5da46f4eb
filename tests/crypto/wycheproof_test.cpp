// SPDX-License-Identifier: Apache-2.0
// The Wycheproof signature vectors, and the module's own of the same form
// (tests/data/crypto, made by make_vectors.py there: PSS under moduli of
// 2047 and 2049 bits, PKCS#1 v1.5 under each hash, keys at libcrypto's
// limits, which both back-ends keep), each key loaded from its integers
// through the record interface (and exported back as the file's DER), each
// message hashed and checked through the library's binding of the module.
// Built for Windows as well (tests/crypto/windows), on a binding of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>

#include "crypto/json.h"
#include "crypto/module_keys.h"
#include "crypto/tessl.h"

namespace vesk2test {
namespace {

// Runs files of signature vectors through the crypto entries, one parameterised test for each row
// of a table. For each group in a file the test defines the key from its integers, compares the
// exported key with the file's DER, then hashes each message, verifies its signature and holds the
// verdict against the file's expected result. The scheme in the table row decides which integers
// are read and which parameter block is passed. A second test walks the data folders, so a vector
// file without a row is a failure.
const std::filesystem::path kData = VESK2_TEST_DATA;

struct VectorFile {
    const char* folder;  // in tests/data
    const char* name;
    std::uint32_t scheme;
};

// Names the file in gtest's messages.
void PrintTo(const VectorFile& file, std::ostream* out) {
    *out << file.folder << "/" << file.name;
}

// An unknown name fails the test, yet a usable id is returned so that the run can go on and report
// further cases.
std::uint32_t HashId(const std::string& name) {
    if (name == "SHA-1") return TESSL_HASH_SHA1;
    if (name == "SHA-256") return TESSL_HASH_SHA256;
    if (name == "RIPEMD-160") return TESSL_HASH_RIPEMD160;
    ADD_FAILURE() << "unexpected hash " << name;
    return TESSL_HASH_SHA256;
}

// The group's key from its integers; the module's export of it is the
// file's DER.
ModuleKey GroupKey(const Json& group, std::uint32_t scheme) {
    const Json& k = group.at("publicKey");
    std::uint32_t rc = 0;
    // Both RSA schemes read the same two fields; only the verification call later tells them
    // apart.
    ModuleKey key = scheme == TESSL_SCHEME_DSA
                        ? DefineDsaKey(FromHex(k.at("p").get<std::string>()),
                                       FromHex(k.at("q").get<std::string>()),
                                       FromHex(k.at("g").get<std::string>()),
                                       FromHex(k.at("y").get<std::string>()), &rc)
                        : DefineRsaKey(FromHex(k.at("modulus").get<std::string>()),
                                       FromHex(k.at("publicExponent").get<std::string>()), &rc);
    EXPECT_EQ(rc, 0u) << "key definition failed";
    // Without a key there is nothing to export; the caller's assertion on the null handle then
    // ends the test.
    if (key.get()) {
        EXPECT_EQ(ToHex(ExportKey(key.get())), group.at("publicKeyDer").get<std::string>());
    }
    return key;
}

// The part of a name before "_test" becomes the name of the test, so it has to be unique across
// both folders.
constexpr VectorFile kFiles[] = {
    {"wycheproof", "rsa_signature_2048_sha256_test.json", TESSL_SCHEME_RSA_PKCS1},
    {"wycheproof", "rsa_signature_3072_sha256_test.json", TESSL_SCHEME_RSA_PKCS1},
    {"wycheproof", "rsa_signature_4096_sha256_test.json", TESSL_SCHEME_RSA_PKCS1},
    {"wycheproof", "rsa_pss_2048_sha1_mgf1_20_test.json", TESSL_SCHEME_RSA_PSS},
    {"wycheproof", "rsa_pss_2048_sha256_mgf1_0_test.json", TESSL_SCHEME_RSA_PSS},
    {"wycheproof", "rsa_pss_2048_sha256_mgf1_32_test.json", TESSL_SCHEME_RSA_PSS},
    {"wycheproof", "rsa_pss_3072_sha256_mgf1_32_test.json", TESSL_SCHEME_RSA_PSS},
    {"wycheproof", "dsa_2048_224_sha256_p1363_test.json", TESSL_SCHEME_DSA},
    {"wycheproof", "dsa_2048_256_sha256_p1363_test.json", TESSL_SCHEME_DSA},
    {"wycheproof", "dsa_3072_256_sha256_p1363_test.json", TESSL_SCHEME_DSA},
    {"crypto", "rsa_pss_odd_sizes_test.json", TESSL_SCHEME_RSA_PSS},
    {"crypto", "rsa_pkcs1_hashes_test.json", TESSL_SCHEME_RSA_PKCS1},
    {"crypto", "rsa_limits_test.json", TESSL_SCHEME_RSA_PKCS1},
    {"crypto", "dsa_limits_test.json", TESSL_SCHEME_DSA},
};

class Wycheproof : public ::testing::TestWithParam<VectorFile> {};

TEST_P(Wycheproof, ValidVerifyInvalidRejected) {
    const VectorFile& file = GetParam();
    const auto path = kData / file.folder / file.name;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "vector file missing: " << path;
    const Json doc = ReadJsonFile(path);
    ASSERT_TRUE(doc.at("testGroups").is_array());

    int valid = 0, invalid = 0, acceptable = 0, acceptableVerified = 0, saltChanged = 0;
    for (const Json& group : doc.at("testGroups")) {
        ModuleKey key = GroupKey(group, file.scheme);
        ASSERT_NE(key.get(), nullptr);
        const std::uint32_t hash = HashId(group.at("sha").get<std::string>());
        // A group that names no mask hash uses the message hash for both. The RSA block is built
        // for DSA groups as well but is not passed on for them.
        const auto rsa = MakeRsaParams(
            hash, group.contains("mgfSha") ? HashId(group.at("mgfSha").get<std::string>()) : hash);
        const auto dsa = MakeDsaParams();
        const void* params = file.scheme == TESSL_SCHEME_DSA ? static_cast<const void*>(dsa.bytes)
                                                             : static_cast<const void*>(rsa.bytes);
        for (const Json& test : group.at("tests")) {
            const std::string result = test.at("result").get<std::string>();
            const std::string comment = test.at("comment").get<std::string>();
            const Bytes digest = ModuleDigest(hash, FromHex(test.at("msg").get<std::string>()));
            const Bytes sig = FromHex(test.at("sig").get<std::string>());
            // Starts at a value other than 0, so that a failing call which does not write the
            // verdict is caught by the check below.
            std::uint32_t verdict = 7;
            const std::uint32_t rc = tessl_PublicKeyVerifySignature(
                key.get(), file.scheme, params, digest.data(),
                static_cast<std::uint32_t>(digest.size()), sig.data(),
                static_cast<std::uint32_t>(sig.size()), &verdict, 0);
            // Both parts are needed: a call can succeed and still report a signature that does not
            // match, with rc 0 and verdict 0.
            const bool verified = rc == 0 && verdict != 0;
            // Set up after the call because the trace text includes rc; it is attached to the
            // failures of this vector only.
            SCOPED_TRACE("tcId " + std::to_string(test.at("tcId").get<int>()) + " " + comment +
                         " rc " + std::to_string(rc));
            if (rc != 0) {
                EXPECT_EQ(verdict, 0u) << "a failed check must leave no verdict";
            }
            // True when the comment begins with this text. It is tested before the result field,
            // so these vectors must verify whatever the file says of them, and they do not count
            // as valid ones.
            if (comment.rfind("s_len changed to", 0) == 0) {
                // Only the salt length differs from the file's: recovered here.
                ++saltChanged;
                EXPECT_TRUE(verified);
            } else if (result == "valid") {
                ++valid;
                EXPECT_TRUE(verified);
            } else if (result == "invalid") {
                ++invalid;
                EXPECT_FALSE(verified);
            } else {
                // A result word other than the three known ones stops the test instead of being
                // skipped.
                ASSERT_EQ(result, "acceptable");
                ++acceptable;
                // Adds 1 or 0; an acceptable vector may go either way, so it is only counted.
                acceptableVerified += verified;
            }
        }
    }
    // Without these two checks a file with empty groups would pass having verified nothing.
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
    std::cout << file.name << ": " << valid << " valid, " << invalid << " invalid, " << acceptable
              << " acceptable (" << acceptableVerified << " verified), " << saltChanged
              << " with another salt length\n";
}

// The framework accepts only letters, digits and underscores in these names, so
// "rsa_limits_test.json" becomes "rsa_limits". A name without "_test" is kept whole, with its dot
// turned into an underscore.
INSTANTIATE_TEST_SUITE_P(Files, Wycheproof, ::testing::ValuesIn(kFiles), [](const auto& info) {
    std::string name = info.param.name;
    name = name.substr(0, name.find("_test"));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

// Every vector file of the folders is in the table above.
TEST(WycheproofFolder, EveryFileIsChecked) {
    for (const char* folder : {"wycheproof", "crypto"}) {
        const auto dir = kData / folder;
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << "vector folder missing: " << dir;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // Other files in a folder, such as a generator script, need no row.
            if (entry.path().extension() != ".json") continue;
            const std::string name = entry.path().filename().string();
            bool listed = false;
            // Folder and name must both match a row. The folder is compared as a std::string
            // because two char pointers would compare by address.
            for (const auto& file : kFiles)
                listed = listed || (name == file.name && folder == std::string(file.folder));
            EXPECT_TRUE(listed) << folder << "/" << name << " is not checked";
        }
    }
}

}  // namespace
}  // namespace vesk2test
