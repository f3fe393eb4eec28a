#include "front/platform.h"

namespace zorvena {

std::unique_ptr<PortBackend> make_port_backend(const std::string& port, Console& con) {
  (void)port;
  (void)con;
  return nullptr;
}

void list_ports() {}

}  // namespace zorvena
