#pragma once
// What --port names: a serial port that the run opens when it first sets it up.

#include <memory>
#include <string>

#include "serial/seams.h"

namespace zorvena {

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Opens the port; false with a short reason when it cannot be opened.
  virtual bool open(std::string& reason) = 0;
  // The port's registers and the clock that goes with it; valid after open().
  virtual RegisterWindow& uart() = 0;
  virtual TimeBase& time() = 0;
  // False for a port without modem-control lines (a pseudo-terminal).
  virtual bool has_modem_lines() { return true; }
  // Called once at the end of the run, after the program's last message.
  virtual void finish() {}
};

}  // namespace zorvena
