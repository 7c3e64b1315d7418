#include <windows.h>
#include <shlobj.h>

#include "platform/platform.hpp"

namespace platform {
namespace {

// The identifiers are written out here so that the layer needs no GUID library.
constexpr GUID PROFILE_FOLDER = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
constexpr GUID DESKTOP_FOLDER = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
constexpr GUID LOCAL_APP_DATA_FOLDER = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

std::optional<Path> known_folder(const GUID& id) {
    PWSTR text = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &text);
    // The buffer is the caller's to free whether or not the look-up succeeded.
    std::optional<Path> folder;
    if (SUCCEEDED(result) && text) folder = Path(text);
    CoTaskMemFree(text);
    return folder;
}

}  // namespace

Path profile_dir() { return known_folder(PROFILE_FOLDER).value_or(Path()); }

std::optional<Path> desktop_dir() { return known_folder(DESKTOP_FOLDER); }

Path local_data_dir() { return known_folder(LOCAL_APP_DATA_FOLDER).value_or(Path()); }

Path own_program_dir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) return {};
        if (length < size) {
            buffer.resize(length);
            return Path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
