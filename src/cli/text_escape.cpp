// text_escape.cpp --- escaping control characters in printed names.
#include "cli/text_escape.h"

#include <cstdio>

namespace sm::cli {

namespace {

// True for the bytes that may begin something to escape: C0 controls, DEL and the lead byte of U+0080..U+009F.
bool MayNeedEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == 0xC2; }

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  size_t plain = 0;
  while (plain < text.size() && !MayNeedEscape(static_cast<unsigned char>(text[plain]))) ++plain;
  out.append(text.data(), plain);
  for (size_t i = plain; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F || c1) {
      const int count = c1 ? 2 : 1;
      for (int k = 0; k < count; ++k) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i + k]));
        out += hex;
      }
      i += count - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string EscapeForOutput(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

}  // namespace sm::cli
