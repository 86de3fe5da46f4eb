// SPDX-License-Identifier: Apache-2.0
#include "stores/store_directories.h"

#include <new>

#include "base/path_routines.h"
#include "logging/log.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/path_separator.h"
#include "platform/text.h"
#include "sexp/store_location.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
using base::AppendWide;
using base::CopyWide;
using base::IsSeparator;
using base::kMaxPath;
using sexp::StoreLocation;

namespace {

// Each buffer is both the cache and the override: a zero first unit means "not resolved yet",
// which is how static storage starts, and the setters write the same buffer the getters read. A
// folder that was set therefore wins over the environment.
char16_t g_home[kMaxPath];
char16_t g_global[kMaxPath];
KnownFolderLookup g_lookup = nullptr;

struct Resolution {
    const char* variable;
    const char16_t* functionName;
    vesk2::platform::KnownFolder folder;
    const char16_t* fallback;
    std::uint32_t location;  // of the store beneath, for the folders' mode
};

constexpr Resolution kHome = {"VESK2_HOME", u"KvVesk2::GetHomeDirectory",
                              vesk2::platform::KnownFolder::RoamingAppData, kHomeFallback,
                              static_cast<std::uint32_t>(StoreLocation::Home)};
constexpr Resolution kGlobal = {"VESK2_GLOBAL", u"KvVesk2::GetGlobalDirectory",
                                vesk2::platform::KnownFolder::CommonAppData, kGlobalFallback,
                                static_cast<std::uint32_t>(StoreLocation::Global)};

// The variable's value in the buffer; false when it is unset, empty or does
// not fit (an overlong value is never cut: it is passed over).
bool FromEnvironment(char16_t* buffer, const Resolution& r) {
    std::string value;
    // Running out of memory here counts as "no value", so resolution goes on to the next source
    // instead of throwing out of the getters.
    try {
        if (!vesk2::platform::EnvironmentValue(r.variable, &value)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The first conversion has no output buffer and only measures. The count leaves out the
    // terminator, hence the + 1: 259 units still fit in 260, while 260 are passed over.
    std::size_t units = vesk2::platform::Utf8ToUtf16(value.data(), value.size(), nullptr, 0);
    if (units + 1 > kMaxPath) {
        kv_orn_log_write(LogLevel::Debug, u"%s: %hs does not fit in %u units and is not used",
                         r.functionName, r.variable, unsigned(kMaxPath));
        return false;
    }
    vesk2::platform::Utf8ToUtf16(value.data(), value.size(), buffer, units);
    buffer[units] = u'\0';
    return true;
}

// The known folder with "Kavrin" and "Vesk2" beneath it, both made; false when
// the folder is unknown or the result would not fit.
bool FromKnownFolder(char16_t* buffer, const Resolution& r) {
    std::u16string found;
    try {
        bool ok = g_lookup ? g_lookup(r.folder, &found, true)
                           : vesk2::platform::GetKnownFolder(r.folder, &found, true);
        if (!ok) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The parts appended below bring their own leading separator, so a trailing one would be
    // doubled. A found "/" becomes empty here and ends as "/Kavrin/Vesk2" where the separator is
    // '/'.
    if (!found.empty() && IsSeparator(found.back())) found.pop_back();
    // The path is built in a local array because Resolve takes any non-empty buffer as final: a
    // step that fails halfway must not leave a partial path there.
    char16_t path[kMaxPath];
    if (CopyWide(path, kMaxPath, found.c_str()) != 0) return false;
    const char16_t kavrin[] = {
        vesk2::platform::kPathSeparator, u'K', u'a', u'v', u'r', u'i', u'n', 0};
    const char16_t vesk2Part[] = {vesk2::platform::kPathSeparator, u'V', u'e', u's', u'k', u'2', 0};
    if (AppendWide(path, kMaxPath, kavrin) != 0) return false;
    // An existing folder is fine; other failures show up later.
    vesk2::platform::CreateFolder(path, StoreFolderMode(r.location));
    if (AppendWide(path, kMaxPath, vesk2Part) != 0) return false;
    vesk2::platform::CreateFolder(path, StoreFolderMode(r.location));
    return CopyWide(buffer, kMaxPath, path) == 0;
}

const char16_t* Resolve(char16_t* buffer, const Resolution& r) {
    // Once filled, the buffer is returned as it is, so a later change of the environment variable
    // goes unseen until a setter empties the text.
    if (buffer[0]) return buffer;
    if (FromEnvironment(buffer, r)) return buffer;
    if (FromKnownFolder(buffer, r)) return buffer;
    // The fallback is copied as it stands: unlike the known folder, it gets no parts appended and
    // no folder is created for it.
    CopyWide(buffer, kMaxPath, r.fallback);
    return buffer;
}

}  // namespace

const char16_t* GetHomeDirectory() {
    return Resolve(g_home, kHome);
}

const char16_t* GetGlobalDirectory() {
    return Resolve(g_global, kGlobal);
}

std::uint32_t SetHomeDirectory(const char16_t* folder) {
    return CopyWide(g_home, kMaxPath, folder);
}

std::uint32_t SetGlobalDirectory(const char16_t* folder) {
    return CopyWide(g_global, kMaxPath, folder);
}

void SetKnownFolderLookup(KnownFolderLookup lookup) {
    // Texts already resolved are kept; the new lookup takes effect only for a directory whose
    // buffer is empty.
    g_lookup = lookup;
}

}  // namespace vesk2::stores
