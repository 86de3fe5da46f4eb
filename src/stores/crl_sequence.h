// SPDX-License-Identifier: Apache-2.0
// CrlSequence: the unit in which revocation lists are stored and shipped,
// (8:sequence <crl> <cert> <signature>): the list, the certificate that
// vouches for it (its subject is the list's hash, its tag names the list) and
// the authority's signature over that certificate. The store keeps one file
// per revocation tag in the global directory's "cert" folder, named after
// the tag's text: (tag (revoke updates)) gives "(revoke updates).crl".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text_routines.h"
#include "platform/result.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "stores/crl_item_index.h"
#include "vesk2.h"

namespace vesk2::spki {
class Cert;
class Crl;
class Signature;
}  // namespace vesk2::spki

namespace vesk2::sexp {
class ByteBuffer;
}

namespace vesk2::stores {

// What UpdateStore did with a sequence, for an import's report.
struct StoreOutcome {
    Vesk2CrlOutcome kind = VESK2_CRL_NOT_STORED;
    // Why it was refused or not stored.
    vesk2::platform::Result code;
    // The validity of the stored sequence that was kept (0: not given).
    std::int64_t storedNotBefore = 0;
    std::int64_t storedNotAfter = 0;
};

class CrlSequence final : public sexp::SExpression {
  public:
    explicit CrlSequence(Vesk2Context* context);
    // Releases the list, the certificate and the signature.
    ~CrlSequence() override;

    // The largest sequence file the store reads, and so the largest it
    // writes: a file it could not read back would stand for no list at all.
    static constexpr std::int32_t kMaxFileSize = 0x100000;

    const char16_t* StoreFolder() const override { return u"cert"; }
    const char16_t* StoreExtension() const override { return u".crl"; }

    // Reads a sequence file: a bare name from the store folder at the present
    // location, anything with a folder part as given. VESK2_ERR_FILE_NOT_FOUND
    // when the file cannot be read, VESK2_ERR_MEM_ALLOC when memory runs out,
    // else the parse result.
    vesk2::platform::Result LoadCrlFile(const char16_t* name);
    // Reads "(8:sequence" crl cert signature ")" and rebuilds the children.
    vesk2::platform::Result ParseSequence(vesk2::sexp::ByteBuffer* reader);

    // Proves that an authority of the ACL issued the sequence: the last ACL
    // entry with the certificate's tag must name the certificate's issuer,
    // the certificate's subject must be the list's hash and the signature
    // must verify. On success the list is marked verified (its tag is set).
    vesk2::platform::Result VerifySelf(const sexp::SExpression* acl);

    // Loads the stored sequence of every ACL entry that grants revocation into
    // a new plain list (*list must be null, else VESK2_ERR_INVALID_PARAM). With
    // a null ACL one is imported. *statistics receives the quoted file names
    // and digests. A container that cannot grow raises std::bad_alloc, for the
    // operation that runs the import (the revocation check, the chain check) to
    // settle.
    static vesk2::platform::Result ImportStore(sexp::SExpression** list,
                                               const sexp::SExpression* acl, Vesk2Context* context,
                                               std::string* statistics);

    // Offers this sequence to the store: it replaces the stored one of its tag
    // when that is missing or not yet valid, or when this one is no older and
    // expires no later, and this one verifies. 0 also when the stored one is
    // kept; VESK2_ERR_WRITE_FILE when this one is too large to be read back.
    // Raises std::bad_alloc as ImportStore does; the stored file is then the
    // old one, whole. `outcome`, when given, receives what became of it.
    vesk2::platform::Result UpdateStore(const sexp::SExpression* acl,
                                        StoreOutcome* outcome = nullptr);

    // VerifySelf once for this object: the outcome is kept and given again
    // without a second verification, a refusal together with the ACL root
    // it was refused against. Sequences are read per operation and checked
    // against that operation's ACL, so one verification hashes each list
    // once however many certificates ask for it. A lack of memory is not
    // kept: the next call tries again.
    vesk2::platform::Result VerifyOnce(const sexp::SExpression* acl);

    // The index of list2 (revoked keys) or list1 (revoked certificates),
    // made on first use and kept with the list; null before a list is read.
    const CrlItemIndex* ItemIndex(bool keys);

    spki::Crl* List() const { return crl_.Get(); }
    spki::Cert* Certificate() const { return cert_.Get(); }
    // True once VerifySelf has succeeded on this object.
    bool IsVerified() const;

  private:
    sexp::Ref<spki::Crl> crl_;
    sexp::Ref<spki::Cert> cert_;
    sexp::Ref<spki::Signature> signature_;
    CrlItemIndex keyIndex_;
    CrlItemIndex certIndex_;
    vesk2::platform::Result refusal_;
    const sexp::SExpression* refusedBy_ = nullptr;
};

// The store name of a sequence or revocation entry: the text of its tag
// without the enclosing "(tag " and ")", in `*name`. The memory result when
// it cannot be made for memory; else ok, with `*name` null when the tag has
// no store file: no "(tag ...)" form, or a name that could name a file
// outside the store folder (it holds '/' or '\', or is "." or ".."). Characters
// the system forbids in file names are escaped (stores/store_name_escape.h).
vesk2::platform::Result CrlStoreName(const sexp::SExpression* tag, base::WideText* name);

// Whether an ACL entry's tag grants revocation: its last element is a list
// whose first element is the atom "revoke".
bool GrantsRevocation(const sexp::SExpression* tag);

// What UpdateStore does with a candidate when a stored sequence exists.
enum class StoreDecision {
    KeepStored,
    // The candidate was issued no later than the stored one: it could lack
    // revocations the stored one makes.
    KeepStoredNewer,
    ReplaceStoredOutlasted,
};

// The decision between a stored sequence and a candidate at `now` (seconds
// since 1970), from their certificates' validity bounds. Only a candidate
// whose not-before lies strictly after the stored one's, at or before now,
// and whose not-after is at or after the stored one's replaces it; a tie on
// the not-before keeps the stored one. A candidate that lacks a not-before or
// a not-after (or whose date cannot be read) keeps the stored sequence, as
// does a stored one without a not-after; a stored one without a not-before
// counts as older than any candidate.
StoreDecision DecideStoreUpdate(const spki::Cert* stored, const spki::Cert* candidate,
                                std::int64_t now);

// What an import did with one "*.crl" file of its folder.
struct CrlOffer {
    std::u16string file;  // its name in the folder
    std::string tag;      // its tag's contents, when it reads and has one
    bool hasTag = false;
    StoreOutcome outcome;
    std::int64_t notBefore = 0, notAfter = 0;
};

// Loads every "*.crl" file of a folder into a new plain list (*list must be
// null). VESK2_ERR_FILE_NOT_FOUND when nothing is listed,
// VESK2_ERR_CRL_NOT_FOUND when no file parses, VESK2_ERR_MEM_ALLOC for
// memory. `offers`, when given, receives a record for every file in
// listing order: VESK2_CRL_UNREADABLE with its code for one that does not
// read, VESK2_CRL_NOT_STORED (for the caller to settle) for the others,
// whose sequences the list holds in the same order.
vesk2::platform::Result LoadCrlDirectory(sexp::SExpression** list, const char16_t* folder,
                                         Vesk2Context* context,
                                         std::vector<CrlOffer>* offers = nullptr);

// Offers every sequence of a folder to the store. 0 also when no ACL can be
// imported (nothing is done then); the memory result when any allocation failed
// on the way (the store file is then the old one or the new one, whole).
// `offers`, when given, receives what became of every file, in the order of
// the names (UTF-16 units); a list that the store kept without verifying
// it is then verified, so that one that does not verify is told
// VESK2_CRL_UNTRUSTED; without an ACL every list that reads is so, with the
// ACL's code.
vesk2::platform::Result ImportCrls(const char16_t* folder, Vesk2Context* context,
                                   std::vector<CrlOffer>* offers = nullptr);

// The stored sequence whose certificate tag is the search tag made from
// `tag`'s elements after its name. *sequence must be null (else
// VESK2_ERR_PARAM_NOT_NULL); VESK2_ERR_PARAM_NULL for a null tag;
// VESK2_ERR_ACL_ENTRY_NOT_FOUND when none matches (*sequence may then hold
// the last one tried, for the caller to release).
vesk2::platform::Result CrlFind(CrlSequence** sequence, const sexp::SExpression* tag);

}  // namespace vesk2::stores
