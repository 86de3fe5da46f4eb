// SPDX-License-Identifier: Apache-2.0
// Certificate files and chains.
#include "producer/certfile.h"

#include "producer/error.h"

namespace vesk2::producer {

// Flattens certificates, signatures and owners into one list, and reads such a list, or bare
// expressions in a row, back into pairs in the same order, without the owners.
Sexp MakeCertFile(const std::vector<CertFileEntry>& entries) {
    Sexp file = Named("sequence");
    for (const CertFileEntry& entry : entries) {
        file.items.push_back(entry.signedCert.cert);
        file.items.push_back(entry.signedCert.signature);
        file.items.push_back(Named("owner", {Atom(entry.owner)}));
    }
    return file;
}

std::vector<SignedCert> ReadChain(std::string_view bytes) {
    std::vector<Sexp> all = ReadAll(bytes);
    std::vector<Sexp> pieces;
    if (all.size() == 1 && NameOf(all[0]) == "sequence") {
        const auto& items = all[0].items;
        // Starts at 1 to pass over the leading atom that names the list.
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (NameOf(items[i]) == "owner") continue;
            pieces.push_back(items[i]);
        }
    } else {
        pieces = std::move(all);
    }
    std::vector<SignedCert> chain;
    // Steps by pairs: with three pieces the last round has i = 2 and i + 1 = 3, past the end, so
    // it throws before reading a signature.
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        if (NameOf(pieces[i]) != "cert" || i + 1 >= pieces.size() ||
            NameOf(pieces[i + 1]) != "signature") {
            throw Error("a chain holds certificates each followed by its signature");
        }
        chain.push_back({pieces[i], pieces[i + 1]});
    }
    if (chain.empty()) throw Error("the chain holds no certificate");
    return chain;
}

}  // namespace vesk2::producer
