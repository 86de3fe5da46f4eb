// SPDX-License-Identifier: Apache-2.0
// Reading and proving a manifest file:
//   (8:manifest (7:version "1" X) (4:type "plain")
//     (15:signature-block (15:time-of-signing T) C0 S0 C1 S1 [Cn Sn]...)
//     (3:crl sequence...) (4:body ...))
// in the canonical encoding without white space. Every certificate's
// signature is checked; with the full check the ACL store, the revocation
// lists and the trust engine must authorize the object certificate's
// subject, the hash of version, type, time of signing and body, for the
// requested tag; that hash is then recomputed and compared.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/failure_account.h"
#include "base/statistics_text.h"
#include "crypto/tessl.h"
#include "logging/log.h"
#include "manifest/manifest.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/result.h"
#include "sexp/byte_buffer.h"
#include "sexp/ref.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "spki/file_digest.h"
#include "spki/hash.h"
#include "spki/read_util.h"
#include "spki/signature.h"
#include "stores/acl_entry.h"
#include "stores/chain_diagnosis.h"
#include "stores/crl_sequence.h"
#include "stores/reduction.h"
#include "stores/revocation_check.h"

using vesk2::sexp::ByteBuffer;

namespace vesk2::manifest {
using base::AppendDigestHead;
using base::AppendVerificationEnd;
using sexp::ByteString;
using sexp::ChildNode;
using sexp::kLocationGlobal;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;
using spki::AppendOwned;
using spki::AppendShared;
using spki::Cert;
using spki::Hash;
using spki::LoadedFileDigest;
using spki::MakeNew;
using spki::MatchText;
using spki::ReadNewAtom;
using spki::Signature;
using stores::AclEntry;
using stores::CheckAuthorization;
using stores::CrlSequence;
using stores::VerifyRevocations;

namespace {

constexpr const char16_t* kFunction = u"KvVesk2::Manifest::ReadManifest";

void Log(vesk2::log::CheckedFormat<const char16_t*> format) {
    kv_orn_log_write(LogLevel::Debug, format, kFunction);
}

// One read of a manifest: what it holds while it runs, released whatever
// the outcome.
class ManifestRead {
  public:
    ManifestRead(Vesk2ManifestContext* context, ByteBuffer* file)
        : context_(context), library_(context->library), file_(file) {}

    platform::Result Run(ManifestProof proof, std::int64_t notBefore, std::int64_t notAfter,
                         std::unique_ptr<ByteBuffer>* body);
    std::string& Entry() { return entry_; }

  private:
    platform::Result ReadHeader();
    platform::Result ReadChain();
    platform::Result SkipRevocationLists();
    platform::Result Authorize(std::int64_t notBefore, std::int64_t notAfter);
    platform::Result BuildValidity(std::int64_t notBefore, std::int64_t notAfter,
                                   Ref<TimeStamp>* start, Ref<TimeStamp>* end);
    platform::Result ReadCertificate(bool first);
    platform::Result CheckContentHash(const std::uint8_t* bodyBytes, std::int32_t length);
    void ExplainAuthorization(const SExpression* acl, const SExpression* chain,
                              std::int64_t notBefore, std::int64_t notAfter);

    Vesk2ManifestContext* context_;
    Vesk2Context* library_;
    ByteBuffer* file_;
    std::string entry_;
    Ref<SExpression> timeOfSigningList_;
    Ref<SExpression> sequence_;
    Ref<Cert> objectCert_;
    Ref<SExpression> validity_;
    std::unique_ptr<ByteBuffer> body_;
};

platform::Result ManifestRead::ReadHeader() {
    platform::Result r = MatchText(file_, "(8:manifest(7:version");
    if (!r.ok()) return r;
    Ref<ByteString> major, minor;
    if (!(r = ReadNewAtom(file_, library_, &major)).ok()) return r;
    if (!major->EqualsText("1")) return VESK2_ERR_MANIFEST_VERSION;
    if (!(r = ReadNewAtom(file_, library_, &minor)).ok()) return r;
    // The content hash covers the version list, so the declaration is the
    // signer's; any other second atom leaves the entries' atoms unread.
    context_->declaresSizes = minor->EqualsText("1");
    Ref<SExpression> version;
    if (!(r = SExpression::CreateNamed(version.Out(), "version", library_)).ok()) return r;
    if (!(r = AppendOwned(version.Get(), major.Detach())).ok()) return r;
    if (!(r = AppendOwned(version.Get(), minor.Detach())).ok()) return r;
    context_->versionList = std::move(version);

    if (!(r = MatchText(file_, ")(4:type")).ok()) return r;
    Ref<ByteString> type;
    if (!(r = ReadNewAtom(file_, library_, &type)).ok()) return r;
    if (!type->EqualsText("plain")) return VESK2_ERR_MANIFEST_TYPE;
    Ref<SExpression> typeList;
    if (!(r = SExpression::CreateNamedWith(typeList.Out(), "type", type.Detach(), library_)).ok())
        return r;
    context_->typeList = std::move(typeList);

    Log(u"%s: parsing signature-block");
    if (!(r = MatchText(file_, ")(15:signature-block")).ok()) return r;
    if (!(r = MatchText(file_, "(15:time-of-signing")).ok()) return r;
    Ref<TimeStamp> timeOfSigning;
    if (!(r = ReadNewAtom(file_, library_, &timeOfSigning)).ok()) return r;
    context_->timeOfSigning = timeOfSigning;
    if (!(r = MatchText(file_, ")")).ok()) return r;
    Log(u"%s: parsing time-of-signing");
    return SExpression::CreateNamedWith(timeOfSigningList_.Out(), "time-of-signing",
                                        timeOfSigning.Detach(), library_);
}

// Reads a certificate and its signature, checks the signature over the
// certificate and appends the certificate to the sequence.
platform::Result ManifestRead::ReadCertificate(bool first) {
    Ref<Cert> cert = MakeNew<Cert>(library_);
    if (!cert) return VESK2_ERR_MEM_ALLOC;
    platform::Result r = cert->Parse(file_);
    if (!r.ok()) return r;
    if (first) {
        if (!cert->GetSubject() || !cert->GetSubject()->IsHash()) {
            Log(u"%s: Manifest file does not contain subject.");
            return VESK2_ERR_NOT_OBJECT_CERT;
        }
        Log(u"%s: parsing signature");
    }
    Ref<Signature> signature = MakeNew<Signature>(library_);
    if (!signature) return VESK2_ERR_MEM_ALLOC;
    if (!(r = signature->Parse(file_)).ok()) return r;
    if (first) Log(u"%s: verifying signature");
    if (!(r = signature->Verify(cert.Get())).ok()) {
        if (base::FailureAccount* a = base::Note(VESK2_CAUSE_SIGNATURE))
            a->position = std::int32_t(sequence_->Count()) - 1;
        return r;
    }
    if (first) objectCert_ = cert;
    return AppendOwned(sequence_.Get(), cert.Detach());
}

platform::Result ManifestRead::ReadChain() {
    platform::Result r = SExpression::CreateNamed(sequence_.Out(), "sequence", library_);
    if (!r.ok()) return r;
    if (!(r = ReadCertificate(true)).ok()) return r;
    // The signing certificate is required; further ones follow while a list
    // opens.
    do {
        if (!(r = ReadCertificate(false)).ok()) return r;
    } while (file_->GetByte(false) == '(');
    if (!(r = MatchText(file_, ")")).ok()) return r;
    Log(u"%s: checking cert");
    return platform::kOk;
}

platform::Result ManifestRead::SkipRevocationLists() {
    Log(u"%s: We need to skip over the crl sections in file");
    MatchText(file_, "(3:crl");
    while (file_->GetByte(false) == '(') {
        Ref<CrlSequence> sequence = MakeNew<CrlSequence>(library_);
        if (!sequence) return VESK2_ERR_MEM_ALLOC;
        sequence->SetStoreLocation(kLocationGlobal);
        platform::Result r = sequence->ParseSequence(file_);
        if (!r.ok()) return r;
    }
    MatchText(file_, ")");
    return platform::kOk;
}

// The validity the reduction must hold: the instant of signing, or the
// period given.
platform::Result ManifestRead::BuildValidity(std::int64_t notBefore, std::int64_t notAfter,
                                             Ref<TimeStamp>* start, Ref<TimeStamp>* end) {
    Ref<SExpression> validity;
    platform::Result r = SExpression::CreateNamed(validity.Out(), "valid", library_);
    if (!r.ok()) return r;
    TimeStamp* timeOfSigning = context_->timeOfSigning.Get();
    if (notBefore == 0 && notAfter == 0) {
        if (!(r = AppendShared(validity.Get(), timeOfSigning)).ok()) return r;
    }
    struct Bound {
        std::int64_t time;
        const char* name;
        Ref<TimeStamp>* stamp;
    } bounds[] = {{notBefore, "not-before", start}, {notAfter, "not-after", end}};
    for (Bound& bound : bounds) {
        if (bound.time == 0) continue;
        Ref<TimeStamp> stamp = MakeNew<TimeStamp>(library_);
        if (!stamp) return VESK2_ERR_MEM_ALLOC;
        if (!(r = stamp->SetTime(bound.time)).ok()) return r;
        Ref<SExpression> pair;
        if (!(r = SExpression::CreateNamedWith(pair.Out(), bound.name, Ref(stamp).Detach(),
                                               library_))
                 .ok())
            return r;
        if (!(r = AppendOwned(validity.Get(), pair.Detach())).ok()) return r;
        *bound.stamp = std::move(stamp);
    }
    Log(u"%s: checking for revoked certificates");
    if (!*start) *start = Ref<TimeStamp>::Share(timeOfSigning);
    if (!*end) *end = Ref<TimeStamp>::Share(timeOfSigning);
    validity_ = std::move(validity);
    return platform::kOk;
}

// The signing certificate as the reduction sees it: always delegating.
platform::Result PropagatingCopy(const Cert* source, Ref<Cert>* copy) {
    Ref<Cert> made = MakeNew<Cert>(source->Context());
    if (!made) return VESK2_ERR_MEM_ALLOC;
    platform::Result r = made->Build(source->Issuer(), source->GetSubject(), true, source->Tag(),
                                     source->NotBefore(), source->NotAfter(), source->Comment(),
                                     source->RevocationField());
    if (!r.ok()) return r;
    *copy = std::move(made);
    return platform::kOk;
}

platform::Result ManifestRead::Authorize(std::int64_t notBefore, std::int64_t notAfter) {
    Ref<TimeStamp> start, end;
    platform::Result r = BuildValidity(notBefore, notAfter, &start, &end);
    if (!r.ok()) return r;

    Log(u"%s: Importing acl entries from acl store.");
    std::string aclText;
    Ref<SExpression> acl;
    r = AclEntry::Import(acl.Out(), library_, &aclText, context_->extraAclFolder.get());
    if (!r.ok()) return r;
    entry_ += aclText;
    kv_orn_log_write(LogLevel::Debug, u"%s: ACL Entries statistic : %hs\n", kFunction,
                     aclText.c_str());

    Log(u"%s: Verifying Revocations");
    std::string crlText;
    r = VerifyRevocations(sequence_.Get(), file_, start.Get(), end.Get(),
                          context_->timeOfSigning.Get(), acl.Get(), &crlText);
    if (!crlText.empty()) entry_ += ", " + crlText;
    kv_orn_log_write(LogLevel::Debug, u"%s: CRL Entries statistic : %hs\n", kFunction,
                     crlText.c_str());
    start.Reset();
    end.Reset();
    if (!r.ok()) return r;

    // The chain from the certificates that are left: the one in the place
    // of the signing certificate must certify the object certificate's
    // issuer.
    Ref<SExpression> chain;
    if (!(r = SExpression::CreateNamed(chain.Out(), "sequence", library_)).ok()) return r;
    ChildNode* head = sequence_->FirstNode();
    std::size_t position = 0;
    for (ChildNode* node = head ? head->next : nullptr; node; node = node->next, ++position) {
        auto* cert = static_cast<Cert*>(node->element);
        if (position != 1) {
            if (!(r = AppendShared(chain.Get(), cert)).ok()) return r;
            continue;
        }
        if (!cert->GetSubject()->Equals(objectCert_->Issuer())) {
            if (base::FailureAccount* a = base::Note(VESK2_CAUSE_CHAIN_ORDER)) a->position = 1;
            return platform::Result::Library(VESK2_ERR_SIGNING_CERT_ORDER);
        }
        Ref<Cert> copy;
        if (!(r = PropagatingCopy(cert, &copy)).ok()) return r;
        if (!(r = AppendOwned(chain.Get(), copy.Detach())).ok()) return r;
    }

    Log(u"%s: Verifying ReductA");
    const platform::Result granted =
        CheckAuthorization(library_, acl.Get(), chain.Get(), objectCert_->GetSubject(),
                           context_->requestedTag.Get(), validity_.Get());
    if (granted == VESK2_ERR_NOT_AUTHORIZED || granted == VESK2_ERR_NOT_GRANTED)
        ExplainAuthorization(acl.Get(), chain.Get(), notBefore, notAfter);
    if (!granted.ok()) return granted;
    validity_.Reset();
    return platform::kOk;
}

// Why the chain was refused, told against the manifest's own
// certificates, positions counted from the object certificate (0).
void ManifestRead::ExplainAuthorization(const SExpression* acl, const SExpression* chain,
                                        std::int64_t notBefore, std::int64_t notAfter) {
    if (!base::CurrentAccount()) return;
    try {
        std::vector<stores::ChainLink> links;
        ChildNode* head = sequence_->FirstNode();
        std::int32_t position = 0;
        for (ChildNode* node = head ? head->next : nullptr; node; node = node->next, ++position)
            links.push_back({static_cast<const Cert*>(node->element), position});
        stores::ChainQuestion question;
        question.context = library_;
        question.acl = acl;
        question.certificates = chain;
        question.key = objectCert_->GetSubject();
        question.tag = context_->requestedTag.Get();
        question.validity = validity_.Get();
        const std::int64_t signedAt =
            context_->timeOfSigning ? context_->timeOfSigning->ToTime() : 0;
        const bool period = notBefore != 0 || notAfter != 0;
        question.from = period ? notBefore : signedAt;
        question.to = period ? notAfter : signedAt;
        stores::ExplainRefusal(question, links);
    } catch (const std::bad_alloc&) {
        // Left unexplained; the failed allocation makes the result memory.
    }
}

platform::Result ManifestRead::CheckContentHash(const std::uint8_t* bodyBytes,
                                                std::int32_t length) {
    const auto* subject = static_cast<const Hash*>(objectCert_->GetSubject());
    Ref<Hash> computed = MakeNew<Hash>(library_);
    if (!computed) return VESK2_ERR_MEM_ALLOC;
    platform::Result r = computed->Begin(static_cast<std::uint32_t>(subject->AlgorithmId()));
    if (!r.ok()) return r;
    for (const SExpression* list :
         {context_->versionList.Get(), context_->typeList.Get(), timeOfSigningList_.Get()}) {
        if (!(r = list->HashInto(computed->Handle(), false)).ok()) return r;
    }
    r = platform::Result::FromCrypto(tessl_HashUpdate(computed->Handle(), bodyBytes,
                                                      static_cast<std::uint32_t>(length),
                                                      computed->CryptoHandle()));
    if (!r.ok()) return r;
    if (!(r = computed->Finish()).ok()) return r;
    timeOfSigningList_.Reset();

    Log(u"%s: compare hash to object cert subject");
    bool equal = subject->Equals(computed.Get());
    sequence_.Reset();
    if (!equal) {
        Log(u"%s: Hash for cert subject does not match.");
        base::Note(VESK2_CAUSE_CONTENT_HASH);
        return VESK2_ERR_HASH_MATCH;
    }
    return platform::kOk;
}

platform::Result ManifestRead::Run(ManifestProof proof, std::int64_t notBefore,
                                   std::int64_t notAfter, std::unique_ptr<ByteBuffer>* body) {
    using platform::Result;
    platform::Result r = ReadHeader();
    if (r.ok()) r = ReadChain();
    if (!r.ok()) return r;
    const Result proven = proof == ManifestProof::Authorization ? Authorize(notBefore, notAfter)
                                                                : SkipRevocationLists();
    if (!proven.ok()) return proven;

    // The body runs from here to the manifest's closing parenthesis, which
    // must be the file's last byte: checked before anything is hashed, so
    // that trailing bytes are reported as such.
    const std::int32_t size = file_->Size();
    if (size == 0 || file_->Data()[size - 1] != ')') return Result::Library(VESK2_ERR_INVALID_DATA);
    const std::int32_t length = file_->Remaining() - 1;
    // Nothing left for a body (the file ends with the revocation section).
    if (length <= 0) return Result::Library(VESK2_ERR_FILE_OPEN);
    // The body bytes are hashed where they lie in the loaded file, and the
    // body buffer takes them over from it instead of a copy: the file's
    // buffer is done with once its last byte is matched.
    const std::int32_t start = file_->Position();
    Log(u"%s: compute manifest hash");
    if (!(r = CheckContentHash(file_->Data() + start, length)).ok()) return r;

    file_->Seek(length, ByteBuffer::kFromCurrent);
    if (!(r = MatchText(file_, ")")).ok()) return r;
    if (body) {
        body_ = std::make_unique<ByteBuffer>();
        if (!body_->TakeSpan(*file_, start, length).ok()) {
            Log(u"%s: Cannot parse body of manifest file.");
            return Result::Library(VESK2_ERR_FILE_OPEN);
        }
        *body = std::move(body_);
    }
    return platform::kOk;
}

// Why a manifest could not be loaded: it is not there, over the reader's
// limit, or there and unreadable.
void NoteUnloaded(const char16_t* path) {
    platform::FileStatus status;
    const bool there = platform::GetFileStatus(path, &status);
    base::FailureAccount* a =
        base::Note(!there ? VESK2_CAUSE_MANIFEST_MISSING
                   : !status.isDirectory && status.size > std::uint64_t(ByteBuffer::kManifestLimit)
                       ? VESK2_CAUSE_MANIFEST_TOO_LARGE
                       : VESK2_CAUSE_MANIFEST_UNREADABLE);
    if (!a) return;
    base::SetText(a->path, path);
    if (a->cause == VESK2_CAUSE_MANIFEST_TOO_LARGE) {
        a->fileSize = status.size;
        a->sizeLimit = std::uint64_t(ByteBuffer::kManifestLimit);
    }
}

// The cause of a manifest that loaded and failed to read, when the layers
// below noted none more precise: its form, version or type. The path goes
// into whatever was noted.
void NoteMalformed(platform::Result r, const char16_t* path, bool empty) {
    if (r.IsMemory()) return;
    // The codes of the readers: the bytes do not form a manifest.
    static constexpr Vesk2ErrorCode kReaderCodes[] = {
        VESK2_ERR_INVALID_DATA,     VESK2_ERR_FILE_OPEN,       VESK2_ERR_PARSE_FILE,
        VESK2_ERR_READ_FILE,        VESK2_ERR_PRINCIPAL,       VESK2_ERR_INVALID_HASH,
        VESK2_ERR_UNKNOWN_HASH_ID,  VESK2_ERR_MAX_BYTE_STRING, VESK2_ERR_SIGNATURE_ID,
        VESK2_ERR_HASH_ID,          VESK2_ERR_UNEXPECTED_CHAR, VESK2_ERR_INVALID_S_EXPRESSION,
        VESK2_ERR_BUFFER_OVERFLOW,  VESK2_ERR_TIME_STAMP,      VESK2_ERR_NOT_OBJECT_CERT,
        VESK2_ERR_INVALID_SEQUENCE, VESK2_ERR_NOT_IMPLEMENTED};
    bool reader = false;
    for (Vesk2ErrorCode code : kReaderCodes) reader = reader || r == code;
    if (empty)
        base::Note(VESK2_CAUSE_MANIFEST_EMPTY);
    else if (r == VESK2_ERR_MANIFEST_VERSION)
        base::Note(VESK2_CAUSE_MANIFEST_VERSION);
    else if (r == VESK2_ERR_MANIFEST_TYPE)
        base::Note(VESK2_CAUSE_MANIFEST_TYPE);
    else if (reader)
        base::Note(VESK2_CAUSE_MANIFEST_MALFORMED);
    // The manifest is the file concerned of every cause noted while it was
    // read, unless that cause named one of its own.
    if (base::FailureAccount* a = base::CurrentAccount(); a && a->path.empty())
        base::SetText(a->path, path);
}

}  // namespace

platform::Result ReadManifest(Vesk2ManifestContext* context, ManifestProof proof,
                              std::int64_t notBefore, std::int64_t notAfter,
                              std::unique_ptr<ByteBuffer>* body) {
    if (body) body->reset();
    if (!context || !context->manifestPath) return platform::Result::Library(VESK2_ERR_PARAM_NULL);
    const char16_t* path = context->manifestPath.get();
    std::unique_ptr<ByteBuffer> file;
    const platform::Result loadCode =
        ByteBuffer::CreateFromFile(path, ByteBuffer::kManifestLimit, &file);
    if (!loadCode.ok()) {
        // The line shows a manifest over the limit as 3, as for memory.
        const platform::Result shown =
            loadCode == platform::Result::TooLarge() ? platform::Result::Memory() : loadCode;
        kv_orn_log_write(LogLevel::Debug,
                         u"%s: Manifest file reading failure: %s, result=%d, errno=%d", kFunction,
                         path, int(shown.Code()), errno);
        errno = 0;
        if (loadCode.IsMemory()) return loadCode;
        NoteUnloaded(path);
        return platform::Result::Library(VESK2_ERR_OPEN_MANIFEST_FILE);
    }
    kv_orn_log_write(LogLevel::Debug, u"%s: Manifest file: %s", kFunction, path);

    ManifestRead read(context, file.get());
    // Caught here and not only at the export: the status text records the
    // read also when memory runs out.
    const platform::Result r = vesk2::platform::CatchExhaustion([&] {
        std::uint8_t digest[32];
        std::uint32_t length = sizeof digest;
        const std::uint64_t* crypto = context->library ? &context->library->cryptoHandle : nullptr;
        // The file as loaded: one read of it, and the digest always names
        // the bytes that are verified.
        if (LoadedFileDigest(file->Data(), std::size_t(file->Size()), digest, crypto).ok())
            AppendDigestHead(read.Entry(), digest, length);
        return read.Run(proof, notBefore, notAfter, body);
    });
    std::string& entry = read.Entry();
    if (r.ok()) {
        AppendVerificationEnd(entry, 0);
        context->statusText.swap(entry);
        Log(u"%s: Reading/parsing manifest finished successfully.");
        return r;
    }
    NoteMalformed(r, path, file->Size() == 0);
    // The log and the status text show the code as callers see it.
    kv_orn_log_write(LogLevel::Debug, u"%s: Reading/parsing manifest file failed: %ls", kFunction,
                     Vesk2ErrorMessage(r.value()));
    AppendVerificationEnd(entry, r.Code());
    context->statusText.swap(entry);
    return r;
}

}  // namespace vesk2::manifest
