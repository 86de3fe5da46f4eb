// Temporary bodies so that the classes link while they are being filled in.
#include "sexp/byte_string.h"
#include "sexp/kv_buffer.h"
#include "sexp/readers.h"
#include "sexp/s_expression.h"
#include "sexp/time_stamp.h"

namespace KVsysutil {
KvBufferInt::~KvBufferInt() {}
// The null return is the failure signal; the reason goes to *code, and callers that do not want it
// may pass null.
KvBufferInt* KvBufferInt::CreateFromFile(const char16_t*, std::uint32_t* code) {
    if (code) *code = VESK2_ERR_NOT_IMPLEMENTED;
    return nullptr;
}
KvBufferInt* KvBufferInt::CreateFromFile(const char16_t*, std::int32_t, std::uint32_t* code) {
    if (code) *code = VESK2_ERR_NOT_IMPLEMENTED;
    return nullptr;
}
// The block is not taken over, so freeing it remains the caller's task.
std::uint32_t KvBufferInt::Attach(std::uint8_t*, std::int32_t) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t KvBufferInt::AttachCopy(const void*, std::int32_t) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t KvBufferInt::Load(const char16_t*) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t KvBufferInt::LoadLimited(const char16_t*, std::int32_t) { return VESK2_ERR_NOT_IMPLEMENTED; }
// Fails without consuming anything from the buffer.
std::uint32_t KvBufferInt::Match(const void*, std::uint32_t, int) { return VESK2_ERR_NOT_IMPLEMENTED; }
int KvBufferInt::Seek(std::int32_t, int) { return -1; }
// -1 lies outside the byte values 0 to 255, so it cannot be mistaken for data; ReadInto tests for
// such a result with byte < 0.
int KvBufferInt::GetByte(bool) { return -1; }
// The destination is left unwritten, and -1 stays distinct from a read of zero bytes.
std::int32_t KvBufferInt::Read(void*, std::int32_t, bool) { return -1; }
}  // namespace KVsysutil

namespace KvVesk2 {
DExpression::~DExpression() {}
// Drops one reference: a count of 2 becomes 1 and the object stays, a count of 1 becomes 0 and it
// is deleted. The destructor is virtual, so the derived part is destroyed too. The object must
// come from new, and a caller without another reference must not touch it afterwards.
void DExpression::Release() {
    if (--refCount_ < 1) delete this;
}
// Both outputs are cleared before the error is returned, so a caller never sees leftover values in
// them; either pointer may be null.
std::uint32_t DExpression::Digest(std::uint32_t, bool, std::uint8_t** d, std::uint32_t* l) const {
    if (d) *d = nullptr;
    if (l) *l = 0;
    return VESK2_ERR_NOT_IMPLEMENTED;
}
// False even when an expression is compared with itself.
bool DExpression::Equals(const DExpression*) const { return false; }

ByteString::~ByteString() {}
std::uint32_t ByteString::HashInto(HashHandle, bool) const { return VESK2_ERR_NOT_IMPLEMENTED; }
// A length has no room for an error code, so the refusal shows in the code of the matching write
// call.
std::uint32_t ByteString::CanonicalLength() const { return 0; }
std::uint32_t ByteString::TextLength() const { return 0; }
// Neither the buffer nor *position is changed.
std::uint32_t ByteString::WriteCanonical(std::uint8_t*, std::uint32_t*, std::uint32_t) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t ByteString::WriteText(char*, std::uint32_t*, std::uint32_t) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t ByteString::Display(DisplaySink, void*, int) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t ByteString::WriteToFile(vesk2::File&) const { return VESK2_ERR_NOT_IMPLEMENTED; }
char16_t* ByteString::ToWide() const { return nullptr; }
// The bytes are not copied and the atom keeps its state; the nonzero code is what tells the caller
// to drop the atom.
std::uint32_t ByteString::SetData(const void*, std::uint32_t, std::uint32_t) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t ByteString::SetBytes(const void*, std::uint32_t, std::uint32_t) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t ByteString::Reserve(std::uint32_t) { return VESK2_ERR_NOT_IMPLEMENTED; }
bool ByteString::EqualsText(const char*) const { return false; }
// The source is not advanced.
std::uint32_t ByteString::ReadAtom(KVsysutil::KvBuffer*) { return VESK2_ERR_NOT_IMPLEMENTED; }
void ByteString::FreeData() {}
// The result is a string literal: never null, and not to be freed.
const char* HintText(std::uint32_t) { return ""; }

std::uint32_t TimeStamp::SetTime(std::int64_t) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::int64_t TimeStamp::ToTime() const { return -1; }
std::int64_t UtcToSeconds(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t) { return -1; }
// False for either direction, so a false answer here does not imply the opposite order.
bool CompareDates(const char*, const TimeStamp*, bool, bool) { return false; }

SExpression::~SExpression() {}
std::uint32_t SExpression::HashInto(HashHandle, bool) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::CanonicalLength() const { return 0; }
// 0 is not the UINT32_MAX at which GetTagText in s_expression.cpp gives up, so a caller learns of
// the refusal from WriteText.
std::uint32_t SExpression::TextLength() const { return 0; }
std::uint32_t SExpression::WriteCanonical(std::uint8_t*, std::uint32_t*, std::uint32_t) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::WriteText(char*, std::uint32_t*, std::uint32_t) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::Display(DisplaySink, void*, int) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::WriteToFile(vesk2::File&) const { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::ToCanonical(std::uint8_t**, std::uint32_t*) const { return VESK2_ERR_NOT_IMPLEMENTED; }
// Returns before any file or folder is touched.
std::uint32_t SExpression::Save(const char16_t*) { return VESK2_ERR_NOT_IMPLEMENTED; }
const char16_t* SExpression::StoreFolder() const { return u""; }
const char16_t* SExpression::StoreExtension() const { return u""; }
bool SExpression::IsHash() const { return false; }
// The element's reference stays with the caller, who must release it as after any failed Append.
std::uint32_t SExpression::Append(DExpression*) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::AppendText(const char*) { return VESK2_ERR_NOT_IMPLEMENTED; }
// No reference is handed back, so the caller has none to release on this account.
std::uint32_t SExpression::Remove(DExpression*) { return VESK2_ERR_NOT_IMPLEMENTED; }
void SExpression::Clear() {}
// *out is not written, so a pointer that was null on entry is still null.
std::uint32_t SExpression::CreateNamed(SExpression**, const char*, Vesk2Context*) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::CreateNamedWith(SExpression**, const char*, DExpression*, Vesk2Context*) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t SExpression::CreateVersion(SExpression**, Vesk2Context*) { return VESK2_ERR_NOT_IMPLEMENTED; }
// Null means there is no buffer to free.
char* SExpression::GetTagText(const char*) const { return nullptr; }
std::uint32_t SExpression::SetStoreFile(const char16_t*) { return VESK2_ERR_NOT_IMPLEMENTED; }
// The three lookups agree with each other: without a name atom no name matches, and so no named
// list is found.
ByteString* SExpression::NameAtom() const { return nullptr; }
bool SExpression::HasName(const char*) const { return false; }
SExpression* SExpression::FindList(const char*) const { return nullptr; }
std::uint32_t SExpression::Count() const { return 0; }

// Neither *out nor the source is touched.
std::uint32_t ReadList(SExpression**, KVsysutil::KvBuffer*, Vesk2Context*) { return VESK2_ERR_NOT_IMPLEMENTED; }
// *position keeps its value, as readers.h promises for a failure.
std::uint32_t ParseCanonical(SExpression**, const char*, std::int32_t, std::int32_t*, Vesk2Context*) { return VESK2_ERR_NOT_IMPLEMENTED; }
std::uint32_t ParsePlain(SExpression**, const char*, const char*, Vesk2Context*) { return VESK2_ERR_NOT_IMPLEMENTED; }
}  // namespace KvVesk2
