#pragma once
// Looks for secret API keys in a file, reading it in slices so that a large
// executable never sits whole in memory. The shapes searched, in order:
//   "sk-or-v1-" then at least 20 letters or digits (OpenRouter);
//   "sk-ant-" then at least 20 letters, digits, "_" or "-" (Anthropic);
//   "sk-proj-" then at least 20 of the same (OpenAI project key);
//   "eyJ", at least 20 URL-safe Base64 characters, ".", at least 20 more
//   (a JSON Web Token).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace KeyScanner {

// The matcher fed slice after slice; a key split across two slices is found.
class Scanner {
 public:
  void feed(std::string_view bytes);
  // Ends the input; true when a key was seen anywhere.
  bool finish();
  bool found() const { return found_; }

 private:
  void scan(bool atEnd);
  std::string pending_;
  bool found_ = false;
};

// True when `bytes` holds a key.
bool contains(std::string_view bytes);

// Whether the regular file at `path` holds a key; nothing when it cannot be
// opened or read (or is not a regular file).
std::optional<bool> fileContainsKey(const std::string& path);

}  // namespace KeyScanner
