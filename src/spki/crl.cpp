#include "spki/crl.h"

#include "sexp/time_stamp.h"
#include "spki/hash.h"
#include "spki/read_util.h"

namespace vesk2::spki {
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;

namespace {

// Reads one item "(4:item" hash time ")" and appends (item hash time).
std::uint32_t ReadItem(vesk2::sexp::ByteBuffer* buffer, SExpression* list) {
    std::uint32_t result = MatchText(buffer, "(4:item");
    if (result != 0) return result;
    Ref<Hash> hash = MakeNew<Hash>(list->Context());
    if (!hash) return VESK2_ERR_MEM_ALLOC;
    if ((result = hash->Parse(buffer)) != 0) return result;
    Ref<TimeStamp> time;
    if ((result = ReadNewAtom(buffer, list->Context(), &time)) != 0) return result;
    Ref<SExpression> item;
    result = SExpression::CreateNamedWith(item.Out(), "item", hash.Detach(), list->Context());
    if (result != 0) return result;
    if ((result = AppendOwned(item.Get(), time.Detach())) != 0) return result;
    if ((result = AppendOwned(list, item.Detach())) != 0) return result;
    return MatchText(buffer, ")");
}

// After the list's opening literal: the items and the closing parenthesis.
// *field keeps the list (one reference) even when reading it fails.
std::uint32_t ReadItems(vesk2::sexp::ByteBuffer* buffer, const char* name, Vesk2Context* context,
                        SExpression** field) {
    SExpression* list = nullptr;
    std::uint32_t result = SExpression::CreateNamed(&list, name, context);
    if (result != 0) return result;
    *field = list;
    while (buffer->GetByte(false) == '(') {
        if ((result = ReadItem(buffer, list)) != 0) return result;
    }
    return MatchText(buffer, ")");
}

}  // namespace

Crl::~Crl() {
    if (list1_) list1_->Release();
    if (list2_) list2_->Release();
    if (tag_) tag_->Release();
}

void Crl::SetTag(SExpression* tag) {
    if (tag) tag->AddRef();
    if (tag_) tag_->Release();
    tag_ = tag;
}

std::uint32_t Crl::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    if (list1_ || list2_) return VESK2_ERR_INVALID_PARAM;
    std::uint32_t result;
    if ((result = MatchText(buffer, "(3:crl")) != 0) return result;
    if ((result = MatchText(buffer, "(7:version1:1)")) != 0) return result;
    if ((result = MatchText(buffer, "(5:list1")) != 0) return result;
    if ((result = ReadItems(buffer, "list1", Context(), &list1_)) != 0) return result;
    if ((result = MatchText(buffer, "(5:list2")) != 0) return result;
    if ((result = ReadItems(buffer, "list2", Context(), &list2_)) != 0) return result;
    if ((result = MatchText(buffer, ")")) != 0) return result;

    Clear();
    if ((result = AppendText("crl")) != 0) return result;
    SExpression* version = nullptr;
    if ((result = CreateVersion(&version, Context())) != 0) return result;
    if ((result = AppendOwned(this, version)) != 0) return result;
    if ((result = AppendShared(this, list1_)) != 0) return result;
    return AppendShared(this, list2_);
}

}  // namespace vesk2::spki
