#include "shell/LaunchAtLogin.hpp"

namespace LaunchAtLogin {

std::string quoteArgument(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escapeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string entryText(std::string_view executable) {
  const std::string exec = "\"" + quoteArgument(executable) + "\" --hidden";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + std::string(kEntryName) + "\n"
         "Exec=" + escapeValue(exec) + "\n";
}

}  // namespace LaunchAtLogin
