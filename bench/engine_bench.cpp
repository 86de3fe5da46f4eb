// SPDX-License-Identifier: Apache-2.0
// The trust engine: delegation chains of 10, 100 and 1000 certificates in
// order and reversed, and an ACL of 1000 entries. Each iteration is one
// whole reduction: context, reading the inputs, Reduce, printing, teardown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/memory.h"

namespace {

using namespace vesk2::engine;

// Length-prefixed form: Atom("K1") gives "2:K1". The prefix counts bytes, so the text itself needs
// no quoting or escaping.
std::string Atom(const std::string& s) {
    return std::to_string(s.size()) + ":" + s;
}
std::string Key(const std::string& name) {
    return "(10:public-key" + Atom(name) + ")";
}

std::string Certificate(const std::string& issuer, const std::string& subject, bool propagate) {
    return "(4:cert(6:issuer" + Key(issuer) + ")(7:subject" + Key(subject) + ")" +
           (propagate ? "(9:propagate)" : "") + "(3:tag(4:read)))";
}

// Chain(3, false) delegates K1 to K2, K2 to K3 and K3 to P. The first two certificates carry
// propagate and the last does not. Reversing changes only the order in which the same certificates
// are listed.
std::string Chain(int length, bool reversed) {
    std::vector<std::string> certs;
    for (int i = 1; i <= length; ++i) {
        bool last = i == length;
        certs.push_back(
            Certificate("K" + std::to_string(i), last ? "P" : "K" + std::to_string(i + 1), !last));
    }
    if (reversed) std::reverse(certs.begin(), certs.end());
    std::string text = "(8:sequence";
    for (const std::string& c : certs) text += c;
    return text + ")";
}

struct Inputs {
    std::string acl, certs, key = Key("P"), tag = "(3:tag(4:read))";
};

// The cursor points straight into text, so text must stay alive and unchanged during the parse.
// The node stays null if the parser never sets it.
SpkiNode* Read(SpkiContext* context, const std::string& text) {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    SpkiCursor cursor{bytes, bytes + text.size()};
    SpkiNode* node = nullptr;
    ParseExpression(context, &cursor, &node);
    return node;
}

void RunReductions(benchmark::State& state, const Inputs& in, std::size_t expectedLength) {
    std::string printed;
    std::uint64_t heapCalls = 0;
    vesk2::platform::MemResetCount();  // counts the library allocator's calls from here
    for (auto _ : state) {
        // Taken before the context exists and compared after it is destroyed, so setup and
        // teardown count too. The reported counter is that of the last iteration, not a sum or an
        // average.
        std::uint64_t before = vesk2::platform::MemAllocationCount();
        SpkiContext context;
        CreateContext(&context);
        SpkiNode* acl = Read(&context, in.acl);
        SpkiNode* certs = Read(&context, in.certs);
        SpkiNode* key = Read(&context, in.key);
        SpkiNode* tag = Read(&context, in.tag);
        SpkiNode* result = nullptr;
        if (Reduce(&context, acl, certs, key, tag, nullptr, &result) != 0) {
            state.SkipWithError("reduction failed");
            break;
        }
        // PrintExpression writes through a bare pointer, so the buffer must have its full size
        // first. The string lives outside the loop and keeps its capacity between iterations.
        printed.resize(PrintedLength(result));
        auto* position = reinterpret_cast<std::uint8_t*>(printed.data());
        PrintExpression(result, &position);
        // Release needs the context, so the nodes go before DestroyContext.
        for (SpkiNode* node : {result, acl, certs, key, tag}) Release(&context, node);
        DestroyContext(&context);
        heapCalls = vesk2::platform::MemAllocationCount() - before;
        benchmark::DoNotOptimize(printed.data());
    }
    // Compares only the length, and only of the last printed result; the text itself is not
    // compared.
    if (printed.size() != expectedLength) state.SkipWithError("unexpected result");
    state.counters["library_heap_calls"] = static_cast<double>(heapCalls);
    state.SetComplexityN(state.range(0));
}

// The expected result is a single entry of 60 bytes that gives P the tag read. It has no
// propagate, as neither the chain's last certificate nor the large ACL's entry for P grants it.
const std::size_t kOneEntry =
    std::string("(3:acl(5:entry(7:subject(10:public-key1:P))(3:tag(4:read))))").size();

void ChainInOrder(benchmark::State& state) {
    Inputs in;
    in.acl = "(3:acl(5:entry(7:subject" + Key("K1") + ")(9:propagate)(3:tag(1:*))))";
    in.certs = Chain(static_cast<int>(state.range(0)), false);
    RunReductions(state, in, kOneEntry);
}

void ChainReversed(benchmark::State& state) {
    Inputs in;
    in.acl = "(3:acl(5:entry(7:subject" + Key("K1") + ")(9:propagate)(3:tag(1:*))))";
    in.certs = Chain(static_cast<int>(state.range(0)), true);
    RunReductions(state, in, kOneEntry);
}

void LargeAcl(benchmark::State& state) {
    Inputs in;
    in.acl = "(3:acl";
    for (int i = 1; i <= state.range(0); ++i) {
        // With 1000 entries, number 500 names P, so 499 other entries come before it and 500
        // after.
        std::string subject = i == state.range(0) / 2 ? "P" : "K" + std::to_string(i);
        in.acl += "(5:entry(7:subject" + Key(subject) + ")(3:tag(1:*)))";
    }
    in.acl += ")";
    // With no certificates, the entry for P must satisfy the request directly.
    in.certs = "(8:sequence)";
    RunReductions(state, in, kOneEntry);
}

BENCHMARK(ChainInOrder)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);
BENCHMARK(ChainReversed)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);
BENCHMARK(LargeAcl)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
