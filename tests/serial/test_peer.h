#pragma once
// A plain device on the target end of the wire, for tests of the PC's side:
// it listens at its own rate, keeps what it hears, may echo it back, and
// sends scripted bytes one frame after another.

#include <cstdint>
#include <vector>

#include "sim/event_clock.h"
#include "sim/wire.h"

namespace zorvena::sim {

class TestPeer {
 public:
  struct Heard {
    Instant at;
    std::uint8_t value;
    bool framing_error;
  };

  TestPeer(EventClock& clock, SerialWire& wire, double bps) : clock_(clock), wire_(wire), bps_(bps) {
    wire_.attach(Side::Target, SerialWire::End{[this] { return bps_; },
                                               [this](const FrameArrival& f) { hear(f); }});
  }
  ~TestPeer() { wire_.attach(Side::Target, SerialWire::End{}); }
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  // Sends `byte` as soon as the peer's line is free; `line_error` spoils its stop bit.
  void send(std::uint8_t byte, bool line_error = false) {
    Instant start = line_free_at_ > clock_.now() ? line_free_at_ : clock_.now();
    line_free_at_ = start + bit_time_ns(bps_, 10.0);
    clock_.at(start, [this, byte, line_error] { wire_.send(Side::Target, byte, bps_, line_error); });
  }
  void send(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) send(b);
  }

  void set_echo(bool on) { echo_ = on; }
  const std::vector<Heard>& heard() const { return heard_; }
  std::vector<std::uint8_t> heard_values() const {
    std::vector<std::uint8_t> values;
    for (const Heard& h : heard_) values.push_back(h.value);
    return values;
  }

 private:
  void hear(const FrameArrival& f) {
    heard_.push_back(Heard{clock_.now(), f.value, f.framing_error});
    if (echo_) send(f.value);
  }

  EventClock& clock_;
  SerialWire& wire_;
  double bps_;
  Instant line_free_at_ = 0;
  bool echo_ = false;
  std::vector<Heard> heard_;
};

}  // namespace zorvena::sim
