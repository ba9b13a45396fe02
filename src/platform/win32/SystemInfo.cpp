/*
 * Answers questions about the machine, user and session from Windows: computer and user names,
 * session id, the remote client's name, display colour depth and a new GUID as bytes. The
 * terminal-services and GDI functions are looked up at run time through TLibrary, which loads a
 * system library for one call and frees it when it leaves scope. A missing library or function
 * gives an empty answer (nullopt or 0), not an error.
 */
#include "platform/SystemInfo.h"

#include <cstring>

#include "platform/win32/WideText.h"
#include <objbase.h>
#include <windows.h>

namespace tesvora::platform {

namespace {
// A system library loaded for one call and released afterwards.
class TLibrary {
public:
    explicit TLibrary(const wchar_t* name) : FModule(LoadLibraryW(name)) {}
    ~TLibrary() {
        if (FModule != nullptr)
            FreeLibrary(FModule);
    }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    // Proc answers null when the library failed to load, so callers only need to test the function
    // pointer.
    template <class F> F Proc(const char* name) const {
        return FModule == nullptr ? nullptr : ProcAddress<F>(FModule, name);
    }

private:
    HMODULE FModule;
};

// WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION and WTSClientName.
constexpr HANDLE CurrentServer = nullptr;
constexpr DWORD CurrentSession = static_cast<DWORD>(-1);
constexpr int ClientNameClass = 10;
using TQuerySession = BOOL(WINAPI*)(HANDLE, DWORD, int, LPWSTR*, DWORD*);
using TFreeMemory = void(WINAPI*)(PVOID);
using TCreateDC = HDC(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, const void*);
using TGetDeviceCaps = int(WINAPI*)(HDC, int);
using TDeleteDC = BOOL(WINAPI*)(HDC);
} // namespace

std::u16string ComputerName() {
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    // On success n is the length without the terminating zero. A failure gives an empty name.
    if (!GetComputerNameW(buffer, &n))
        return {};
    return FromWide(buffer, n);
}

std::u16string UserName() {
    wchar_t buffer[256];
    DWORD n = 256;
    if (!GetUserNameW(buffer, &n) || n == 0)
        return {};
    return FromWide(buffer, n - 1); // n counts the terminating zero
}

uint32_t CurrentSessionId() {
    DWORD session = 0;
    // A failed look-up reports session 0.
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return 0;
    return session;
}

std::optional<std::u16string> TerminalClientName() {
    TLibrary wts(L"wtsapi32.dll");
    auto query = wts.Proc<TQuerySession>("WTSQuerySessionInformationW");
    auto release = wts.Proc<TFreeMemory>("WTSFreeMemory");
    if (query == nullptr || release == nullptr)
        return std::nullopt;
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    // Both functions are required before querying, because the buffer the query allocates is
    // released through the second. A failed query or a null buffer gives nullopt.
    if (!query(CurrentServer, CurrentSession, ClientNameClass, &buffer, &bytes) ||
        buffer == nullptr)
        return std::nullopt;
    // The length comes from the zero terminator, not from the byte count.
    std::u16string name = FromWide(buffer, wcslen(buffer));
    release(buffer);
    return name;
}

int DisplayColorDepth() {
    TLibrary gdi(L"gdi32.dll");
    auto createDC = gdi.Proc<TCreateDC>("CreateDCW");
    auto caps = gdi.Proc<TGetDeviceCaps>("GetDeviceCaps");
    auto deleteDC = gdi.Proc<TDeleteDC>("DeleteDC");
    if (createDC == nullptr || caps == nullptr || deleteDC == nullptr)
        return 0;
    // A device context for the whole display, deleted right after the single capability read.
    HDC dc = createDC(L"DISPLAY", nullptr, nullptr, nullptr);
    if (dc == nullptr)
        return 0;
    int bits = caps(dc, BITSPIXEL);
    deleteDC(dc);
    return bits;
}

std::optional<std::array<uint8_t, 16>> NewGuid() {
    GUID guid{};
    if (CoCreateGuid(&guid) != S_OK)
        return std::nullopt;
    // The byte order of the text form, as on POSIX: the first three fields
    // of the structure are little-endian numbers in memory.
    std::array<uint8_t, 16> bytes{};
    // Data1 is written most significant byte first: 0x12345678 gives the bytes 12 34 56 78. Data2
    // and Data3 below follow the same order.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(guid.Data1 >> (24 - 8 * i));
    bytes[4] = static_cast<uint8_t>(guid.Data2 >> 8);
    bytes[5] = static_cast<uint8_t>(guid.Data2);
    bytes[6] = static_cast<uint8_t>(guid.Data3 >> 8);
    bytes[7] = static_cast<uint8_t>(guid.Data3);
    // Data4 is already a byte array in text order and is copied as it is.
    std::memcpy(bytes.data() + 8, guid.Data4, sizeof guid.Data4);
    return bytes;
}

} // namespace tesvora::platform
