// SPDX-License-Identifier: Apache-2.0
// Keys in PKCS#11 tokens, on libp11 (module loading, sessions, login, keys
// as libcrypto keys whose operations the token performs) and p11-kit's
// reader of PKCS#11 URIs.
#include <dlfcn.h>
#include <libp11.h>
#include <openssl/err.h>
#include <p11-kit/uri.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "producer/files.h"
#include "producer/token.h"
#include "token_sign.h"

#ifndef PRODUCER_P11_KIT_PROXY
// Finds an RSA key in a PKCS#11 token by its URI and hands it on as a libcrypto key, gives out its
// public half, or has the token generate a new pair. Loading and generating start in Open, which
// parses the URI, loads a module into a Session and settles on one token. LogIn must come before
// private keys are listed, and MatchKey then picks the key. Keep ties the Session to that key, so
// the module stays loaded as long as the key is held. Failures of libp11 arrive in OpenSSL's error
// queue, which is read through LastTokenReturn or cleared.
#define PRODUCER_P11_KIT_PROXY "p11-kit-proxy.so"
#endif

namespace vesk2::producer {
namespace {

// Return values of PKCS#11 that libp11 passes on in its error queue.
constexpr unsigned long kPinIncorrect = 0xA0;          // CKR_PIN_INCORRECT
constexpr unsigned long kPinLocked = 0xA4;             // CKR_PIN_LOCKED
constexpr unsigned long kPinLenRange = 0xA2;           // CKR_PIN_LEN_RANGE
constexpr unsigned long kFunctionNotPermitted = 0x68;  // CKR_KEY_FUNCTION_NOT_PERMITTED
constexpr unsigned long kMechanismInvalid = 0x70;      // CKR_MECHANISM_INVALID
constexpr unsigned long kKeyTypeInconsistent = 0x63;   // CKR_KEY_TYPE_INCONSISTENT

// The PKCS#11 return value of the last libp11 error, or 0.
unsigned long LastTokenReturn() {
    unsigned long rv = 0;
    // ERR_get_error takes the oldest entry first, so the value left in rv is the newest one. The
    // loop empties the queue: a second call returns 0, and callers keep the result in a variable.
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        if (ERR_GET_LIB(e) == ERR_get_CKR_code()) rv = ERR_GET_REASON(e);
    }
    return rv;
}

// The URI as it may be shown in messages: without its pin-value.
std::string Shown(std::string_view uri) {
    std::size_t question = uri.find('?');
    if (question == std::string_view::npos) return std::string(uri);
    std::string kept;
    std::string_view query = uri.substr(question + 1);
    // Walks the query one attribute at a time and rebuilds it.
    // "pkcs11:token=a?pin-value=1&module-path=/m" becomes "pkcs11:token=a?module-path=/m"; if
    // nothing is kept, the '?' goes as well. Only pin-value is dropped, so a pin-source stays
    // visible.
    for (;;) {
        std::size_t amp = query.find('&');
        std::string_view attribute = query.substr(0, amp);
        if (!attribute.empty() && attribute.rfind("pin-value=", 0) != 0) {
            if (!kept.empty()) kept += '&';
            kept += attribute;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    std::string shown(uri.substr(0, question));
    return kept.empty() ? shown : shown + "?" + kept;
}

struct UriFree {
    void operator()(P11KitUri* uri) const { p11_kit_uri_free(uri); }
};
using Uri = std::unique_ptr<P11KitUri, UriFree>;

Uri ParseUri(std::string_view text) {
    // The messages here use Shown(text), never text itself, because the URI may carry a PIN.
    if (!IsTokenUri(text)) {
        throw TokenError(TokenFailure::BadUri, "'" + Shown(text) + "' is not a pkcs11: URI");
    }
    Uri uri(p11_kit_uri_new());
    if (!uri) throw Error("out of memory");
    // A string_view need not end in a null byte, which the C parser needs, hence the copy.
    std::string owned(text);
    int result = p11_kit_uri_parse(owned.c_str(), P11_KIT_URI_FOR_ANY, uri.get());
    if (result != P11_KIT_URI_OK) {
        throw TokenError(TokenFailure::BadUri, "cannot read the PKCS#11 URI '" + Shown(text) +
                                                   "': " + p11_kit_uri_message(result));
    }
    return uri;
}

// The bytes of a URI attribute (CKA_LABEL, CKA_ID), or none.
const CK_ATTRIBUTE* UriAttribute(P11KitUri* uri, CK_ATTRIBUTE_TYPE type) {
    // The result points into the URI object, so it must not be used after that is freed. Callers
    // test for null, which means that the URI does not name the attribute.
    return p11_kit_uri_get_attribute(uri, type);
}

bool SameBytes(const CK_ATTRIBUTE* a, const void* bytes, std::size_t length) {
    // With length 0 memcmp is not called, since either pointer may then be null.
    return a->ulValueLen == length && (length == 0 || std::memcmp(a->pValue, bytes, length) == 0);
}

// The object class the URI asks for, or -1 when it names none.
long UriClass(P11KitUri* uri) {
    const CK_ATTRIBUTE* a = UriAttribute(uri, CKA_CLASS);
    // An attribute of another size is treated as absent, so the copy below fills value exactly.
    if (!a || a->ulValueLen != sizeof(CK_OBJECT_CLASS)) return -1;
    CK_OBJECT_CLASS value;
    std::memcpy(&value, a->pValue, sizeof value);
    return static_cast<long>(value);
}

// A token's label, maker, model and serial as the fixed-width, blank-padded
// fields p11-kit compares with the URI.
CK_TOKEN_INFO InfoOf(const PKCS11_TOKEN& token) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    // The fields have no terminating null. A label of "vesk" fills 4 of its 32 bytes and leaves 28
    // blanks; a longer text is cut at the width, and a null text leaves only blanks.
    auto fill = [](unsigned char* field, std::size_t width, const char* text) {
        std::memset(field, ' ', width);
        if (text) std::memcpy(field, text, std::min(width, std::strlen(text)));
    };
    fill(info.label, sizeof info.label, token.label);
    fill(info.manufacturerID, sizeof info.manufacturerID, token.manufacturer);
    fill(info.model, sizeof info.model, token.model);
    fill(info.serialNumber, sizeof info.serialNumber, token.serialnr);
    return info;
}

std::string FirstLine(const std::filesystem::path& file) {
    std::string text;
    try {
        text = ReadFile(file);
    } catch (const Error& e) {
        // A PIN file that cannot be read is reported as a PIN failure, so callers see a TokenError
        // here and not the plain Error of ReadFile.
        throw TokenError(TokenFailure::WrongPin, std::string("cannot read the PIN: ") + e.what());
    }
    // "1234\r\n" gives "1234". Without a newline, find returns npos and the whole text is kept;
    // blanks are not trimmed.
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// Whether the shared object at path can be loaded and offers the entry
// every PKCS#11 module has; asked before libp11 loads it, so that a wrong
// file gets one clear message.
bool IsModule(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return false;
    bool entry = dlsym(handle, "C_GetFunctionList") != nullptr;
    // Gives back only the reference this probe took; PKCS11_CTX_load opens the module again for
    // itself.
    dlclose(handle);
    return entry;
}

// A loaded module with its slots; released when the last key made from it
// is freed.
class Session {
  public:
    // When a constructor throws, the destructor does not run, so each failing branch below must
    // free ctx_ itself before its throw.
    explicit Session(const std::string& module) : ctx_(PKCS11_CTX_new()) {
        if (!ctx_) throw Error("out of memory");
        std::error_code ec;
        // A bare name such as p11-kit-proxy.so is found by the dynamic loader on its search path,
        // so a missing file is an error here only if the name contains a slash.
        if (!std::filesystem::exists(module, ec) && module.find('/') != std::string::npos) {
            PKCS11_CTX_free(ctx_);
            throw TokenError(TokenFailure::Module,
                             "the PKCS#11 module " + module + " does not exist");
        }
        if (!IsModule(module)) {
            PKCS11_CTX_free(ctx_);
            throw TokenError(TokenFailure::Module,
                             module + " is not a PKCS#11 module (it has no C_GetFunctionList)");
        }
        if (PKCS11_CTX_load(ctx_, module.c_str()) != 0) {
            ERR_clear_error();
            PKCS11_CTX_free(ctx_);
            throw TokenError(TokenFailure::Module,
                             "the PKCS#11 module " + module + " failed to start");
        }
        if (PKCS11_enumerate_slots(ctx_, &slots_, &count_) != 0) {
            ERR_clear_error();
            // Null slots make Release skip the slot list, but it still unloads the module, which
            // has been loaded by this point.
            slots_ = nullptr;
            count_ = 0;
            Release();
            throw TokenError(TokenFailure::Module,
                             "the PKCS#11 module " + module + " does not list its slots");
        }
    }
    // A copy would release the same context and slots twice. Sharing goes through shared_ptr
    // instead.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { Release(); }

    // The one initialized token the URI names.
    PKCS11_SLOT* FindToken(P11KitUri* uri, const std::string& shownUri) {
        std::vector<PKCS11_SLOT*> found;
        std::string seen;
        for (unsigned i = 0; i < count_; ++i) {
            // Points into slots_, so the slot returned is valid only while this Session lives.
            PKCS11_SLOT* slot = &slots_[i];
            // Empty slots and uninitialized tokens neither match nor appear among the tokens
            // listed in the error.
            if (!slot->token || !slot->token->initialized) continue;
            seen += std::string(seen.empty() ? "" : ", ") + "'" + slot->token->label + "'";
            CK_TOKEN_INFO info = InfoOf(*slot->token);
            // Attributes the URI leaves out do not restrict the match. With two tokens present,
            // "pkcs11:object=k" matches both and ends in the error that asks for token=, serial=
            // or manufacturer=.
            if (p11_kit_uri_match_token_info(uri, &info)) found.push_back(slot);
        }
        if (found.empty()) {
            throw TokenError(TokenFailure::NoToken,
                             "no token matches " + shownUri + " (tokens present: " +
                                 (seen.empty() ? std::string("none") : seen) + ")");
        }
        if (found.size() > 1) {
            throw TokenError(TokenFailure::NoToken,
                             std::to_string(found.size()) + " tokens match " + shownUri +
                                 ": name one with token=, serial= or manufacturer=");
        }
        return found[0];
    }

  private:
    void Release() {
        // The order matters: the slots belong to the loaded module and the module to the context,
        // so they go in that order.
        if (slots_) PKCS11_release_all_slots(ctx_, slots_, count_);
        slots_ = nullptr;
        PKCS11_CTX_unload(ctx_);
        PKCS11_CTX_free(ctx_);
        ctx_ = nullptr;
    }

    PKCS11_CTX* ctx_;
    PKCS11_SLOT* slots_ = nullptr;
    unsigned count_ = 0;
};

// The user PIN: pin-value, then pin-source in the URI, then the PIN file,
// then a prompt.
std::string PinFor(P11KitUri* uri, const PKCS11_TOKEN& token, const TokenAccess& access) {
    if (const char* value = p11_kit_uri_get_pin_value(uri)) return value;
    if (const char* source = p11_kit_uri_get_pin_source(uri)) {
        std::string path = source;
        // "file:/run/pin" reads /run/pin; a source without the prefix is taken as a path as it
        // stands.
        if (path.rfind("file:", 0) == 0) path = path.substr(5);
        return FirstLine(path);
    }
    if (!access.pinFile.empty()) return FirstLine(access.pinFile);
    std::string pin;
    // Without a prompt function the PIN stays empty, and an empty answer to the prompt is treated
    // the same way: no login is tried with it.
    if (access.askPin) pin = access.askPin(std::string("PIN for token '") + token.label + "': ");
    if (pin.empty()) {
        throw TokenError(TokenFailure::WrongPin,
                         std::string("the token '") + token.label +
                             "' needs its PIN: give --pin-file, pin-source in the URI, or run on "
                             "a terminal to be asked");
    }
    return pin;
}

void LogIn(PKCS11_SLOT* slot, P11KitUri* uri, const TokenAccess& access, bool writable) {
    const PKCS11_TOKEN& token = *slot->token;
    const std::string name = std::string("'") + token.label + "'";
    // Checked before the session is opened, so nobody is asked for a PIN that the token cannot
    // accept.
    if (token.userPinLocked) {
        throw TokenError(
            TokenFailure::PinLocked,
            "the user PIN of token " + name + " is locked; its security officer must unlock it");
    }
    // Generating a key stores objects in the token and needs a read-write session; loading a key
    // gets by with a read-only one.
    if (PKCS11_open_session(slot, writable ? 1 : 0) != 0) {
        ERR_clear_error();
        throw TokenError(TokenFailure::NoToken, "cannot open a session with token " + name);
    }
    // A token that needs no login is ready now, and no PIN is looked up or asked for.
    if (!token.loginRequired) return;
    std::string pin = PinFor(uri, token, access);
    int failed = PKCS11_login(slot, 0, pin.c_str());
    std::fill(pin.begin(), pin.end(), '\0');
    if (failed == 0) return;
    unsigned long rv = LastTokenReturn();
    if (rv == kPinLocked) {
        throw TokenError(
            TokenFailure::PinLocked,
            "the user PIN of token " + name + " is locked; its security officer must unlock it");
    }
    // A PIN of a length the token does not allow is reported like a wrong one. Other causes get
    // the general message below, with the same failure kind.
    if (rv == kPinIncorrect || rv == kPinLenRange) {
        throw TokenError(TokenFailure::WrongPin, "token " + name + " refused the PIN");
    }
    throw TokenError(TokenFailure::WrongPin, "cannot log in to token " + name);
}

// The one key of the list the URI's label and id name.
PKCS11_KEY* MatchKey(PKCS11_KEY* keys, unsigned count, P11KitUri* uri, const std::string& what,
                     const std::string& shownUri, const PKCS11_TOKEN& token) {
    // A label or id missing from the URI does not filter. If two keys are labelled "a", object=a
    // alone finds both and fails, and adding id= can tell them apart. A key without a label is
    // compared as if its label were empty.
    const CK_ATTRIBUTE* label = UriAttribute(uri, CKA_LABEL);
    const CK_ATTRIBUTE* id = UriAttribute(uri, CKA_ID);
    std::vector<PKCS11_KEY*> found;
    for (unsigned i = 0; i < count; ++i) {
        PKCS11_KEY* key = &keys[i];
        if (label && !SameBytes(label, key->label ? key->label : "",
                                key->label ? std::strlen(key->label) : 0))
            continue;
        if (id && !SameBytes(id, key->id, key->id_len)) continue;
        found.push_back(key);
    }
    if (found.empty()) {
        throw TokenError(TokenFailure::NoObject,
                         "no " + what + " in token '" + token.label + "' matches " + shownUri);
    }
    if (found.size() > 1) {
        throw TokenError(TokenFailure::NoObject, std::to_string(found.size()) + " " + what +
                                                     "s in token '" + token.label + "' match " +
                                                     shownUri + ": name one with object= or id=");
    }
    return found[0];
}

// The slot is borrowed from the session and is good only while the session is held. The shown text
// is the URI without its pin-value, for use in messages.
struct Opened {
    std::shared_ptr<Session> session;
    PKCS11_SLOT* slot;
    Uri uri;
    std::string shown;
};

Opened Open(const std::string& text, const TokenAccess& access) {
    // The URI is parsed before a module is chosen or loaded, so a malformed one fails without
    // running module code.
    Opened opened{nullptr, nullptr, ParseUri(text), Shown(text)};
    opened.session = std::make_shared<Session>(TokenModulePath(text, access));
    opened.slot = opened.session->FindToken(opened.uri.get(), opened.shown);
    return opened;
}

std::shared_ptr<EVP_PKEY> Keep(EVP_PKEY* key, std::shared_ptr<Session> session) {
    // The deleter holds a copy of the session pointer. The key is freed first, while its module is
    // still loaded; the session reference goes afterwards, even if the caller's Opened is long
    // gone.
    return std::shared_ptr<EVP_PKEY>(key, [session](EVP_PKEY* k) { EVP_PKEY_free(k); });
}

void RequireRsa(EVP_PKEY* key, const std::string& shown) {
    if (EVP_PKEY_is_a(key, "RSA")) return;
    throw TokenError(TokenFailure::CannotSign,
                     shown + " is not an RSA key; keys in tokens sign with rsa-pss or rsa-1.5");
}

}  // namespace

std::string WithoutPin(std::string_view uri) {
    return Shown(uri);
}

std::string TokenModulePath(std::string_view uri, const TokenAccess& access) {
    // The explicit setting wins over the URI's module-path, which wins over the environment
    // variable; the name fixed at build time comes last.
    if (!access.module.empty()) return access.module;
    // Text that is not a pkcs11: URI is no error here and falls through to the environment. A
    // malformed pkcs11: URI does throw, from ParseUri.
    if (IsTokenUri(uri)) {
        Uri parsed = ParseUri(uri);
        // The path belongs to parsed; it is copied into the returned string before parsed is
        // freed.
        if (const char* path = p11_kit_uri_get_module_path(parsed.get())) return path;
    }
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("VESK2_PKCS11_MODULE"); env && *env) return env;
    return PRODUCER_P11_KIT_PROXY;
}

PrivateKey LoadTokenKey(const std::string& text, const TokenAccess& access) {
    Opened token = Open(text, access);
    long type = UriClass(token.uri.get());
    // Tested before LogIn, so that a URI with type=public fails without a PIN being asked for. A
    // URI without a type is accepted.
    if (type != -1 && type != static_cast<long>(CKO_PRIVATE_KEY)) {
        throw TokenError(TokenFailure::NoObject,
                         token.shown + " names no private key (signing needs type=private)");
    }
    // Tokens commonly hide private keys until the user has logged in, so listing them earlier
    // could miss the one wanted.
    LogIn(token.slot, token.uri.get(), access, false);
    PKCS11_KEY* keys = nullptr;
    unsigned count = 0;
    if (PKCS11_enumerate_keys(token.slot->token, &keys, &count) != 0) {
        ERR_clear_error();
        throw TokenError(TokenFailure::NoObject, "cannot list the keys of token '" +
                                                     std::string(token.slot->token->label) + "'");
    }
    PKCS11_KEY* key =
        MatchKey(keys, count, token.uri.get(), "private key", token.shown, *token.slot->token);
    EVP_PKEY* native = PKCS11_get_private_key(key);
    if (!native) {
        ERR_clear_error();
        throw TokenError(TokenFailure::CannotSign, "token '" +
                                                       std::string(token.slot->token->label) +
                                                       "' does not hand out " + token.shown);
    }
    // Taken into Keep before RequireRsa, so that its throw still frees the key.
    std::shared_ptr<EVP_PKEY> held = Keep(native, token.session);
    RequireRsa(native, token.shown);
    return PrivateKey(std::move(held), token.shown);
}

Sexp LoadTokenPublicKey(const std::string& text, const TokenAccess& access) {
    Opened token = Open(text, access);
    long type = UriClass(token.uri.get());
    // Only type=public takes this branch, which reads the key without LogIn and so without a PIN.
    if (type == static_cast<long>(CKO_PUBLIC_KEY)) {
        PKCS11_KEY* keys = nullptr;
        unsigned count = 0;
        if (PKCS11_enumerate_public_keys(token.slot->token, &keys, &count) != 0) {
            ERR_clear_error();
            throw TokenError(TokenFailure::NoObject, "cannot list the public keys of token '" +
                                                         std::string(token.slot->token->label) +
                                                         "'");
        }
        PKCS11_KEY* key =
            MatchKey(keys, count, token.uri.get(), "public key", token.shown, *token.slot->token);
        EVP_PKEY* native = PKCS11_get_public_key(key);
        if (!native) {
            ERR_clear_error();
            throw TokenError(TokenFailure::NoObject, "cannot read the public key " + token.shown);
        }
        std::shared_ptr<EVP_PKEY> held = Keep(native, token.session);
        return PublicKeySexp(held.get());
    }
    // With no type or type=private the public half comes from the private key, which may need the
    // PIN. Other types end in LoadTokenKey's NoObject error.
    return LoadTokenKey(text, access).Public();
}

Sexp GenerateTokenKey(const std::string& text, int bits, const TokenAccess& access) {
    // Both limits are inclusive, 2048 and 16384 pass, and they are tested before a module is
    // loaded.
    if (bits < 2048) throw Error("RSA keys need at least 2048 bits");
    if (bits > 16384) throw Error("RSA keys of more than 16384 bits are not made");
    Opened token = Open(text, access);
    const CK_ATTRIBUTE* label = UriAttribute(token.uri.get(), CKA_LABEL);
    if (!label || label->ulValueLen == 0) {
        throw TokenError(TokenFailure::BadUri,
                         token.shown + " names no object: give the new key's label as object=");
    }
    // The attribute is counted bytes without a terminating null, so the length has to be passed.
    std::string name(static_cast<const char*>(label->pValue), label->ulValueLen);
    LogIn(token.slot, token.uri.get(), access, true);
    PKCS11_KEY* keys = nullptr;
    unsigned count = 0;
    if (PKCS11_enumerate_keys(token.slot->token, &keys, &count) == 0) {
        for (unsigned i = 0; i < count; ++i) {
            // A second key of this label could leave MatchKey, further down, with two candidates
            // when the URI gives no id.
            if (keys[i].label && name == keys[i].label) {
                throw Error("token '" + std::string(token.slot->token->label) +
                            "' already holds a key labelled '" + name + "'");
            }
        }
    }
    // Clears what the listing may have left, so that LastTokenReturn below reports on the
    // generation and not on an earlier call.
    ERR_clear_error();
    std::vector<unsigned char> id;
    if (const CK_ATTRIBUTE* given = UriAttribute(token.uri.get(), CKA_ID)) {
        auto* bytes = static_cast<const unsigned char*>(given->pValue);
        id.assign(bytes, bytes + given->ulValueLen);
    } else {
        // The label "web" gives the id bytes 77 65 62 in hex.
        id.assign(name.begin(), name.end());  // an id that links the pair's halves
    }
    // The only key generation libp11 offers: an RSA pair whose private half
    // is sensitive and never extractable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    int failed = PKCS11_generate_key(token.slot->token, 0, static_cast<unsigned>(bits), name.data(),
                                     id.data(), id.size());
#pragma GCC diagnostic pop
    if (failed != 0) {
        unsigned long rv = LastTokenReturn();
        throw TokenError(TokenFailure::CannotSign,
                         "token '" + std::string(token.slot->token->label) +
                             "' could not make an RSA key of " + std::to_string(bits) + " bits" +
                             (rv == kMechanismInvalid ? " (it has no RSA key generation)" : ""));
    }
    // The earlier list was made before the new key existed, so keys and count are filled again.
    if (PKCS11_enumerate_keys(token.slot->token, &keys, &count) != 0) {
        ERR_clear_error();
        throw Error("cannot list the keys of token '" + std::string(token.slot->token->label) +
                    "'");
    }
    PKCS11_KEY* made =
        MatchKey(keys, count, token.uri.get(), "private key", token.shown, *token.slot->token);
    EVP_PKEY* native = PKCS11_get_private_key(made);
    if (!native) {
        ERR_clear_error();
        throw Error("cannot read the new key back from token '" +
                    std::string(token.slot->token->label) + "'");
    }
    std::shared_ptr<EVP_PKEY> held = Keep(native, token.session);
    // Only the public half is returned; the private key stays in the token.
    return PublicKeySexp(held.get());
}

void ThrowTokenSignFailure(const std::string& shownUri) {
    // OpenSSL keeps its error queue per thread, so this must be called on the thread where signing
    // failed, before anything clears the queue. With no code found rv is 0, which gives the
    // general "refused to sign".
    unsigned long rv = LastTokenReturn();
    std::string why = rv == kFunctionNotPermitted  ? "the key is not allowed to sign"
                      : rv == kMechanismInvalid    ? "the token lacks this signature scheme"
                      : rv == kKeyTypeInconsistent ? "the key does not fit this signature scheme"
                                                   : "the token refused to sign";
    throw TokenError(TokenFailure::CannotSign, shownUri + ": " + why);
}

}  // namespace vesk2::producer
