#pragma once
// The serial settings that the PC and the boot program agree on.

#include <cstdint>

namespace zorvena {

struct LinkSettings {
  std::uint16_t Speed = 0;  // the PC's speed index
  std::uint16_t Smr = 0;    // the target's clock-select value, 0 to 3
  std::uint16_t Brr = 0;    // the target's bit-rate register value
  std::uint16_t Speed_b = 0;
  std::uint16_t Smr_b = 0;
  std::uint16_t Brr_b = 0;
  char RcvBuf[10] = {};  // the C reply and its terminating NUL
};

}  // namespace zorvena
