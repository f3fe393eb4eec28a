#pragma once
// A scripted stand-in for the far end of the line: it hears each frame at its
// own rate, may react to it, and sends bytes now or at set instants.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/event_clock.h"
#include "sim/wire.h"

namespace zorvena::protocol_test {

using sim::EventClock;
using sim::FrameArrival;
using sim::SerialWire;
using sim::Side;

class ScriptPeer {
 public:
  // Called for every frame heard, with its value and how many have been heard so far.
  using Reaction = std::function<void(std::uint8_t value, std::size_t count)>;

  ScriptPeer(EventClock& clock, SerialWire& wire, double bps) : clock_(clock), wire_(wire), bps_(bps) {
    wire_.attach(Side::Target, SerialWire::End{[this] { return bps_; },
                                               [this](const FrameArrival& f) { hear(f); }});
  }
  ~ScriptPeer() { wire_.attach(Side::Target, SerialWire::End{}); }
  ScriptPeer(const ScriptPeer&) = delete;
  ScriptPeer& operator=(const ScriptPeer&) = delete;

  // Sends `byte` once the peer's own line is free; `line_error` spoils its stop bit.
  void send(std::uint8_t byte, bool line_error = false) { send_at(clock_.now(), byte, line_error); }
  void send(const std::string& bytes) {
    for (unsigned char b : bytes) send(b);
  }
  // Sends `byte` at `when`, or later if the peer is still sending then.
  void send_at(Instant when, std::uint8_t byte, bool line_error = false) {
    Instant start = when > line_free_at_ ? when : line_free_at_;
    line_free_at_ = start + sim::bit_time_ns(bps_, 10.0);
    clock_.at(start, [this, byte, line_error] { wire_.send(Side::Target, byte, bps_, line_error); });
  }
  void on_heard(Reaction reaction) { reaction_ = std::move(reaction); }

  const std::vector<std::uint8_t>& heard() const { return heard_; }
  double bps() const { return bps_; }

 private:
  void hear(const FrameArrival& f) {
    heard_.push_back(f.value);
    if (reaction_) reaction_(f.value, heard_.size());
  }

  EventClock& clock_;
  SerialWire& wire_;
  double bps_;
  Instant line_free_at_ = 0;
  Reaction reaction_;
  std::vector<std::uint8_t> heard_;
};

}  // namespace zorvena::protocol_test
