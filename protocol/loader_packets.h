#pragma once
// The packets that set up the link with the running boot program.

#include <cstdint>

#include "protocol/link_settings.h"
#include "serial/com_port.h"

namespace zorvena {

// Sends one byte without awaiting an echo; 1 (reported) when it was not sent.
std::uint16_t send2H8_c(ComPort& com, std::uint8_t c);
// "B" CR.
std::uint16_t send_packet_b(ComPort& com);
// Receives the six bytes of the C reply into RcvBuf.
std::uint16_t rcev_packet_c(ComPort& com, LinkSettings& link);
// Decodes RcvBuf into Smr and Brr.
std::uint16_t chk_packet_c(ComPort& com, LinkSettings& link);
// "D", the clock-select digit, Brr in two hex digits, CR.
std::uint16_t send_packet_d(ComPort& com, const LinkSettings& link);
// The PC's side of the 55/AA confirmation at the current speed.
std::uint16_t conf_55AA(ComPort& com);
// "E" CR, the test command; the results are not looked at.
void send_command_e(ComPort& com);

}  // namespace zorvena
