/*
 * Makes version 4 UUIDs from the kernel's random bytes, or from a seeded generator when those
 * fail, and writes them as text.
 */
#include "platform/Uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace platform {

UuidBytes randomUuid() {
  UuidBytes u{};
  std::size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what it has.
  while (got < u.size()) {
    const ssize_t n = ::getrandom(u.data() + got, u.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got < u.size()) {
    // No kernel randomness: identifiers only need to be distinct.
    thread_local std::mt19937_64 gen{std::random_device{}()};
    for (auto& b : u) b = static_cast<std::uint8_t>(gen());
  }
  // A byte 0xB7 becomes 0x47 here; below, 0xFF becomes 0xBF, so that group starts with 8, 9, A or
  // B.
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | 0x40);  // version 4
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

std::string uuidString(const UuidBytes& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace platform
