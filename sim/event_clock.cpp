#include "sim/event_clock.h"

namespace zorvena::sim {

EventClock::EventId EventClock::at(Instant when, std::function<void()> fn) {
  if (when < now_) when = now_;
  EventId id = next_id_++;
  queue_.emplace(Key{when, id}, std::move(fn));
  when_of_.emplace(id, when);
  return id;
}

void EventClock::cancel(EventId id) {
  auto found = when_of_.find(id);
  if (found == when_of_.end()) return;
  queue_.erase(Key{found->second, id});
  when_of_.erase(found);
}

std::optional<Instant> EventClock::next_event() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.begin()->first.when;
}

bool EventClock::run_one_due(Instant deadline) {
  if (queue_.empty() || queue_.begin()->first.when > deadline) return false;
  auto first = queue_.begin();
  Key key = first->first;
  std::function<void()> fn = std::move(first->second);
  queue_.erase(first);
  when_of_.erase(key.id);
  if (key.when > now_) now_ = key.when;
  fn();
  return true;
}

void EventClock::advance_to(Instant deadline) {
  while (run_one_due(deadline)) {
  }
  if (deadline > now_) now_ = deadline;
}

bool EventClock::run_next_or_until(Instant deadline) {
  std::optional<Instant> next = next_event();
  if (!next || *next > deadline) {
    if (deadline > now_) now_ = deadline;
    return false;
  }
  Instant when = *next;
  while (run_one_due(when)) {
  }
  return true;
}

}  // namespace zorvena::sim
