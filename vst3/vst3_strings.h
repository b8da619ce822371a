// Text between the suite's UTF-8 strings and the interface's UTF-16 fields
// (String128, the class infos' 64-character names), always 0-terminated and
// never longer than the field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/vst3_interfaces.h"

namespace vst3 {

// Copies UTF-8 `text` into `field` of `capacity` UTF-16 units, cut to fit with
// its 0; malformed bytes become U+FFFD.
void copyUtf16(std::string_view text, char16* field, std::size_t capacity);

template <std::size_t N>
void copyUtf16(std::string_view text, char16 (&field)[N]) {
    copyUtf16(text, field, N);
}

// Copies `text` into a char field of `capacity` bytes, cut to fit with its 0.
void copyAscii(std::string_view text, char* field, std::size_t capacity);

template <std::size_t N>
void copyAscii(std::string_view text, char (&field)[N]) {
    copyAscii(text, field, N);
}

// The UTF-8 text of a 0-terminated UTF-16 string, reading at most
// `capacity` units (a field that lacks its 0 ends there).
std::string toUtf8(const char16* text, std::size_t capacity = 128);

// An ID as hosts print it (moduleinfo.json too): its four 32-bit words as 32
// upper-case hex digits, whichever way the platform stores them.
std::string uidText(const Uid& uid);

}  // namespace vst3
