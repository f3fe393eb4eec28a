#include "sim/pc_timer.h"

namespace zorvena::sim {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// In mode 3 the count falls by 2 per clock, so it runs through its range twice a period.
constexpr std::int64_t kCountsPerClock = 2;
constexpr std::int64_t kClocksPerHalfPeriod = kPitClocksPerTick / 2;
// Bits 7-6 select the channel, bits 5-4 zero make it a counter-latch command.
constexpr std::uint8_t kLatchCommandMask = 0xF0;

}  // namespace

PcTimer::PcTimer(EventClock& clock, std::uint32_t start_tick)
    : clock_(clock), origin_(clock.now()), start_tick_(start_tick % kTicksPerDay) {}

std::int64_t PcTimer::clocks_now() const {
  std::int64_t elapsed = clock_.now() - origin_;
  // Split so that days of virtual nanoseconds times the clock rate stay in range.
  return (elapsed / kNsPerSecond) * kPitHz + (elapsed % kNsPerSecond) * kPitHz / kNsPerSecond;
}

Instant PcTimer::instant_of(std::int64_t clocks) const {
  std::int64_t seconds = clocks / kPitHz;
  std::int64_t rest = clocks % kPitHz;
  return origin_ + seconds * kNsPerSecond + (rest * kNsPerSecond + kPitHz - 1) / kPitHz;
}

std::uint16_t PcTimer::count_now() const {
  std::int64_t into_half = clocks_now() % kClocksPerHalfPeriod;
  // Reloaded with 65536, which the 16-bit register holds as 0.
  return static_cast<std::uint16_t>(65536 - kCountsPerClock * into_half);
}

void PcTimer::write_command(std::uint8_t value) {
  // A latch holds the count until it is read; a second latch before that is ignored.
  if ((value & kLatchCommandMask) != 0 || latch_held_) return;
  latched_ = count_now();
  latch_held_ = true;
}

std::uint8_t PcTimer::read_channel0() {
  std::uint16_t count = latch_held_ ? latched_ : count_now();
  if (!high_byte_next_) {
    high_byte_next_ = true;
    return static_cast<std::uint8_t>(count & 0xFF);
  }
  high_byte_next_ = false;
  latch_held_ = false;
  return static_cast<std::uint8_t>(count >> 8);
}

std::uint32_t PcTimer::tick_count() const {
  // The timer interrupt adds one per period; the BIOS sets it back to 0 at midnight.
  std::int64_t ticks = start_tick_ + clocks_now() / kPitClocksPerTick;
  return static_cast<std::uint32_t>(ticks % kTicksPerDay);
}

Instant PcTimer::next_tick_at() const {
  std::int64_t periods = clocks_now() / kPitClocksPerTick;
  return instant_of((periods + 1) * kPitClocksPerTick);
}

}  // namespace zorvena::sim
