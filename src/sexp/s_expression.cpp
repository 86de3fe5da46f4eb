// SPDX-License-Identifier: Apache-2.0
#include "sexp/s_expression.h"

#include <cstring>
#include <new>

#include "platform/memory.h"
#include "sexp/byte_string.h"

namespace vesk2::sexp {

// When this held the last reference to a nested list, that list's destructor runs inside Clear, so
// destruction goes one call deeper per level of nesting.
SExpression::~SExpression() {
    Clear();
    vesk2::platform::MemFree(filePath_);
}

// The old path is freed first, so `path` must not be the block this list already holds.
void SExpression::AdoptStoreFile(char16_t* path) {
    vesk2::platform::MemFree(filePath_);
    filePath_ = path;
}

const char16_t* SExpression::StoreFolder() const {
    return u"";
}
const char16_t* SExpression::StoreExtension() const {
    return u"";
}
bool SExpression::IsHash() const {
    return false;
}

platform::Result SExpression::Append(DExpression* element) {
    if (!element) return VESK2_ERR_PARAM_NULL;
    auto* node = static_cast<ChildNode*>(vesk2::platform::MemAlloc(sizeof(ChildNode)));
    if (!node) return VESK2_ERR_MEM_ALLOC;
    node->next = nullptr;
    node->previous = last_;
    node->element = element;
    if (last_) {
        last_->next = node;
    } else {
        first_ = node;
    }
    last_ = node;
    return platform::kOk;
}

platform::Result SExpression::AppendText(const char* text) {
    if (!text) return VESK2_ERR_INVALID_PARAM;
    auto* atom = new (std::nothrow) ByteString(Context());
    if (!atom) return VESK2_ERR_MEM_ALLOC;
    platform::Result code =
        atom->SetData(text, static_cast<std::uint32_t>(std::strlen(text)), kHintNone);
    if (code.ok()) code = Append(atom);
    if (!code.ok()) atom->Release();
    return code;
}

platform::Result SExpression::Remove(DExpression* element) {
    if (!element) return VESK2_ERR_PARAM_NULL;
    for (ChildNode* node = first_; node; node = node->next) {
        if (node->element != element) continue;
        (node->previous ? node->previous->next : first_) = node->next;
        (node->next ? node->next->previous : last_) = node->previous;
        vesk2::platform::MemFree(node);
        return platform::kOk;
    }
    return VESK2_ERR_NOT_IN_LIST;
}

void SExpression::Clear() {
    ChildNode* node = first_;
    // The list is already empty before any element is released, so code run by a Release cannot
    // reach nodes about to be freed.
    first_ = last_ = nullptr;
    while (node) {
        ChildNode* next = node->next;
        node->element->Release();
        vesk2::platform::MemFree(node);
        node = next;
    }
}

platform::Result SExpression::CreateNamed(SExpression** out, const char* name,
                                          Vesk2Context* context) {
    return CreateNamedWith(out, name, nullptr, context);
}

platform::Result SExpression::CreateNamedWith(SExpression** out, const char* name,
                                              DExpression* element, Vesk2Context* context) {
    if (!out || *out || !name) {
        if (element) element->Release();
        return VESK2_ERR_INVALID_PARAM;
    }
    auto* list = new (std::nothrow) SExpression(context);
    platform::Result code = list ? list->AppendText(name) : platform::Result::Memory();
    if (code.ok() && element) {
        code = list->Append(element);
        if (code.ok()) element = nullptr;
    }
    if (element) element->Release();
    if (!code.ok()) {
        if (list) list->Release();
        return code;
    }
    *out = list;
    return platform::kOk;
}

platform::Result SExpression::CreateVersion(SExpression** out, Vesk2Context* context) {
    SExpression* list = nullptr;
    platform::Result code = CreateNamed(&list, "version", context);
    if (!code.ok()) return code;
    code = list->AppendText("1");
    if (!code.ok()) {
        list->Release();
        return code;
    }
    *out = list;
    return platform::kOk;
}

char* SExpression::GetTagText(const char* name) const {
    char* text = nullptr;
    return TagText(name, &text).ok() ? text : nullptr;
}

vesk2::platform::Result SExpression::TagText(const char* name, char** out) const {
    *out = nullptr;
    std::uint32_t room = 0;
    const vesk2::platform::Result measured = MeasureText(&room);
    if (!measured.ok()) return measured;
    if (room == UINT32_MAX) return vesk2::platform::kOk;
    auto* text = static_cast<char*>(vesk2::platform::MemAlloc(std::size_t{room} + 1));
    if (!text) return vesk2::platform::Result::Memory();
    std::uint32_t position = 0;
    const vesk2::platform::Result written = WriteText(text, &position, room + 1);
    if (!written.ok()) {
        vesk2::platform::MemFree(text);
        return written.IsMemory() ? written : vesk2::platform::kOk;
    }
    if (!name) {
        *out = text;
        return vesk2::platform::kOk;
    }
    std::size_t nameLength = std::strlen(name);
    std::size_t length = position;
    // "(" name " " ... ")": the elements after the name.
    bool fits = length > nameLength + 2 && text[0] == '(' && text[length - 1] == ')';
    std::size_t start = 1;
    if (fits && nameLength > 0) {
        fits = std::memcmp(text + 1, name, nameLength) == 0 && text[1 + nameLength] == ' ';
        start = nameLength + 2;
    }
    if (!fits) {
        vesk2::platform::MemFree(text);
        return vesk2::platform::kOk;
    }
    std::size_t inner = length - 1 - start;
    std::memmove(text, text + start, inner);
    text[inner] = '\0';
    *out = text;
    return vesk2::platform::kOk;
}

ByteString* SExpression::NameAtom() const {
    DExpression* first = First();
    if (!first || first->IsList()) return nullptr;
    return dynamic_cast<ByteString*>(first);
}

bool SExpression::HasName(const char* name) const {
    ByteString* atom = NameAtom();
    return atom && atom->EqualsText(name);
}

// Looks at direct children only, not inside them. No reference is added, so the result lives only
// as long as something still holds it.
SExpression* SExpression::FindList(const char* name) const {
    for (ChildNode* node = first_; node; node = node->next) {
        if (!node->element->IsList()) continue;
        auto* list = static_cast<SExpression*>(node->element);
        if (list->HasName(name)) return list;
    }
    return nullptr;
}

// Walks the whole chain on each call; IsEmpty answers the emptiness question without that.
std::uint32_t SExpression::Count() const {
    std::uint32_t count = 0;
    for (ChildNode* node = first_; node; node = node->next) ++count;
    return count;
}

}  // namespace vesk2::sexp
