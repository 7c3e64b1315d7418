/*
 * SHA-256 hashing of a byte span or of a whole file through OpenSSL's EVP digest interface, plus
 * filling a buffer with random bytes from getrandom. Both hash routines create a context owned by
 * DigestContext, so it is freed on every return, then feed it data and share finish to write out
 * the digest. Operating-system failures come back as Error built from errno.
 */
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace platform {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Sha256Digest finish(EVP_MD_CTX* ctx) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // The digest goes into a zero-initialized array that is returned by value.
    EVP_DigestFinal_ex(ctx, digest.data(), &length);
    return digest;
}

}  // namespace

std::expected<Sha256Digest, Error> sha256(std::span<const std::byte> data) {
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx.get(), data.data(), data.size());
    return finish(ctx.get());
}

std::expected<Sha256Digest, Error> sha256_file(const Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_os_error());
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    char buffer[65536];
    for (;;) {
        // The file is read in 64 KiB chunks, so a file of any size is hashed without being held in
        // memory. An interrupted read is retried, and 0 marks the end of the file.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is captured before close, because close could overwrite it.
            Error error = last_os_error();
            ::close(fd);
            return std::unexpected(error);
        }
        if (got == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return finish(ctx.get());
}

std::expected<void, Error> random_bytes(std::span<std::byte> out) {
    while (!out.empty()) {
        // getrandom may deliver fewer bytes than asked. The span is advanced past what arrived
        // until it is full, and an empty span returns at once.
        const ssize_t got = ::getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        out = out.subspan(static_cast<std::size_t>(got));
    }
    return {};
}

}  // namespace platform
