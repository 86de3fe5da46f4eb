// SPDX-License-Identifier: Apache-2.0
// AclEntry: one trust anchor of the access-control list, read from an entry
// file "(5:entry [version] (7:subject ...) [(9:propagate)] tag [valid]
// [generation] [comment])". The entry's children are exactly the elements
// read, so its canonical form reproduces the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"

namespace vesk2::spki {
class Subject;
}

namespace vesk2::sexp {
class ByteBuffer;
class ByteString;
class TimeStamp;
}  // namespace vesk2::sexp

namespace vesk2::stores {

class AclEntry final : public sexp::SExpression {
  public:
    explicit AclEntry(Vesk2Context* context);
    ~AclEntry() override;

    const char16_t* StoreFolder() const override { return u"acl"; }
    const char16_t* StoreExtension() const override { return u".acl"; }

    // Builds the ACL root (3:acl entry ...) from the global store folder and,
    // when given, the extra folder. *root must be null (else
    // VESK2_ERR_INVALID_PARAM). Appends the import's statistics piece to
    // `telemetry` (may be null). VESK2_ERR_FILE_NOT_FOUND when no entry was
    // imported or the global folder failed without an extra folder.
    static vesk2::platform::Result Import(sexp::SExpression** root, Vesk2Context* context,
                                          std::string* telemetry, const char16_t* extraFolder);

    // Reads one entry file. A path with a separator is read as given; a bare
    // name is looked up in the global store folder (".acl" added when
    // missing). VESK2_ERR_INVALID_PARAM for null, VESK2_ERR_FILE_OPEN when
    // the file cannot be read, else the parse result.
    vesk2::platform::Result LoadFile(const char16_t* path);
    // Reads one entry from the buffer's position. On failure the elements
    // read so far stay children; the caller releases the entry.
    vesk2::platform::Result ParseEntry(vesk2::sexp::ByteBuffer* reader);

    const sexp::SExpression* Version() const { return version_; }
    const spki::Subject* EntrySubject() const { return subject_.Get(); }
    std::int32_t Propagate() const { return propagate_; }
    const sexp::SExpression* Tag() const { return tag_; }
    const sexp::TimeStamp* NotBefore() const { return notBefore_; }
    const sexp::TimeStamp* NotAfter() const { return notAfter_; }
    std::uint8_t Generation() const { return generation_; }
    const sexp::ByteString* Comment() const { return comment_; }

  private:
    vesk2::platform::Result ParseValidity(vesk2::sexp::ByteBuffer* reader);

    // Each points at an object inside the entry's own children, except the
    // subject, which holds a reference of its own.
    sexp::SExpression* version_ = nullptr;
    sexp::Ref<spki::Subject> subject_;
    std::int32_t propagate_ = 0;
    sexp::SExpression* tag_ = nullptr;
    sexp::TimeStamp* notBefore_ = nullptr;
    sexp::TimeStamp* notAfter_ = nullptr;
    std::uint8_t generation_ = 0;
    sexp::ByteString* comment_ = nullptr;
};

// Imports the "*.acl" files of one folder into `root` in listing order, adds
// the number imported to *count and sets *piece to the folder's
// "ACL_present" text (empty when no digest was listed). The status is that
// of the last file handled (0 when it was imported), VESK2_ERR_INVALID_PARAM
// for a null folder, or the listing's failure (VESK2_ERR_FILE_OPEN for a
// missing folder or no match).
vesk2::platform::Result ImportAclDirectory(sexp::SExpression* root, const char16_t* folder,
                                           std::uint32_t* count, std::string* piece);

// The tag of the first entry of a canonical ACL text "(3:acl(5:entry ...".
// *tag must be null (else VESK2_ERR_INVALID_PARAM); VESK2_ERR_INVALID_PARAM
// for a null or empty text; VESK2_ERR_UNEXPECTED_CHAR or
// VESK2_ERR_BUFFER_OVERFLOW when the text does not start that way; else the
// reader's status.
vesk2::platform::Result GetAclTag(sexp::SExpression** tag, const char* text, std::uint32_t length,
                                  Vesk2Context* context);

}  // namespace vesk2::stores
