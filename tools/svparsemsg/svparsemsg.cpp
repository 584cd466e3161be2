// svparsemsg.cpp --- GetMSG: one balloon text, looked up by number in a language file, into a 256-byte buffer.
//
// Language files are UTF-8 text, one message a line: the number, '=', and the text up to the end of the line.
// In a text "\n" stands for a line break and "\\" for a backslash. Blank lines and lines starting with '#' are
// comments; a UTF-8 byte order mark at the start is skipped; the first line for a number is the one used.
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>

#include "wizard/message_library.h"

namespace {

// Our language files are a few kilobytes; whatever lies beyond this is not read.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::string Unescaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The line's text when it is message `number`.
bool MatchLine(const std::string& line, int number, std::string* text) {
  std::size_t i = 0;
  long value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i < 9) value = value * 10 + (line[i++] - '0');
  if (i == 0 || i >= line.size() || line[i] != '=' || value != number) return false;
  *text = Unescaped(line.substr(i + 1));
  return true;
}

bool FindMessage(const char* path, int number, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string line;
  std::size_t consumed = 0;
  bool first = true;
  while (consumed < kMaxFileBytes && std::getline(file, line)) {
    consumed += line.size() + 1;
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (MatchLine(line, number, text)) return true;
  }
  return false;
}

// The longest prefix of `text` that fits `capacity` bytes without cutting a UTF-8 sequence in two.
std::size_t FittingLength(const std::string& text, std::size_t capacity) {
  if (text.size() <= capacity) return text.size();
  std::size_t length = capacity;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetMSG(int number, char* buffer, const char* languageFilePath) {
  if (!buffer) return -1;
  buffer[0] = '\0';
  if (!languageFilePath || number < 0) return -1;
  try {
    std::string text;
    if (!FindMessage(languageFilePath, number, &text)) return -1;
    const std::size_t length = FittingLength(text, sm::kMessageBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  } catch (...) {  // nothing may unwind into the caller through a C interface
    buffer[0] = '\0';
    return -1;
  }
}

// The export must keep the type the program calls it through.
[[maybe_unused]] static const sm::GetMsgFunction kTypeCheck = &GetMSG;
