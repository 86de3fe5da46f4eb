// SPDX-License-Identifier: Apache-2.0
// Why a call failed, in plain sentences: from the library's own log lines
// of the call, the certificate exports (records read and chains verified by
// the library) and what lies on disk. The tool never decides trust itself:
// each sentence reports a fact the library or the file system gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli_output.h"
#include "exit_status.h"

namespace vesk2::cli {

struct Reason {
    std::string text;
    ExitStatus status;
};

// The store folders as the command line or the environment names them
// (empty: the library's own default).
struct StoreFolders {
    std::string home;
    std::string global;
};
StoreFolders& Stores();

struct VerifyFacts {
    std::string folder;
    std::string manifest;
    std::string tag;
    std::string extraAcl;
    std::int64_t notBefore = 0;  // the period given, 0 when not
    std::int64_t notAfter = 0;
    std::uint32_t code = 0;
    std::int64_t timeOfSigning = 0;
    const Outcome* outcome = nullptr;
    std::vector<std::string> log;  // the library's lines of the call
};
std::vector<Reason> ExplainVerify(const VerifyFacts& facts);

// A certificate file verified for `tag` over the period (the library's
// bounds: 0 leaves a side open) with `code`.
std::vector<Reason> ExplainCertVerify(const std::string& file, const std::string& tag,
                                      std::int64_t notBefore, std::int64_t notAfter,
                                      std::uint32_t code, const std::vector<std::string>& log);

// A revocation list verified with `code`.
std::vector<Reason> ExplainCrlVerify(const std::string& file, const char* tag,
                                     std::int64_t notBefore, std::int64_t notAfter,
                                     std::uint32_t code, const std::vector<std::string>& log);

// A comparison or another call that read manifests.
std::vector<Reason> ExplainRead(const std::string& what, std::uint32_t code,
                                const std::vector<std::string>& log);

// The exit status for a code and its reasons: the first reason's, else the
// code's.
int StatusOf(std::uint32_t code, const std::vector<Reason>& reasons);
std::vector<std::string> Texts(const std::vector<Reason>& reasons);

// Writes the reasons (and with -v the library's lines) to stderr, unless -q.
void Report(const std::vector<Reason>& reasons, const std::vector<std::string>& log);

}  // namespace vesk2::cli
