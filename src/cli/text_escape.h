// text_escape.h --- names from a disk, made safe to print: no control character reaches the terminal or a TSV row.
#pragma once

#include <string>
#include <string_view>

namespace sm::cli {

// Tab, newline and carriage return as \t, \n, \r; every other byte below 0x20, DEL, and the C1 controls of UTF-8
// (U+0080 to U+009F, which terminals act on) as \xNN. Everything else as it is: the backslash too, which the
// directory list prints between folder names.
std::string EscapeForOutput(std::string_view text);

// The same, appended to `out` (no new string per name when listing many).
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace sm::cli
