#pragma once
// Helpers of the image tests: record lines with correct checksums, and text in a temporary file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/text_line.h"

namespace zorvena::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::string hex2(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(v >> 4) & 0xF], kDigits[v & 0xF]};
}

// An S record of type 1, 2 or 3 (or any other, with 2 address bytes) ending in LF.
inline std::string srec(int type, std::uint32_t adr, const Bytes& data) {
  const int adr_byts = (type >= 1 && type <= 3) ? type + 1 : 2;
  unsigned sum = static_cast<unsigned>(adr_byts + data.size() + 1);
  std::string line = "S" + std::to_string(type) + hex2(sum);
  for (int k = adr_byts - 1; k >= 0; --k) {
    const unsigned b = (adr >> (8 * k)) & 0xFF;
    line += hex2(b);
    sum += b;
  }
  for (std::uint8_t b : data) {
    line += hex2(b);
    sum += b;
  }
  return line + hex2(~sum & 0xFF) + "\n";
}

// An Intel HEX record ending in LF.
inline std::string ihex(unsigned type, std::uint16_t adr, const Bytes& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (adr >> 8) + (adr & 0xFF) + type;
  std::string line = ":" + hex2(static_cast<unsigned>(data.size())) + hex2(adr >> 8) + hex2(adr) + hex2(type);
  for (std::uint8_t b : data) {
    line += hex2(b);
    sum += b;
  }
  return line + hex2(-sum & 0xFF) + "\n";
}

// n bytes counting up from first.
inline Bytes run_of(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

using File = TextFile;

// An unnamed temporary file holding text, positioned at its start.
inline File text_file(const std::string& text) {
  File f(std::tmpfile());
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f.get());
    std::rewind(f.get());
  }
  return f;
}

// The yellow error line of the readers.
inline std::string error_line(const std::string& text) {
  return "\x1b[0;40;33;1m\n ZORVEN> " + text + "\x1b[0;40;37m";
}

}  // namespace zorvena::testing
