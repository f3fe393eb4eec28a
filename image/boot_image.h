#pragma once
// The boot program file read into the linear image that the boot ROM loads.

#include <cstdint>
#include <string>

#include "front/console/console.h"

namespace zorvena {

constexpr std::uint16_t kBootBinSize = 1906;

struct BootImage {
  std::uint8_t BootBin[kBootBinSize] = {};
};

// Reads the file at `path` (shown as `filename`) into img.BootBin; the number
// of bytes gathered, or 0 when the file is missing, broken or holds no data.
std::uint16_t read_boot_code(BootImage& img, Console& con, const std::string& path,
                             const std::string& filename);
// One line beginning with ":" or "S": the new running count, or 0 after a reported error.
std::uint16_t read_boot_hex(BootImage& img, Console& con, const char* hexbuf, std::uint16_t rec_byts);
std::uint16_t read_boot_mot(BootImage& img, Console& con, const char* hexbuf, std::uint16_t rec_byts);

}  // namespace zorvena
