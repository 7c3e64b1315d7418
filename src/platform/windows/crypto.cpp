/*
 * Computes SHA-256 digests of a file or a buffer, and fills buffers with random bytes, through the
 * bcrypt function table. Sha256 opens a provider and a hash object when it is constructed and
 * keeps the first failure in failure_. Once a failure is recorded, update ignores further input
 * and finish returns that error, so callers check only finish's result. sha256_file streams the
 * file through update in 64 KiB reads, and random_bytes fills its span in pieces of at most 1 GiB.
 */
#include <cstdio>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/bcrypt_library.hpp"
#include "platform/windows/handle.hpp"

namespace platform {
namespace {

using windows::BcryptLibrary;

// NTSTATUS success and informational codes are non-negative, while warning and error codes have
// the sign bit set.
bool succeeded(NTSTATUS status) { return status >= 0; }

Error crypto_error(const char* what, NTSTATUS status) {
    char code[16];
    // Eight hex digits plus "0x" and the terminating NUL take 11 characters, which fits the
    // 16-byte buffer.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return Error{std::string(what) + " failed with status " + code};
}

class Sha256 {
public:
    Sha256() {
        const auto library = windows::bcrypt_library();
        if (!library) {
            failure_ = library.error();
            return;
        }
        bcrypt_ = *library;
        NTSTATUS status = bcrypt_->open_algorithm_provider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        // The hash object is created only if the provider opened. The null buffer lets the library
        // allocate the hash object's memory itself.
        if (succeeded(status)) status = bcrypt_->create_hash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0);
        if (!succeeded(status)) failure_ = crypto_error("opening SHA-256", status);
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256() {
        // bcrypt_ is null only when loading failed, and then both handles are still null, so no
        // call goes through a null table.
        if (hash_) bcrypt_->destroy_hash(hash_);
        if (algorithm_) bcrypt_->close_algorithm_provider(algorithm_, 0);
    }

    void update(std::span<const std::byte> data) {
        while (!failure_ && !data.empty()) {
            // Each call takes at most 1 GiB so that the length fits a ULONG; for example, 3 GiB of
            // input takes three calls.
            const auto chunk = static_cast<ULONG>(std::min<std::size_t>(data.size(), 1u << 30));
            // The input is only read, whatever the parameter's type says.
            auto* bytes = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data()));
            const NTSTATUS status = bcrypt_->hash_data(hash_, bytes, chunk, 0);
            if (!succeeded(status)) failure_ = crypto_error("SHA-256", status);
            data = data.subspan(chunk);
        }
    }

    std::expected<Sha256Digest, Error> finish() {
        Sha256Digest digest{};
        if (!failure_) {
            const NTSTATUS status = bcrypt_->finish_hash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0);
            if (!succeeded(status)) failure_ = crypto_error("SHA-256", status);
        }
        if (failure_) return std::unexpected(*failure_);
        return digest;
    }

private:
    const BcryptLibrary* bcrypt_ = nullptr;
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    std::optional<Error> failure_;
};

}  // namespace

std::expected<Sha256Digest, Error> sha256_file(const Path& path) {
    const windows::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // FILE_SHARE_READ lets other readers in but refuses writers while the file is hashed.
    if (!file) return std::unexpected(last_os_error());
    Sha256 hash;
    std::byte buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::unexpected(last_os_error());
        // A read of zero bytes marks the end of the file, so an empty file yields the digest of
        // empty input.
        if (got == 0) return hash.finish();
        hash.update(std::span(buffer, got));
    }
}

std::expected<Sha256Digest, Error> sha256(std::span<const std::byte> data) {
    Sha256 hash;
    // With an empty span the loop never runs, and finish returns the digest of empty input.
    hash.update(data);
    return hash.finish();
}

std::expected<void, Error> random_bytes(std::span<std::byte> out) {
    const auto library = windows::bcrypt_library();
    if (!library) return std::unexpected(library.error());
    while (!out.empty()) {
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 30));
        // With the system-preferred generator flag, the algorithm handle is null.
        const NTSTATUS status = (*library)->gen_random(nullptr, reinterpret_cast<PUCHAR>(out.data()), chunk,
                                                       BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!succeeded(status)) return std::unexpected(crypto_error("BCryptGenRandom", status));
        out = out.subspan(chunk);
    }
    return {};
}

}  // namespace platform
