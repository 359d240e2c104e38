#pragma once
// Random (version 4) identifiers of records shown in lists.
#include <array>
#include <cstdint>
#include <string>

namespace platform {

using UuidBytes = std::array<std::uint8_t, 16>;

// 16 random bytes with the version 4 and RFC 4122 variant bits set.
UuidBytes randomUuid();

// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX", upper case as the design writes it.
std::string uuidString(const UuidBytes& bytes);

inline std::string newUuidString() { return uuidString(randomUuid()); }

}  // namespace platform
