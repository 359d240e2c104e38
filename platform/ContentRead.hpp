#pragma once
// Opening files to read their contents without touching their access time.
// The access time of an application's main executable tells when it was
// last opened, so every reader of file contents in the program (signature
// checks, hashing) opens with O_NOATIME where the kernel allows it (the
// caller owns the file, or is privileged), and silently without it
// otherwise.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// open(2) with O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOATIME | extraFlags,
// retried without O_NOATIME when the kernel refuses it (EPERM). -1 with
// errno on failure.
int openContents(const char* path, int extraFlags = 0);
int openContentsAt(int dirFd, const char* name, int extraFlags = 0);

// The whole content of a regular file of at most `cap` bytes, opened
// non-blocking (a FIFO or device reads as missing) with openContents.
std::optional<std::string> readRegularFile(const std::string& path, std::int64_t cap);

// The SHA-256 of a file's content as 64 lower-case hex digits, read through
// openContents in chunks of kDigestChunk bytes. With `limit`, reading stops
// after the first chunk that reaches it. Every byte read is added to
// `counter` when one is given. Nothing when the file cannot be opened or read.
inline constexpr std::int64_t kDigestChunk = 1'048'576;
std::optional<std::string> sha256OfFile(const std::string& path, std::optional<std::int64_t> limit = {},
                                        std::atomic<std::int64_t>* counter = nullptr);
// The same from an open descriptor, read from its current offset; the
// caller keeps and closes the descriptor.
std::optional<std::string> sha256OfDescriptor(int fd, std::optional<std::int64_t> limit = {},
                                              std::atomic<std::int64_t>* counter = nullptr);

// Lower-case hex text of a digest.
std::string hexDigest(const unsigned char* digest, unsigned length);

}  // namespace platform
