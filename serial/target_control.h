#pragma once
// The target's power sense, reset and mode lines.

#include <cstdint>

#include "serial/com_port.h"

namespace zorvena {

class TargetControl {
 public:
  virtual ~TargetControl() = default;
  // 0 when the target is powered, 1 when it is not.
  virtual std::uint16_t check_H8_Power() = 0;
  // Restarts the target in boot mode.
  virtual void H8boot_mode() = 0;
  // Restarts the target in normal mode.
  virtual void H8std_mode() = 0;
};

// CTS senses the supply, DTR drives reset, RTS selects the mode at reset release.
class ModemLineControl : public TargetControl {
 public:
  explicit ModemLineControl(ComPort& com) : com_(com) {}
  std::uint16_t check_H8_Power() override;
  void H8boot_mode() override;
  void H8std_mode() override;

 private:
  ComPort& com_;
};

}  // namespace zorvena
