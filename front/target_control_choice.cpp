#include "front/port_setup.h"

namespace zorvena {

std::unique_ptr<TargetControl> make_target_control(ComPort& com, bool manual_reset) {
  (void)manual_reset;
  return std::make_unique<ModemLineControl>(com);
}

}  // namespace zorvena
