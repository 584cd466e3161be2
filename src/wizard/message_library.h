// message_library.h --- the interface of SVParseMsgA.dll, the outside library that reads balloon texts.
//
// GetMSG(number, buffer, languageFilePath) writes the zero-terminated text of message `number` from the language
// file into `buffer`, which holds kMessageBufferSize bytes; it never writes more, and a text too long for it is cut
// at a character boundary. It returns the length written (without the terminator), or -1 with an empty text when
// the file cannot be read or has no message of that number. It is called through a C interface.
#pragma once

#include <cstddef>

namespace sm {

inline constexpr const char* kMessageLibraryName = "SVParseMsgA.dll";
inline constexpr const char* kGetMessageExport = "GetMSG";
inline constexpr std::size_t kMessageBufferSize = 256;

using GetMsgFunction = int (*)(int number, char* buffer, const char* languageFilePath);

}  // namespace sm
