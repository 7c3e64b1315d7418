#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

namespace platform {
namespace {

constexpr const wchar_t* ENVIRONMENT_KEY = L"Environment";
constexpr const wchar_t* PATH_VALUE = L"Path";
// How long each running program may take to read the change notice before it is given up on.
constexpr UINT BROADCAST_TIMEOUT_MS = 5000;

Error registry_error(LSTATUS status) { return Error{os_error_text(static_cast<int>(status))}; }

class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

struct StoredValue {
    DWORD kind = REG_NONE;
    std::wstring text;
};

// The raw value, references to other variables left as they are (a plain RegQueryValueExW
// never expands them); none when it does not exist.
std::expected<std::optional<StoredValue>, Error> query_path(HKEY key) {
    for (;;) {
        DWORD kind = 0;
        DWORD bytes = 0;
        LSTATUS status = RegQueryValueExW(key, PATH_VALUE, nullptr, &kind, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return std::optional<StoredValue>();
        if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
        std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = bytes;
        status = RegQueryValueExW(key, PATH_VALUE, nullptr, &kind,
                                  reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (status == ERROR_MORE_DATA) continue;  // it grew in between
        if (status == ERROR_FILE_NOT_FOUND) return std::optional<StoredValue>();
        if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
        if (kind != REG_SZ && kind != REG_EXPAND_SZ) {
            return std::unexpected(Error{"the user-level Path is not a text value"});
        }
        buffer.resize(got / sizeof(wchar_t));
        // A stored text usually, but not always, carries its terminating NUL.
        while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
        return std::optional<StoredValue>(StoredValue{kind, std::move(buffer)});
    }
}

}  // namespace

std::string process_path() {
    std::wstring buffer(256, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetEnvironmentVariableW(L"PATH", buffer.data(), size);
        if (length == 0) return {};  // absent, or empty
        if (length < size) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length);
    }
    if (!windows::is_valid_utf16(buffer)) return {};
    return windows::to_utf8(buffer);
}

std::expected<void, Error> set_process_path(std::string_view value) {
    const std::wstring wide = windows::to_wide(value);
    if (!SetEnvironmentVariableW(L"PATH", wide.c_str())) return std::unexpected(last_os_error());
    return {};
}

std::expected<std::optional<std::string>, Error> read_user_path() {
    RegistryKey key;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, ENVIRONMENT_KEY, 0, KEY_QUERY_VALUE, key.out());
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    auto stored = query_path(key.get());
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::optional<std::string>();
    // Step 2 only searches the value and appends to it, so a stored text that is not valid
    // UTF-16 (an unpaired surrogate) goes out in WTF-8 and comes back in unchanged.
    return std::optional<std::string>(windows::to_wtf8((*stored)->text));
}

std::expected<void, Error> write_user_path(std::string_view value) {
    RegistryKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, ENVIRONMENT_KEY, 0, nullptr, 0,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    auto stored = query_path(key.get());
    if (!stored) return std::unexpected(stored.error());
    // A new value takes the kind Windows gives the user's Path itself, so that entries with
    // references to other variables keep working.
    const DWORD kind = *stored ? (*stored)->kind : REG_EXPAND_SZ;
    const std::wstring wide = windows::from_wtf8(value);
    const auto bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key.get(), PATH_VALUE, 0, kind, reinterpret_cast<const BYTE*>(wide.c_str()), bytes);
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    // Tells Explorer and other running programs to reload the user's environment, so that
    // programs started from them see the new entry; a program that does not answer in time is
    // skipped.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, BROADCAST_TIMEOUT_MS, &answer);
    return {};
}

}  // namespace platform
