// SPDX-License-Identifier: Apache-2.0
// Damaged inputs: every reduction over a mutated fixture ends with a code,
// without a crash or a hang (run under the sanitizers to catch memory
// faults).
#include <random>

#include "engine_fixture.h"

namespace vesk2::engine::tests {
namespace {

// Odd rounds damage the ACL text and even rounds the certificate text, while the key and the tag
// stay intact, so one input at a time differs from its fixture. The fixtures mix thresholds,
// names, hashes, sets, prefixes and ranges, which lets the edits land in many kinds of expression.
TEST(EngineRobustness, MutatedFixturesEnd) {
    const std::string acl = Canon(
        "(acl (entry (subject (k-of-n #02 #03 (public-key K1) (name (public-key K2) f) (hash sha1 "
        "#0000000000000000000000000000000000000000))) (propagate) (tag (file (* set a (* prefix b) "
        "(* range numeric (ge 1) (l 9)))))) (entry (subject (public-key K0)) (propagate) (tag "
        "(*))))");
    const std::string certs = Canon(
        "(sequence (cert (issuer (public-key K0)) (subject (name (public-key K2) f x)) (propagate) "
        "(tag "
        "(file (* range alpha (g a)))) (valid (not-before 2020) (not-after 2030)))"
        " (cert (issuer (name (public-key K2) f)) (subject (public-key K3)))"
        " (cert (issuer (name (public-key K3) x)) (subject (public-key P)))"
        " (cert (issuer (public-key K1)) (subject (public-key P)) (propagate) (tag (file a)))"
        " (cert (issuer (public-key K3)) (subject (public-key P)) (tag (file (* set a 5)))))");
    const std::string key = Canon("(public-key P)");
    const std::string tag = Canon("(tag (file))");
    // The fixed seed gives the same edits on every run, so a failing round can be repeated.
    std::mt19937 random(20261222);
    int reduced = 0;
    // The array also holds a terminating zero, which the sizeof(kBytes) - 1 below keeps out of the
    // choice.
    const char kBytes[] = "()[]:0123456789*abcdefghijklmnopqrstuvwxyz-";
    for (int round = 0; round < 20000; ++round) {
        std::string a = acl, c = certs;
        std::string& target = round % 2 ? a : c;
        int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = random() % target.size();
            switch (random() % 3) {
                case 0:
                    target[at] = kBytes[random() % (sizeof(kBytes) - 1)];
                    break;
                case 1:
                    target.erase(at, 1 + random() % 4);
                    break;
                default:
                    target.insert(at, 1, kBytes[random() % (sizeof(kBytes) - 1)]);
            }
            // An edit can erase the last bytes, and the next one would then take random() modulo
            // zero.
            if (target.empty()) target = "(";
        }
        SpkiContext context;
        ASSERT_EQ(0, CreateContext(&context));
        SpkiNode* nodes[4] = {};
        const std::string* texts[4] = {&a, &c, &key, &tag};
        bool parsed = true;
        for (int i = 0; i < 4; ++i) {
            auto* bytes = reinterpret_cast<const std::uint8_t*>(texts[i]->data());
            SpkiCursor cursor{bytes, bytes + texts[i]->size()};
            // After one input fails, the short circuit skips the rest and their nodes stay null.
            parsed = parsed && ParseExpression(&context, &cursor, &nodes[i]) == 0;
        }
        reduced += parsed;
        if (parsed) {
            SpkiNode* result = nullptr;
            std::int32_t rc =
                Reduce(&context, nodes[0], nodes[1], nodes[2], nodes[3], nullptr, &result);
            // Success must come with a result and failure with a negative code; a positive code
            // fails with or without a result.
            EXPECT_TRUE(rc == 0 ? result != nullptr : rc < 0) << rc;
            if (result) {
                // Searching from position 0 backwards tests only the start of the text, where 3 is
                // the length of acl in canonical form.
                EXPECT_EQ(0u, Print(result).rfind("(3:acl", 0));
            }
            Release(&context, result);
        }
        // Inputs skipped after a failed parse are passed here as null. The nodes are released
        // before their context is destroyed.
        for (SpkiNode* node : nodes) Release(&context, node);
        DestroyContext(&context);
    }
    // Enough of the damaged inputs still read to reach the reduction.
    EXPECT_GT(reduced, 1500);
}

}  // namespace
}  // namespace vesk2::engine::tests
