#include "key_fixtures.h"

#include <map>
#include <string>

namespace spkitest {
namespace {

const producer::PrivateKey& Load(const std::string& name) {
    static std::map<std::string, producer::PrivateKey> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        found = cache
                    .emplace(name, producer::PrivateKey::Load(std::string(VESK2_TEST_DATA) +
                                                              "/keys/" + name))
                    .first;
    }
    return found->second;
}

}  // namespace

const producer::PrivateKey& RsaKey(int index) {
    return Load("rsa" + std::to_string(index + 1) + ".pem");
}

const producer::PrivateKey& DsaKey(int index) {
    return Load("dsa" + std::to_string(index + 1) + ".pem");
}

}  // namespace spkitest
