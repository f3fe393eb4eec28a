#include "image/hex_decode.h"

#include <cstring>

namespace zorvena {

std::int16_t hex2num(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 0x20);
  if (u >= '0' && u <= '9') return static_cast<std::int16_t>(u - 0x30);
  if (u >= 'A' && u <= 'F') return static_cast<std::int16_t>(u - 0x37);
  return 16;
}

std::uint16_t hex_num(const char* str, int n) {
  std::uint16_t sum = 0;
  for (int i = 0; i < n; ++i) {
    std::int16_t digit = hex2num(str[n - 1 - i]);
    if (digit >= 16) return 0xFFFF;
    sum = static_cast<std::uint16_t>(sum + (digit << (4 * i)));
  }
  return sum;
}

std::uint32_t mot_num(const char* str, int n) {
  std::uint32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    std::int16_t digit = hex2num(str[n - 1 - i]);
    if (digit >= 16) return 0xFFFFFFFF;
    sum += static_cast<std::uint32_t>(digit) << (4 * i);
  }
  return sum;
}

void str_upper(char* str) {
  for (size_t i = 0; i < std::strlen(str); ++i) {
    if (str[i] >= 'a' && str[i] <= 'z') str[i] = static_cast<char>(str[i] - 0x20);
  }
}

}  // namespace zorvena
