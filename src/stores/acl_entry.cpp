// SPDX-License-Identifier: Apache-2.0
// Reading one access-control-list entry from its file.
#include "stores/acl_entry.h"

#include <memory>
#include <new>

#include "base/path_routines.h"
#include "base/text_routines.h"
#include "platform/memory.h"
#include "sexp/byte_buffer.h"
#include "sexp/byte_string.h"
#include "sexp/readers.h"
#include "sexp/time_stamp.h"
#include "spki/principal_reader.h"
#include "spki/read_util.h"
#include "spki/subject.h"
#include "stores/store_file.h"

namespace vesk2::stores {
using base::DuplicateText;
using base::IsSeparator;
using sexp::ByteString;
using sexp::kLocationGlobal;
using sexp::Ref;
using sexp::SExpression;
using spki::AppendOwned;
using spki::AppendPair;
using spki::MatchOptional;
using spki::MatchText;
using spki::ParseSubject;
using spki::ReadNewAtom;
using spki::Subject;

using vesk2::sexp::ByteBuffer;

// Turns one entry file into a list object. LoadFile settles the path, opens a buffer on it and
// passes that to ParseEntry, which reads the elements in a fixed order, appends them to the entry
// and leaves the validity period to ParseValidity. The accessors answer from fields filled along
// the way, so they are complete only after a successful read. GetAclTag works apart from this: it
// picks a tag out of ACL text in memory without building an entry.
AclEntry::AclEntry(Vesk2Context* context) : SExpression(context) {}

AclEntry::~AclEntry() = default;

namespace {

bool HasSeparator(const char16_t* path) {
    for (; *path; ++path) {
        if (IsSeparator(*path)) return true;
    }
    return false;
}

// Reads "(name" atom ")" into a new pair appended to `list`; the atom is
// left in *atom (owned by the list).
template <class T>
platform::Result ReadNamedAtom(ByteBuffer* reader, SExpression* list, const char* name, T** atom) {
    Ref<T> value;
    platform::Result result = ReadNewAtom<T>(reader, list->Context(), &value);
    if (!result.ok()) return result;
    // Detach empties the Ref, so the pointer is saved first. The caller receives it only once the
    // pair is in the list, which then keeps the atom alive even if the closing parenthesis is
    // missing.
    T* held = value.Get();
    result = AppendPair(list, name, value.Detach());
    if (!result.ok()) return result;
    *atom = held;
    return MatchText(reader, ")");
}

}  // namespace

platform::Result AclEntry::LoadFile(const char16_t* path) {
    if (!path) return VESK2_ERR_INVALID_PARAM;
    if (HasSeparator(path)) {
        // The copy is made before the old path is freed, so running out of memory leaves the old
        // path in place, and passing the entry's own path works too.
        char16_t* copy = DuplicateText(path);
        if (!copy) return VESK2_ERR_MEM_ALLOC;
        vesk2::platform::MemFree(filePath_);
        filePath_ = copy;
    } else {
        SetStoreLocation(kLocationGlobal);
        platform::Result result = SetStoreFile(*this, path);
        if (!result.ok()) return result;
    }
    std::unique_ptr<ByteBuffer> reader;
    const platform::Result read = ByteBuffer::CreateFromFile(filePath_, &reader);
    // Only a memory failure keeps its own code; other read failures are folded into one.
    if (!read.ok()) return read.IsMemory() ? read : VESK2_ERR_FILE_OPEN;
    return ParseEntry(reader.get());
}

platform::Result AclEntry::ParseEntry(ByteBuffer* reader) {
    if (!reader) return VESK2_ERR_INVALID_PARAM;
    platform::Result result = MatchText(reader, "(5:entry");
    if (!result.ok()) return result;
    if (!(result = AppendText("entry")).ok()) return result;

    // Version and subject share the list opening "(7:".
    if (!(result = MatchText(reader, "(7:")).ok()) return result;
    // Both names have seven letters, so the length prefix cannot tell them apart. The next byte is
    // looked at without being consumed, since the literals below match it again.
    if (reader->GetByte(false) == 'v') {
        // Accepts version "1" alone. The literal also takes the opening of the subject list, so
        // both paths reach the match of "subject" at the same position.
        if (!(result = MatchText(reader, "version1:1)(7:")).ok()) return result;
        SExpression* version = nullptr;
        if (!(result = CreateVersion(&version, Context())).ok()) return result;
        if (!(result = AppendOwned(this, version)).ok()) return result;
        version_ = version;
    }
    if (!(result = MatchText(reader, "subject")).ok()) return result;
    Subject* subject = nullptr;
    if (!(result = ParseSubject(reader, Context(), &subject)).ok()) return result;
    // Two references are needed: Reset takes one for subject_, and AppendPair uses up the other,
    // even when it fails.
    subject->AddRef();
    subject_.Reset(subject);
    if (!(result = AppendPair(this, "subject", subject)).ok()) return result;
    if (!(result = MatchText(reader, ")")).ok()) return result;

    // Matched as a whole, closing parenthesis included, because this list carries no value; its
    // presence alone sets the flag.
    if (MatchOptional(reader, "(9:propagate)")) {
        SExpression* propagate = nullptr;
        if (!(result = CreateNamed(&propagate, "propagate", Context())).ok()) return result;
        if (!(result = AppendOwned(this, propagate)).ok()) return result;
        propagate_ = 1;
    }

    SExpression* tag = nullptr;
    if (!(result = ReadList(&tag, reader, Context())).ok()) return result;
    if (!(result = AppendOwned(this, tag)).ok()) return result;
    tag_ = tag;

    // An entry may end right after its tag.
    if (reader->GetByte(false) == ')') return platform::kOk;

    if (!(result = ParseValidity(reader)).ok()) return result;
    // The optional parts are tried once each, in this order. With a comment ahead of a generation,
    // this match fails, the comment is read, and the final match then meets "(" instead of ")" and
    // fails.
    if (MatchOptional(reader, "(10:generation")) {
        ByteString* generation = nullptr;
        if (!(result = ReadNamedAtom(reader, this, "generation", &generation)).ok()) return result;
        // Only the first byte counts, and an empty atom gives 0, the same value as an entry with
        // no generation.
        generation_ = generation->Length() > 0 ? generation->Data()[0] : 0;
    }
    if (MatchOptional(reader, "(7:comment")) {
        if (!(result = ReadNamedAtom(reader, this, "comment", &comment_)).ok()) return result;
    }
    return MatchText(reader, ")");
}

platform::Result AclEntry::ParseValidity(ByteBuffer* reader) {
    // A missing period is no error: both bounds stay null.
    if (!MatchOptional(reader, "(5:valid")) return platform::kOk;
    SExpression* valid = nullptr;
    platform::Result result = CreateNamed(&valid, "valid", Context());
    if (!result.ok()) return result;
    // The list joins the entry at once, so that what was read stays a child
    // even when a later part fails.
    if (!(result = AppendOwned(this, valid)).ok()) return result;
    // Each bound is optional on its own, so "(5:valid)" is accepted and sets neither, but
    // not-before must come first when both are present.
    if (MatchOptional(reader, "(10:not-before")) {
        if (!(result = ReadNamedAtom(reader, valid, "not-before", &notBefore_)).ok()) return result;
    }
    if (MatchOptional(reader, "(9:not-after")) {
        if (!(result = ReadNamedAtom(reader, valid, "not-after", &notAfter_)).ok()) return result;
    }
    return MatchText(reader, ")");
}

platform::Result GetAclTag(SExpression** tag, const char* text, std::uint32_t length,
                           Vesk2Context* context) {
    if (!text || length == 0) return VESK2_ERR_INVALID_PARAM;
    static constexpr char kHead[] = "(3:acl(5:entry";
    std::int32_t position = 0;
    // Compares the 14 characters of the head and leaves position at 14, just behind it. A text cut
    // off after 10 matching characters gives the overflow code, while a wrong character before the
    // cut is reported first.
    for (const char* p = kHead; *p; ++p, ++position) {
        if (static_cast<std::uint32_t>(position) >= length) return VESK2_ERR_BUFFER_OVERFLOW;
        if (text[position] != *p) return VESK2_ERR_UNEXPECTED_CHAR;
    }
    const auto size = static_cast<std::int32_t>(length);
    Ref<SExpression> skipped;
    // Parsed only to move position past the first list after the head; the object itself is not
    // used.
    platform::Result result = ParseCanonical(skipped.Out(), text, size, &position, context);
    if (!result.ok()) return result;
    // Position stands on the opening parenthesis, so the next character is the length digit, '9'
    // for "(9:propagate)". The bound keeps the look-ahead inside the text.
    if (position + 1 < size && text[position + 1] == '9') {
        result = ParseCanonical(skipped.Out(), text, size, &position, context);
        if (!result.ok()) return result;
    }
    // Tested only after the skipping, so malformed text is reported ahead of a tag that is not
    // null.
    if (*tag) return VESK2_ERR_INVALID_PARAM;
    return ParseCanonical(tag, text, size, &position, context);
}

}  // namespace vesk2::stores
