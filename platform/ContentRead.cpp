/*
 * Reads file contents while leaving access times alone where the kernel permits it. Both functions
 * that read from a path open it through openContents, which forwards to openContentsAt with the
 * working directory as base. Hashing runs from sha256OfFile to sha256OfDescriptor, which pulls
 * chunks through readChunk, feeds them to OpenSSL and formats the result with hexDigest. On
 * failure these readers return an empty optional, not a partial result.
 */
#include "platform/ContentRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>

namespace platform {

namespace {
constexpr int kBase = O_RDONLY | O_CLOEXEC | O_NOCTTY;
}

int openContents(const char* path, int extraFlags) {
  return openContentsAt(AT_FDCWD, path, extraFlags);
}

int openContentsAt(int dirFd, const char* name, int extraFlags) {
  int fd = ::openat(dirFd, name, kBase | O_NOATIME | extraFlags);
  if (fd < 0 && errno == EPERM) fd = ::openat(dirFd, name, kBase | extraFlags);
  return fd;
}

std::optional<std::string> readRegularFile(const std::string& path, std::int64_t cap) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before fstat could
  // reject it.
  const int fd = openContents(path.c_str(), O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (true) {
    // A full buffer must grow before the next read, because a zero-length read returns 0 and would
    // pass for the end of the file. A 10-byte file fills 10 bytes, grows to 4106, reads 0 and is
    // trimmed back to 10.
    if (got == out.size()) out.resize(out.size() + 4096);
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // The file may have grown since fstat, so the cap is checked again on the bytes really read.
    if (static_cast<std::int64_t>(got) > cap) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  out.resize(got);
  return out;
}

namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);  // a failing close changes nothing already read
  }
};

// Fills `buf` with up to `want` bytes; -1 when a read fails.
long readChunk(int fd, unsigned char* buf, std::size_t want) {
  std::size_t got = 0;
  // Loops over short reads, so a count below `want` means the end of the file was reached.
  while (got < want) {
    const ssize_t n = ::read(fd, buf + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

}  // namespace

std::string hexDigest(const unsigned char* digest, unsigned length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

std::optional<std::string> sha256OfFile(const std::string& path, std::optional<std::int64_t> limit,
                                        std::atomic<std::int64_t>* counter) {
  FdCloser file{openContents(path.c_str())};
  if (file.fd < 0) return std::nullopt;
  return sha256OfDescriptor(file.fd, limit, counter);
}

std::optional<std::string> sha256OfDescriptor(int fd, std::optional<std::int64_t> limit,
                                              std::atomic<std::int64_t>* counter) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // One chunk per thread, reused by every digest that thread makes.
  thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kDigestChunk]);
  std::int64_t count = 0;
  while (true) {
    const long n = readChunk(fd, buffer.get(), static_cast<std::size_t>(kDigestChunk));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (counter) counter->fetch_add(n, std::memory_order_relaxed);
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
    count += n;
    // Tested only between chunks: with a limit of 1500000, a 3 MiB file is hashed up to byte
    // 2097152, and the digest covers that prefix alone.
    if (limit && count >= *limit) break;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return std::nullopt;
  return hexDigest(digest, len);
}

}  // namespace platform
