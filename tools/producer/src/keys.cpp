// Key pairs: what does not depend on the crypto back-end (keys_openssl.cpp,
// gcrypt/keys.cpp).
#include "producer/keys.h"

#include "producer/error.h"
#include "producer/files.h"

namespace producer {

PrivateKey PrivateKey::Load(const std::filesystem::path& path) {
    try {
        return FromPem(ReadFile(path));
    } catch (const Error& e) {
        throw Error(path.string() + ": " + e.what());
    }
}

void PrivateKey::Save(const std::filesystem::path& path, bool replace) const {
    WritePrivateFile(path, ToPem(), replace);
}

Sexp PrivateKey::Public() const {
    return PublicKeySexp(key_.get());
}

bool IsPublicKey(const Sexp& e) {
    return e.isList && NameOf(e) == "public-key" && e.items.size() == 2 && e.items[1].isList;
}

}  // namespace producer
