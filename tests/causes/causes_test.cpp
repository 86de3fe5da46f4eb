// SPDX-License-Identifier: Apache-2.0
// The table of causes through the C exports: every case of causes.json is
// verified over the fixtures of vesk2-causes, and its code, the account's
// cause, the fields the table names and the sentence must be as listed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "cause_fixtures.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

#ifdef _WIN32
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kSeparator = "/";
#endif

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The table's text with {root} and {sep} filled in as this runner passes
// paths: the fixtures' folder and the system's separator.
std::string Filled(const std::string& text, const std::string& root) {
    return Replaced(Replaced(text, "{root}", root), "{sep}", kSeparator);
}

// A field of the record as the table writes it.
json Field(const Vesk2FailureA& r, const std::string& name) {
    static const std::map<std::string, json (*)(const Vesk2FailureA&)> fields = {
        {"position", [](const Vesk2FailureA& f) { return json(f.position); }},
        {"subjectKeyHash",
         [](const Vesk2FailureA& f) { return json(f.subjectKeyHash ? f.subjectKeyHash : ""); }},
        {"issuerKeyHash",
         [](const Vesk2FailureA& f) { return json(f.issuerKeyHash ? f.issuerKeyHash : ""); }},
        {"certNotBefore", [](const Vesk2FailureA& f) { return json(f.certNotBefore); }},
        {"certNotAfter", [](const Vesk2FailureA& f) { return json(f.certNotAfter); }},
        {"checkedFrom", [](const Vesk2FailureA& f) { return json(f.checkedFrom); }},
        {"checkedUntil", [](const Vesk2FailureA& f) { return json(f.checkedUntil); }},
        {"requestedTag",
         [](const Vesk2FailureA& f) { return json(f.requestedTag ? f.requestedTag : ""); }},
        {"grantedTag",
         [](const Vesk2FailureA& f) { return json(f.grantedTag ? f.grantedTag : ""); }},
        {"crlTag", [](const Vesk2FailureA& f) { return json(f.crlTag ? f.crlTag : ""); }},
        {"path", [](const Vesk2FailureA& f) { return json(f.path ? f.path : ""); }},
        {"storePath", [](const Vesk2FailureA& f) { return json(f.storePath ? f.storePath : ""); }},
        {"storeReason", [](const Vesk2FailureA& f) { return json(f.storeReason); }},
        {"entry", [](const Vesk2FailureA& f) { return json(f.entry ? f.entry : ""); }},
        {"entryKind", [](const Vesk2FailureA& f) { return json(f.entryKind); }},
        {"changedCount", [](const Vesk2FailureA& f) { return json(f.changedCount); }},
        {"missingCount", [](const Vesk2FailureA& f) { return json(f.missingCount); }},
        {"extraCount", [](const Vesk2FailureA& f) { return json(f.extraCount); }},
        {"unreadableCount", [](const Vesk2FailureA& f) { return json(f.unreadableCount); }},
        {"fileSize", [](const Vesk2FailureA& f) { return json(f.fileSize); }},
        {"sizeLimit", [](const Vesk2FailureA& f) { return json(f.sizeLimit); }},
        {"thresholdNeeded", [](const Vesk2FailureA& f) { return json(f.thresholdNeeded); }},
        {"thresholdMet", [](const Vesk2FailureA& f) { return json(f.thresholdMet); }},
    };
    auto it = fields.find(name);
    return it == fields.end() ? json("no such field") : it->second(r);
}

class Causes : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new vesk2test::TempDir();
        causes::LayOutCauses(dir_->path());
        std::ifstream in(VESK2_CAUSES_TABLE);
        table_ = new json(json::parse(in));
    }
    static void TearDownTestSuite() {
        Vesk2GlobalDirectoryA("");
        Vesk2HomeDirectoryA("");
        delete table_;
        delete dir_;
    }
    static vesk2test::TempDir* dir_;
    static json* table_;
};

vesk2test::TempDir* Causes::dir_ = nullptr;
json* Causes::table_ = nullptr;

TEST_F(Causes, EachCaseThroughTheExports) {
    const std::string root = dir_->path().string();
    auto at = [&](const json& c, const char* key) {
        return root + kSeparator + Replaced(c.at(key).get<std::string>(), "/", kSeparator);
    };
    for (const json& c : table_->at("cases")) {
        const std::string name = c.at("name");
#ifdef _WIN32
        // POSIX modes: a store another user could write.
        if (c.value("posixOnly", false)) continue;
#endif
        SCOPED_TRACE(name);
        ASSERT_EQ(Vesk2GlobalDirectoryA(at(c, "global").c_str()), 0u);
        ASSERT_EQ(Vesk2HomeDirectoryA((root + kSeparator + "home").c_str()), 0u);
        const std::int64_t notBefore = c.value("notBefore", std::int64_t{0});
        const std::int64_t notAfter = c.value("notAfter", std::int64_t{0});
        const std::string call = c.value("call", "verify");
        std::uint32_t code = 0;
        Vesk2FailureA* record = nullptr;
        if (call == "verify") {
            Vesk2ManifestContext* context = nullptr;
            ASSERT_EQ(
                CreateManifestContextA(&context, at(c, "folder").c_str(), at(c, "manifest").c_str(),
                                       c.at("tag").get<std::string>().c_str()),
                0u);
            if (c.value("failOnExtra", false)) FailOnExtraEntries(context);
            if (c.value("onlyFolders", false)) AllowOnlySignedFolders(context);
            SetVerifyThreads(context, c.value("threads", 1u));
            code = VerifyManifest(context, notBefore, notAfter);
            ASSERT_EQ(Vesk2ManifestFailureA(context, &record), 0u);
            DeleteManifestContext(context);
        } else {
            // The exports without a context: the calling thread's account.
            const std::string tag = c.value("tag", "");
            if (call == "cert verify") {
                code =
                    Vesk2CertVerifyFileA(at(c, "file").c_str(), tag.c_str(), notBefore, notAfter);
            } else {
                ASSERT_EQ(call, "crl verify");
                code = Vesk2CrlVerifyFileA(at(c, "file").c_str(),
                                           c.contains("tag") ? tag.c_str() : nullptr, notBefore,
                                           notAfter, nullptr);
            }
            ASSERT_EQ(Vesk2LastFailureA(&record), 0u);
        }
        EXPECT_EQ(code, c.at("code").get<std::uint32_t>());
        if (c.at("cause") == "VESK2_CAUSE_NONE") {
            EXPECT_EQ(record, nullptr) << "an account of a success";
            Vesk2FreeFailureA(record);
            continue;
        }
        if (!record) {
            ADD_FAILURE() << "no account, code " << code;
            continue;
        }
        EXPECT_EQ(record->code, code);
        EXPECT_EQ(std::string(Vesk2CauseNameA(record->cause)), c.at("cause").get<std::string>());
        const json fields = c.value("fields", json::object());
        for (auto item = fields.begin(); item != fields.end(); ++item) {
            const json want = item.value().is_string()
                                  ? json(Filled(item.value().get<std::string>(), root))
                                  : item.value();
            EXPECT_EQ(Field(*record, item.key()), want) << item.key();
        }
        EXPECT_EQ(std::string(record->sentence), Filled(c.at("sentence"), root));
        if (std::getenv("VESK2_CAUSES_DUMP")) {
            json all = {{"name", name},
                        {"code", code},
                        {"cause", Vesk2CauseNameA(record->cause)},
                        {"sentence", Replaced(record->sentence, root, "{root}")}};
            for (const char* f : {"position",        "subjectKeyHash", "issuerKeyHash",
                                  "certNotBefore",   "certNotAfter",   "checkedFrom",
                                  "checkedUntil",    "requestedTag",   "grantedTag",
                                  "crlTag",          "path",           "storePath",
                                  "storeReason",     "entry",          "entryKind",
                                  "changedCount",    "missingCount",   "extraCount",
                                  "unreadableCount", "fileSize",       "sizeLimit",
                                  "thresholdNeeded", "thresholdMet"}) {
                json v = Field(*record, f);
                if (v.is_string()) v = Replaced(v.get<std::string>(), root, "{root}");
                all[f] = v;
            }
            std::printf("%s\n", all.dump().c_str());
        }
        Vesk2FreeFailureA(record);
    }
}

}  // namespace
