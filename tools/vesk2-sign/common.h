// SPDX-License-Identifier: Apache-2.0
// Options shared by several commands: principals and subjects, validity,
// signers, and reading S-expression files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "cli/system.h"
#include "producer/producer.h"

namespace vesk2::sign {

// Paths from the UTF-8 text of options and operands, and back.
using vesk2::cli::PathFromUtf8;
using vesk2::cli::Utf8FromPath;

// A command: its name, usage line, description, options and body.
struct Command {
    std::string name;
    std::string usage;
    std::string about;
    std::vector<Option> options;
    int (*run)(const Args& args);
};

// Appends the options naming a principal with the given role ("issuer",
// "subject", "signer"): --ROLE-key, --ROLE-hash, --ROLE-hash-of and
// --ROLE-hash-alg.
void AddPrincipalOptions(std::vector<Option>& options, const std::string& role);
// Appends the subject options beyond the principal ones: --subject-k-of-n
// with --member, and --subject-name.
void AddSubjectOptions(std::vector<Option>& options);
// --not-before, --not-after, --valid.
void AddValidityOptions(std::vector<Option>& options);
// --sig-alg and --sig-hash, --passphrase-file, and the token options.
void AddSignerOptions(std::vector<Option>& options);
// --pkcs11-module and --pin-file, for commands that reach keys in PKCS#11
// tokens (added once, whichever adder comes first).
void AddTokenOptions(std::vector<Option>& options);
// How the token options and the terminal reach a token.
vesk2::producer::TokenAccess TokenAccessFrom(const Args& args);
// A public key from a key option's value: a PKCS#11 URI, or a file holding
// a public key S-expression, a PEM public key or a PEM private key.
vesk2::producer::Sexp PublicKeyFrom(const Args& args, const std::string& keyText);

// The principal named by the --ROLE-... options, or none.
std::optional<vesk2::producer::Sexp> PrincipalFrom(const Args& args, const std::string& role);
// The subject named by the subject options (a principal, a k-of-n or a
// name subject). Throws UsageError when none is given.
vesk2::producer::Sexp SubjectFrom(const Args& args);
// The validity from the options, or none when no validity option is given.
std::optional<vesk2::producer::Validity> ValidityFrom(const Args& args);
// A signer with the private key that keyText names (a PEM file, or a key
// in a token by its PKCS#11 URI) and the --sig-alg/--sig-hash options.
vesk2::producer::Signer SignerFrom(const Args& args, const std::string& keyText);
// The private key keyText names: a key in a token by its PKCS#11 URI, or a
// PEM file, decrypted with --passphrase-file or a passphrase asked on the
// terminal when it is encrypted.
vesk2::producer::PrivateKey LoadPrivateKey(const Args& args, const std::string& keyText);
// Writes a private key (mode 0600), encrypted with --passphrase-file, or
// with a passphrase asked twice on the terminal under --encrypt.
void SavePrivateKey(const Args& args, const vesk2::producer::PrivateKey& key,
                    const std::filesystem::path& file, bool replace);
// A tag from its plain text, as (tag ...).
vesk2::producer::Sexp TagFrom(const std::string& text);

// Reads one S-expression file.
vesk2::producer::Sexp ReadSexpFile(const std::filesystem::path& path);
// Writes an S-expression in its file encoding.
void WriteSexpFile(const std::filesystem::path& path, const vesk2::producer::Sexp& e);

}  // namespace vesk2::sign
