// SPDX-License-Identifier: Apache-2.0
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
platform::Result ReadItem(vesk2::sexp::ByteBuffer* buffer, SExpression* list) {
    platform::Result result = MatchText(buffer, "(4:item");
    if (!result.ok()) return result;
    Ref<Hash> hash = MakeNew<Hash>(list->Context());
    if (!hash) return VESK2_ERR_MEM_ALLOC;
    if (!(result = hash->Parse(buffer)).ok()) return result;
    Ref<TimeStamp> time;
    if (!(result = ReadNewAtom(buffer, list->Context(), &time)).ok()) return result;
    Ref<SExpression> item;
    result = SExpression::CreateNamedWith(item.Out(), "item", hash.Detach(), list->Context());
    if (!result.ok()) return result;
    if (!(result = AppendOwned(item.Get(), time.Detach())).ok()) return result;
    if (!(result = AppendOwned(list, item.Detach())).ok()) return result;
    return MatchText(buffer, ")");
}

// After the list's opening literal: the items and the closing parenthesis.
// *field keeps the list even when reading it fails.
platform::Result ReadItems(vesk2::sexp::ByteBuffer* buffer, const char* name, Vesk2Context* context,
                           Ref<SExpression>* field) {
    SExpression* list = nullptr;
    platform::Result result = SExpression::CreateNamed(&list, name, context);
    if (!result.ok()) return result;
    field->Reset(list);
    while (buffer->GetByte(false) == '(') {
        if (!(result = ReadItem(buffer, list)).ok()) return result;
    }
    return MatchText(buffer, ")");
}

}  // namespace

void Crl::SetTag(SExpression* tag) {
    tag_ = Ref<SExpression>::Share(tag);
}

platform::Result Crl::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    if (list1_ || list2_) return VESK2_ERR_INVALID_PARAM;
    platform::Result result;
    if (!(result = MatchText(buffer, "(3:crl")).ok()) return result;
    if (!(result = MatchText(buffer, "(7:version1:1)")).ok()) return result;
    if (!(result = MatchText(buffer, "(5:list1")).ok()) return result;
    if (!(result = ReadItems(buffer, "list1", Context(), &list1_)).ok()) return result;
    if (!(result = MatchText(buffer, "(5:list2")).ok()) return result;
    if (!(result = ReadItems(buffer, "list2", Context(), &list2_)).ok()) return result;
    if (!(result = MatchText(buffer, ")")).ok()) return result;

    Clear();
    if (!(result = AppendText("crl")).ok()) return result;
    SExpression* version = nullptr;
    if (!(result = CreateVersion(&version, Context())).ok()) return result;
    if (!(result = AppendOwned(this, version)).ok()) return result;
    if (!(result = AppendShared(this, list1_.Get())).ok()) return result;
    return AppendShared(this, list2_.Get());
}

}  // namespace vesk2::spki
