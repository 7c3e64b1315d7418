#pragma once
// The system's cryptography library, bcrypt.dll, loaded from the system folder when first needed.
// It is no KnownDLL: imported statically, it would be taken from the program's own folder (usually
// Downloads, where a page can drop a file of that name) before main runs, so the layer never
// imports it and reaches its functions through this table instead.

#include <expected>
#include <windows.h>
#include <bcrypt.h>

#include "platform/platform.hpp"

namespace platform::windows {

struct BcryptLibrary {
    decltype(&BCryptOpenAlgorithmProvider) open_algorithm_provider;
    decltype(&BCryptCloseAlgorithmProvider) close_algorithm_provider;
    decltype(&BCryptCreateHash) create_hash;
    decltype(&BCryptHashData) hash_data;
    decltype(&BCryptFinishHash) finish_hash;
    decltype(&BCryptDestroyHash) destroy_hash;
    decltype(&BCryptGenRandom) gen_random;
};

// The library's functions, loaded once for the life of the process; the error says why they
// cannot be had.
std::expected<const BcryptLibrary*, Error> bcrypt_library();

}  // namespace platform::windows
