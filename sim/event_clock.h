#pragma once
// Virtual time for the simulated world: an instant in nanoseconds and a
// queue of timed events. Time moves only when someone advances it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "serial/seams.h"

namespace zorvena::sim {

class EventClock {
 public:
  using EventId = std::uint64_t;

  Instant now() const { return now_; }

  // Schedules fn at `when` (not before now); events at one instant run in the order scheduled.
  EventId at(Instant when, std::function<void()> fn);
  EventId after(Instant delay, std::function<void()> fn) { return at(now_ + delay, std::move(fn)); }
  // Forgets a scheduled event; harmless when it has run already.
  void cancel(EventId id);

  // The instant of the earliest event, if any.
  std::optional<Instant> next_event() const;
  // Runs every event due at or before `deadline`, in order, and ends at `deadline`.
  void advance_to(Instant deadline);
  void advance(Instant delta) { advance_to(now_ + delta); }
  // Runs the events of the earliest instant if it is at or before `deadline`
  // and stops there; otherwise moves to `deadline`. True when events ran.
  bool run_next_or_until(Instant deadline);

 private:
  struct Key {
    Instant when;
    EventId id;
    bool operator<(const Key& o) const { return when != o.when ? when < o.when : id < o.id; }
  };
  bool run_one_due(Instant deadline);

  Instant now_ = 0;
  EventId next_id_ = 1;
  std::map<Key, std::function<void()>> queue_;
  std::map<EventId, Instant> when_of_;
};

}  // namespace zorvena::sim
