#pragma once
// Decoders of the ASCII hex fields of record lines and of the loader's reply.
// They never print; a bad field gives the routine's fixed error value.

#include <cstdint>

namespace zorvena {

// The value 0 to 15 of one hex digit of either case, or 16.
std::int16_t hex2num(char c);
// The n (1 to 4) digits at str, most significant first, or 0xFFFF.
std::uint16_t hex_num(const char* str, int n);
// The n (up to 8) digits at str, most significant first, or 0xFFFFFFFF.
std::uint32_t mot_num(const char* str, int n);
// Turns the ASCII letters a to z of str into upper case, in place.
void str_upper(char* str);

}  // namespace zorvena
