// SPDX-License-Identifier: Apache-2.0
// Verifying a certificate chain for a tag and a period: the chain of a
// record list or of a certificate file, against the ACL and the stored
// revocation lists.
#include <new>

#include "interface/export_guard.h"
#include "interface/narrow_argument.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/time_stamp.h"
#include "stores/cert_sequence.h"
#include "vesk2.h"

namespace vesk2::api {
using sexp::kLocationExplicit;
using sexp::kLocationHome;
using sexp::ParsePlain;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;
using stores::CertSequence;
using stores::LoadCertFile;

namespace {

// A stamp for a bound given in seconds; none for 0 (not given).
vesk2::platform::Result MakeBound(std::int64_t seconds, Vesk2Context* context,
                                  Ref<TimeStamp>* out) {
    // Success leaves *out as the caller made it, so an open bound goes on as an empty reference,
    // not as a stamp for the time 0.
    if (seconds == 0) return vesk2::platform::kOk;
    Ref<TimeStamp> stamp(new (std::nothrow) TimeStamp(context));
    if (!stamp) return VESK2_ERR_MEM_ALLOC;
    vesk2::platform::Result result = stamp->SetTime(seconds);
    // *out is assigned only after SetTime has succeeded, so a caller never holds a stamp without
    // its time.
    if (!result.ok()) return result;
    *out = std::move(stamp);
    return vesk2::platform::kOk;
}

// The last step of both the record and the file exports. The tag is parsed before the bounds are
// made, so a tag that does not parse decides the code whatever the bounds are. The tag and the
// stamps are made in the sequence's own context and held by local references until Verify returns.
vesk2::platform::Result VerifySequence(CertSequence* sequence, const char* tagText,
                                       std::int64_t notBefore, std::int64_t notAfter) {
    Vesk2Context* context = sequence->Context();
    Ref<SExpression> tag;
    vesk2::platform::Result result = ParsePlain(tag.Out(), tagText, "tag", context);
    if (!result.ok()) return result;
    Ref<TimeStamp> start;
    Ref<TimeStamp> end;
    if (!(result = MakeBound(notBefore, context, &start)).ok()) return result;
    if (!(result = MakeBound(notAfter, context, &end)).ok()) return result;
    return sequence->Verify(nullptr, tag.Get(), start.Get(), end.Get());
}

vesk2::platform::Result VerifyFile(const char16_t* path, const char* tagText,
                                   std::int64_t notBefore, std::int64_t notAfter) {
    // Refused here because CheckCustomPath gives 0 for null, which would send a null path on as a
    // bare name for the home store.
    if (!path) return vesk2::platform::Result::Library(VESK2_ERR_PARAM_NULL);
    // A separator anywhere makes the path explicit: "lists/a" is opened where it points, while "a"
    // is looked up in the home store.
    const std::uint32_t location = CheckCustomPath(path) ? kLocationExplicit : kLocationHome;
    Ref<CertSequence> sequence;
    vesk2::platform::Result result = LoadCertFile(sequence.Out(), path, location, nullptr);
    if (!result.ok()) return result;
    return VerifySequence(sequence.Get(), tagText, notBefore, notAfter);
}

}  // namespace
}  // namespace vesk2::api

uint32_t Vesk2CertVerify(const Vesk2CertRecord* record, const char* tag, int64_t notBefore,
                         int64_t notAfter) {
    return vesk2::api::GuardThreadAccount([&] {
        if (!record || !record->sequence)
            return vesk2::platform::Result::Library(VESK2_ERR_PARAM_NULL);
        // The cast is unchecked, so the record must hold a CertSequence. No reference is taken
        // here: the record has to stay alive until the call returns.
        auto* sequence = static_cast<vesk2::stores::CertSequence*>(record->sequence);
        return vesk2::api::VerifySequence(sequence, tag, notBefore, notAfter);
    });
}

uint32_t Vesk2CertVerifyFile(const char16_t* path, const char* tag, int64_t notBefore,
                             int64_t notAfter) {
    return vesk2::api::GuardThreadAccount(
        [&] { return vesk2::api::VerifyFile(path, tag, notBefore, notAfter); });
}

uint32_t Vesk2CertVerifyFileA(const char* path, const char* tag, int64_t notBefore,
                              int64_t notAfter) {
    return vesk2::api::GuardThreadAccount([&] {
        // Owns the converted path, so it must outlive VerifyFile, which works on the pointer from
        // get().
        vesk2::api::NarrowArgument wide(path);
        if (wide.failed()) return vesk2::platform::Result::Memory();
        return vesk2::api::VerifyFile(wide.get(), tag, notBefore, notAfter);
    });
}
