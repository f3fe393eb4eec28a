#pragma once
// The bit-rate escalation table.

#include "protocol/link_settings.h"

namespace zorvena {

// Raises Speed and Brr where the table lists the reported settings.
void get_max_speed(LinkSettings& link);

}  // namespace zorvena
