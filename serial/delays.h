#pragma once
// Short delays on the interval timer's channel 0, and the tick time-outs.

#include <cstdint>

#include "serial/seams.h"

namespace zorvena {

// Waits ms1 units of more than 1193 timer counts (about 0.5 ms each).
void wait1ms(TimeBase& time, std::uint16_t ms1);
// Waits ms10 units of more than 11932 timer counts (about 5 ms each).
void wait10ms(TimeBase& time, std::uint16_t ms10);

// True once a strict time-out of `length` ticks begun at old_ct has expired.
bool tick_expired_strict(std::uint32_t old_ct, std::uint16_t length, std::uint32_t now_ct);
// True once an inclusive time-out of `length` ticks begun at old_ct has expired.
bool tick_expired_inclusive(std::uint32_t old_ct, std::uint16_t length, std::uint32_t now_ct);

}  // namespace zorvena
