#include "serial/com_port.h"

namespace zorvena {

// UART divisors of the 115200 bps base rate (1.8432 MHz / 16).
const std::uint16_t ComSpeed[6] = {96, 48, 24, 12, 6, 3};
// Five columns each, so a label overwrites the one before it in place.
const char SpeedStr[6][7] = {" 1200", " 2400", " 4800", " 9600", "19200", "38400"};

}  // namespace zorvena
