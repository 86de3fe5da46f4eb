// SPDX-License-Identifier: Apache-2.0
// Importing a folder of revocation lists into the store: every sequence
// that verifies and outlasts the stored one of its tag replaces it; the
// report form tells the caller what became of each file.
#include <string>
#include <vector>

#include "base/text_routines.h"
#include "interface/export_guard.h"
#include "interface/narrow_argument.h"
#include "stores/crl_sequence.h"
#include "vesk2.h"

namespace vesk2::api {
namespace {

using stores::CrlOffer;

// The fields both record forms share.
template <class Record>
Record OfferRecord(const CrlOffer& offer) {
    Record record{};
    record.size = sizeof(Record);
    record.outcome = offer.outcome.kind;
    record.code = offer.outcome.code.Code();
    record.tag = offer.hasTag ? offer.tag.c_str() : nullptr;
    record.notBefore = offer.notBefore;
    record.notAfter = offer.notAfter;
    record.storedNotBefore = offer.outcome.storedNotBefore;
    record.storedNotAfter = offer.outcome.storedNotAfter;
    return record;
}

// The import, with its records made inside the guard (their UTF-8 names
// too, when `names` is given), so that running out of memory for them is
// the call's memory code.
std::uint32_t ImportWithOffers(const char16_t* folder, Vesk2Context* context,
                               std::vector<CrlOffer>* offers, std::vector<std::string>* names) {
    return GuardThreadAccount([&] {
        const vesk2::platform::Result result = stores::ImportCrls(folder, context, offers);
        if (!names || result.IsMemory()) return result;
        names->reserve(offers->size());
        for (const CrlOffer& offer : *offers) {
            base::NarrowText name(base::WideToUtf8(offer.file.c_str()));
            if (!name) return vesk2::platform::Result::Memory();
            names->emplace_back(name.get());
        }
        return result;
    });
}

}  // namespace
}  // namespace vesk2::api

uint32_t Vesk2CrlImport(const char16_t* folder, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount(
        [&] { return vesk2::stores::ImportCrls(folder, context); });
}

uint32_t Vesk2CrlImportA(const char* folder, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount([&] {
        vesk2::api::NarrowArgument wide(folder);
        if (wide.failed()) return vesk2::platform::Result::Library(VESK2_ERR_MEM_ALLOC);
        return vesk2::stores::ImportCrls(wide.get(), context);
    });
}

uint32_t Vesk2ImportCrls(const char16_t* folder) {
    return Vesk2CrlImport(folder, nullptr);
}

uint32_t Vesk2ImportCrlsA(const char* folder) {
    return Vesk2CrlImportA(folder, nullptr);
}

// The records are handed out after the account is settled, outside the
// guard, so that the callback may call the library.
uint32_t Vesk2CrlImportReport(const char16_t* folder, Vesk2Context* context,
                              Vesk2CrlOfferCallback callback, void* user) {
    std::vector<vesk2::stores::CrlOffer> offers;
    const std::uint32_t code = vesk2::api::ImportWithOffers(folder, context, &offers, nullptr);
    if (code == VESK2_ERR_MEM_ALLOC || !callback) return code;
    for (const vesk2::stores::CrlOffer& offer : offers) {
        Vesk2CrlOffer record = vesk2::api::OfferRecord<Vesk2CrlOffer>(offer);
        record.file = offer.file.c_str();
        callback(user, &record);
    }
    return code;
}

uint32_t Vesk2CrlImportReportA(const char* folder, Vesk2Context* context,
                               Vesk2CrlOfferCallbackA callback, void* user) {
    std::vector<vesk2::stores::CrlOffer> offers;
    std::vector<std::string> names;
    vesk2::api::NarrowArgument wide(folder);
    const std::uint32_t code =
        wide.failed() ? std::uint32_t(VESK2_ERR_MEM_ALLOC)
                      : vesk2::api::ImportWithOffers(wide.get(), context, &offers, &names);
    if (code == VESK2_ERR_MEM_ALLOC || !callback) return code;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        Vesk2CrlOfferA record = vesk2::api::OfferRecord<Vesk2CrlOfferA>(offers[i]);
        record.file = names[i].c_str();
        callback(user, &record);
    }
    return code;
}
