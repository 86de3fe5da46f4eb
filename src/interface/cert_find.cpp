// SPDX-License-Identifier: Apache-2.0
// Listing the certificate files of a folder, by default the home store.
#include <vector>

#include "interface/export_guard.h"
#include "interface/file_item.h"
#include "interface/narrow_argument.h"
#include "stores/cert_sequence.h"
#include "vesk2.h"

namespace {

// The store's names as a FileItem list in listing order; null when nothing
// is listed or memory runs out.
FileItem* ListAsItems(const char16_t* folder) {
    std::vector<vesk2::base::WideText> names;
    if (!vesk2::stores::ListCertFiles(folder, names)) return nullptr;
    vesk2::api::FileItemList items;
    for (auto& name : names) {
        FileItem* item = vesk2::api::CreateFileItemTakingName(name.get(), 0);
        if (!item) return nullptr;
        name.release();
        items.Append(item);
    }
    return items.Release();
}

}  // namespace

FileItem* CertFind(const char16_t* folder) {
    return vesk2::api::GuardList([&] { return ListAsItems(folder); });
}

FileItem* CertFindA(const char* folder) {
    return vesk2::api::GuardList([&]() -> FileItem* {
        vesk2::api::NarrowArgument wide(folder);
        if (wide.failed()) return nullptr;
        return ListAsItems(wide.get());
    });
}
