// SPDX-License-Identifier: Apache-2.0
// A PKCS#11 module for tests with one token whose user PIN is locked, as a
// hardware token is after too many wrong PINs (the software token of the
// suite never locks). Only what loading, listing and logging in call is
// there; every other entry is left empty.
#include <p11-kit/pkcs11.h>
#include <string.h>

// Answers a PKCS#11 caller just far enough to find one slot, read its token, open a session and be
// refused at login. The caller gets the function table from C_GetFunctionList and reaches the rest
// through it. Nothing is remembered between calls, so each answer is the same whatever was called
// before. Text fields in PKCS#11 have a fixed width, are filled with blanks and carry no ending
// NUL, which is why they all go through Pad; text longer than its field is cut.
static void Pad(unsigned char* field, size_t width, const char* text) {
    memset(field, ' ', width);
    memcpy(field, text, strlen(text) < width ? strlen(text) : width);
}

static CK_RV Initialize(void* args) {
    (void)args;
    return CKR_OK;
}

static CK_RV Finalize(void* reserved) {
    (void)reserved;
    return CKR_OK;
}

static CK_RV GetInfo(CK_INFO* info) {
    memset(info, 0, sizeof *info);
    info->cryptokiVersion.major = 2;
    info->cryptokiVersion.minor = 20;
    Pad(info->manufacturerID, sizeof info->manufacturerID, "vesk2 tests");
    Pad(info->libraryDescription, sizeof info->libraryDescription, "locked token");
    return CKR_OK;
}

// Follows the usual two-call pattern: with a null slots pointer only the count is returned, and a
// second call fills the array. If the array is too small, the needed count is still set before the
// error.
static CK_RV GetSlotList(CK_BBOOL present, CK_SLOT_ID* slots, CK_ULONG* count) {
    (void)present;
    if (slots && *count < 1) {
        *count = 1;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (slots) slots[0] = 1;
    *count = 1;
    return CKR_OK;
}

static CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* info) {
    (void)slot;
    memset(info, 0, sizeof *info);
    Pad(info->slotDescription, sizeof info->slotDescription, "locked slot");
    Pad(info->manufacturerID, sizeof info->manufacturerID, "vesk2 tests");
    // Without this flag a caller would take the slot for empty and not look for a token.
    info->flags = CKF_TOKEN_PRESENT;
    return CKR_OK;
}

static CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
    (void)slot;
    memset(info, 0, sizeof *info);
    Pad(info->label, sizeof info->label, "locked");
    Pad(info->manufacturerID, sizeof info->manufacturerID, "vesk2 tests");
    Pad(info->model, sizeof info->model, "locked");
    Pad(info->serialNumber, sizeof info->serialNumber, "0001");
    // The lock is visible here before any login is tried, while the login-required flag tells the
    // caller that it cannot do without one.
    info->flags =
        CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_LOCKED;
    return CKR_OK;
}

static CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* app, CK_NOTIFY notify,
                         CK_SESSION_HANDLE* session) {
    (void)slot, (void)flags, (void)app, (void)notify;
    *session = 1;
    // The handle set above is 1 because PKCS#11 reserves 0 for an invalid handle.
    return CKR_OK;
}

static CK_RV CloseSession(CK_SESSION_HANDLE session) {
    (void)session;
    return CKR_OK;
}

static CK_RV CloseAllSessions(CK_SLOT_ID slot) {
    (void)slot;
    return CKR_OK;
}

// The PIN is not looked at, so even a correct one gets the locked answer, as on a token that is
// really locked.
static CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, unsigned char* pin, CK_ULONG n) {
    (void)session, (void)user, (void)pin, (void)n;
    return CKR_PIN_LOCKED;
}

static CK_RV Logout(CK_SESSION_HANDLE session) {
    (void)session;
    return CKR_OK;
}

// Static storage starts zeroed, so entries that are not set below stay null pointers. It also
// outlives the call, which matters because the caller keeps a pointer to it.
static CK_FUNCTION_LIST functions;

// The one function that is not static: PKCS#11 loaders look it up by this name.
CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
    functions.version.major = 2;
    functions.version.minor = 20;
    functions.C_Initialize = Initialize;
    functions.C_Finalize = Finalize;
    functions.C_GetInfo = GetInfo;
    functions.C_GetFunctionList = C_GetFunctionList;
    functions.C_GetSlotList = GetSlotList;
    functions.C_GetSlotInfo = GetSlotInfo;
    functions.C_GetTokenInfo = GetTokenInfo;
    functions.C_OpenSession = OpenSession;
    functions.C_CloseSession = CloseSession;
    functions.C_CloseAllSessions = CloseAllSessions;
    functions.C_Login = Login;
    functions.C_Logout = Logout;
    *list = &functions;
    return CKR_OK;
}
