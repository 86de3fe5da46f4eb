// SPDX-License-Identifier: Apache-2.0
// Security descriptors in SDDL form, group membership and the integrity
// level of the process token.
#include "platform/security.h"

#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>

#include "platform/windows/security_attributes.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

constexpr char16_t kInheritable[] = u"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGX;;;AU)";
constexpr char16_t kRestricted[] = u"D:(A;;GA;;;SY)(A;;GA;;;BA)";

}  // namespace

// The modes stand for the descriptor they were made from (the file mode
// tells the two apart), so that the callers stay the same on both systems.
bool SecurityModesFromSddl(std::u16string_view sddl, SecurityModes* modes) {
    if (sddl == kInheritable) {
        *modes = {0755, 0644};
        return true;
    }
    if (sddl == kRestricted) {
        *modes = {0700, 0600};
        return true;
    }
    return false;
}

bool IsAdministrator() {
    win::KeepLastError keep;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size)) return false;
    BOOL member = FALSE;
    return CheckTokenMembership(nullptr, sid, &member) && member;
}

bool IsLowIntegrity() {
    win::KeepLastError keep;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    bool low = false;
    union {
        TOKEN_MANDATORY_LABEL label;
        BYTE bytes[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
    } info;
    DWORD size = 0;
    if (GetTokenInformation(token, TokenIntegrityLevel, &info, sizeof info, &size)) {
        PSID sid = info.label.Label.Sid;
        UCHAR count = *GetSidSubAuthorityCount(sid);
        if (count > 0) low = *GetSidSubAuthority(sid, count - 1) == SECURITY_MANDATORY_LOW_RID;
    }
    CloseHandle(token);
    return low;
}

namespace win {

SecurityAttributes::SecurityAttributes(std::u16string_view sddl) {
    std::wstring text(sddl.begin(), sddl.end());
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr)) {
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
}

SecurityAttributes::~SecurityAttributes() {
    if (descriptor_) LocalFree(descriptor_);
}

const char16_t* DescriptorOfModes(const SecurityModes* modes) {
    if (!modes) return nullptr;
    return modes->fileMode == 0600 ? kRestricted : kInheritable;
}

}  // namespace win
}  // namespace vesk2::platform
