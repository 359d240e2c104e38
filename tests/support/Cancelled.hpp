#pragma once
// A cancellation token already cancelled, for the walks that must stop at once.
#include "platform/Cancel.hpp"

namespace testsupport {

inline platform::Cancel cancelled() {
  platform::Cancel token = platform::Cancel::make();
  token.cancel();
  return token;
}

}  // namespace testsupport
