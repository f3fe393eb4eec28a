#include "serial/target_control.h"

#include "serial/delays.h"

namespace zorvena {

namespace {

// Reads MCR and writes it back with `bit` set or cleared, the other lines as they were.
void change_mcr_bit(ComPort& com, std::uint8_t bit, bool on) {
  const std::uint16_t mcr = com.ComBaseAdr + kMcr;
  std::uint16_t com_st = com.inp(mcr);
  com.outp(mcr, static_cast<std::uint8_t>(on ? (com_st | bit) : (com_st & ~bit)));
}

// Holds the target in reset, sets the mode line while it is held, then releases it.
void restart(ComPort& com, bool rts) {
  change_mcr_bit(com, kMcrDtr, false);
  wait1ms(com.time(), 2);
  change_mcr_bit(com, kMcrRts, rts);
  wait10ms(com.time(), 10);
  change_mcr_bit(com, kMcrDtr, true);
}

}  // namespace

std::uint16_t ModemLineControl::check_H8_Power() {
  std::uint16_t com_st = com_.inp(com_.ComBaseAdr + kMsr);
  return (com_st & kMsrCts) ? 0 : 1;
}

// RTS off at reset release starts the on-chip boot ROM.
void ModemLineControl::H8boot_mode() { restart(com_, false); }

// RTS on at reset release runs the program in flash.
void ModemLineControl::H8std_mode() { restart(com_, true); }

}  // namespace zorvena
