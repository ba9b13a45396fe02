/*
 * Reads and writes registry string values under the current-user or local-machine root. TKey owns
 * one opened key handle and closes it when it leaves scope, so each function opens, uses and
 * releases its key within a single call. Names and values pass through Wide to become the system's
 * wide strings.
 */
#include "platform/Registry.h"

#include "platform/win32/WideText.h"
#include <windows.h>

namespace tesvora::platform {

namespace {
HKEY RootKey(RegistryRoot root) {
    // Any root other than CurrentUser maps to the local machine.
    return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

class TKey {
public:
    TKey() = default;
    ~TKey() {
        if (FKey != nullptr)
            RegCloseKey(FKey);
    }
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    // The open call fills the slot Out hands it; the destructor closes whatever handle ends up
    // there.
    HKEY* Out() { return &FKey; }
    HKEY Get() const { return FKey; }

private:
    HKEY FKey = nullptr;
};
} // namespace

bool RegistryAvailable() {
    return true;
}

bool RegistryKeyExists(RegistryRoot root, std::u16string_view key) {
    TKey k;
    // A key counts as existing only if it opens for reading, so a key without read rights answers
    // false.
    return RegOpenKeyExW(RootKey(root), Wide(key).c_str(), 0, KEY_READ, k.Out()) == ERROR_SUCCESS;
}

std::optional<std::u16string> RegistryReadString(RegistryRoot root, std::u16string_view key,
                                                 std::u16string_view name) {
    TKey k;
    if (RegOpenKeyExW(RootKey(root), Wide(key).c_str(), 0, KEY_READ, k.Out()) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring valueName = Wide(name);
    DWORD type = 0, bytes = 0;
    // The first query asks only for the type and the size in bytes. A value of any other type,
    // such as a number, gives nullopt.
    if (RegQueryValueExW(k.Get(), valueName.c_str(), nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // One unit more than the reported size leaves room for a terminating zero the stored data may
    // lack. Example: 10 bytes gives a buffer of 6 wide characters.
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(k.Get(), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    size_t n = bytes / sizeof(wchar_t);
    // Trailing zeros are stripped, whether they were stored or come from the extra unit.
    while (n > 0 && buffer[n - 1] == L'\0')
        --n;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
}

bool RegistryWriteString(RegistryRoot root, std::u16string_view key, std::u16string_view name,
                         std::u16string_view value) {
    TKey k;
    // Opens the key, or creates it if it is absent, for writing.
    if (RegCreateKeyExW(RootKey(root), Wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, k.Out(), nullptr) != ERROR_SUCCESS)
        return false;
    std::wstring data = Wide(value);
    // The byte count includes the terminating zero, as REG_SZ data carries it.
    return RegSetValueExW(k.Get(), Wide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

} // namespace tesvora::platform
