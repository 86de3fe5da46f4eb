// Listing the certificate files of a folder, by default the home store.
#include "interface/narrow_argument.h"
#include "stores/cert_sequence.h"
#include "vesk2.h"

FileItem* CertFind(const char16_t* folder) {
    try {
        return KvVesk2::CertFind(folder);
    } catch (...) {
        return nullptr;
    }
}

FileItem* CertFindA(const char* folder) {
    try {
        KvVesk2::NarrowArgument wide(folder);
        if (wide.failed()) return nullptr;
        return KvVesk2::CertFind(wide.get());
    } catch (...) {
        return nullptr;
    }
}
