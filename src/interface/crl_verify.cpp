// SPDX-License-Identifier: Apache-2.0
// Verifying a revocation-list record: its tag against the caller's, its
// issuer against the ACL, and its validity against the caller's period.
#include <cstring>
#include <string>

#include "base/failure_account.h"
#include "interface/export_guard.h"
#include "interface/narrow_argument.h"
#include "sexp/ref.h"
#include "stores/acl_entry.h"
#include "stores/chain_diagnosis.h"
#include "stores/crl_sequence.h"
#include "vesk2.h"

namespace vesk2::api {
using sexp::Ref;
using sexp::SExpression;
using stores::AclEntry;
using stores::CrlSequence;

namespace {

// The checks run in a fixed order: tag, ACL import, VerifySelf, then period. The first one that
// fails decides the code, so a list that fails VerifySelf is never reported as out of its period.
vesk2::platform::Result CrlVerify(const Vesk2CrlRecord* record, const char* tag,
                                  std::int64_t notBefore, std::int64_t notAfter) {
    if (!record || !record->sequence) return VESK2_ERR_PARAM_NULL;
    // Notes the cause together with the list's own tag and returns the account, so that a caller
    // can add the fields of its case. The result may be null, which is why it is tested before
    // use.
    auto listTag = [&](Vesk2Cause cause) {
        base::FailureAccount* a = base::Note(cause);
        if (a && record->tag) base::SetText(a->crlTag, record->tag);
        return a;
    };
    // The tag is compared as text, exactly as the record gives it out.
    if (tag) {
        // A caller that asks for a tag cannot be answered by a list without one. With a null tag
        // the whole comparison is skipped.
        if (!record->tag) return VESK2_ERR_AUTH_TAG_MISSING;
        // The comparison is byte for byte, so two spellings of one tag that differ only in spacing
        // do not match.
        if (std::strcmp(tag, record->tag) != 0) {
            if (base::FailureAccount* a = listTag(VESK2_CAUSE_CRL_WRONG_TAG))
                base::SetText(a->requestedTag, tag);
            return VESK2_ERR_NOT_AUTHORIZED;
        }
    }
    auto* sequence = static_cast<CrlSequence*>(record->sequence);
    Ref<SExpression> acl;
    std::string statistics;
    vesk2::platform::Result result =
        AclEntry::Import(acl.Out(), sequence->Context(), &statistics, nullptr);
    if (!result.ok()) return result;
    result = sequence->VerifySelf(acl.Get());
    // This code is told apart from the other failures: no ACL entry for the list, so the account
    // names the ACL folder. Any other failure is noted as a signature cause, except running out of
    // memory, which says nothing about the list and gets no cause.
    if (result == VESK2_ERR_ACL_ENTRY_NOT_FOUND) {
        if (base::FailureAccount* a = listTag(VESK2_CAUSE_CRL_NOT_AUTHORIZED))
            base::SetText(a->storePath, stores::AclFolderText());
    } else if (!result.ok() && !result.IsMemory()) {
        listTag(VESK2_CAUSE_CRL_SIGNATURE);
    }
    // The period is checked only when both ends are given.
    if (result.ok() && notBefore != 0 && notAfter != 0) {
        // The two periods need only overlap, and touching ends count. For a list valid 100 to 200,
        // a caller's 150 to 250 passes, and so does 200 to 300; 201 to 300 fails because 200 <
        // 201, and 50 to 99 fails because 100 > 99.
        if (record->notBefore > notAfter) {
            result = VESK2_ERR_NOT_AFTER;
        } else if (record->notAfter < notBefore) {
            result = VESK2_ERR_NOT_BEFORE;
        }
        if (!result.ok()) {
            if (base::FailureAccount* a = listTag(VESK2_CAUSE_CRL_NOT_VALID)) {
                a->certNotBefore = record->notBefore;
                a->certNotAfter = record->notAfter;
                a->checkedFrom = notBefore;
                a->checkedUntil = notAfter;
            }
        }
    }
    return result;
}

}  // namespace
}  // namespace vesk2::api

uint32_t Vesk2CrlVerify(const Vesk2CrlRecord* record, const char* tag, int64_t notBefore,
                        int64_t notAfter) {
    return vesk2::api::GuardThreadAccount(
        [&] { return vesk2::api::CrlVerify(record, tag, notBefore, notAfter); });
}

uint32_t Vesk2CrlVerifyFile(const char16_t* path, const char* tag, int64_t notBefore,
                            int64_t notAfter, Vesk2Context* context) {
    // One account for both steps: each export below keeps the thread's.
    return vesk2::api::GuardThreadAccount([&] {
        Vesk2CrlRecord* record = nullptr;
        std::uint32_t result = Vesk2CrlRead(&record, path, context);
        // A failed read leaves the record null, so there is nothing to free on this path.
        if (result != 0) return result;
        result = Vesk2CrlVerify(record, tag, notBefore, notAfter);
        // The record holds a reference to its sequence and owns its tag text, so it is freed
        // whether or not the verification succeeded; the code was saved before.
        Vesk2CrlFree(record);
        return result;
    });
}

uint32_t Vesk2CrlVerifyFileA(const char* path, const char* tag, int64_t notBefore, int64_t notAfter,
                             Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount([&] {
        vesk2::api::NarrowArgument wide(path);
        // Spelled as std::uint32_t because both returns of the lambda must have the same type for
        // it to be deduced; the bare enumerator would not match the export's code.
        if (wide.failed()) return std::uint32_t{VESK2_ERR_MEM_ALLOC};
        return Vesk2CrlVerifyFile(wide.get(), tag, notBefore, notAfter, context);
    });
}
