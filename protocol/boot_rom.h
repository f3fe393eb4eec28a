#pragma once
// The conversation with the chip's on-chip boot ROM.

#include <cstdint>

#include "serial/com_port.h"

namespace zorvena {

// Results of H8_phase1.
enum Phase1Result : std::uint16_t {
  kPhase1Locked = 0,
  kPhase1LineError = 1,
  kPhase1OtherByte = 2,
  kPhase1NoAnswer = 3,
  kPhase1SendFailed = 4,
  kPhase1Esc = 9,
};

// Sends 0x00 bytes until the boot ROM answers 0x00 at the current speed.
std::uint16_t H8_phase1(ComPort& com);
// Sends 0x55 and waits for the erase's 0xAA; 0 on success, 1 on any failure.
std::uint16_t H8_phase2(ComPort& com);
// Sends the image length, high byte first, each echoed; 0 or 1.
std::uint16_t H8_phase3(ComPort& com, std::uint16_t byte_ct);
// Sends one byte and checks its echo; 0 or 1.
std::uint16_t send2H8(ComPort& com, std::uint16_t wd);

}  // namespace zorvena
