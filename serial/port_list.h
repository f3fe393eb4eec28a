#pragma once
// --list-ports: the serial ports of this machine and what the system knows of each.

#include <cstdio>
#include <string>
#include <vector>

namespace zorvena {

struct PortInfo {
  std::string path;          // /dev/ttyUSB0
  std::string driver;        // ftdi_sio, serial8250, cdc_acm; empty when unknown
  std::string usb_id;        // "0403:6001"; empty for a port not on USB
  std::string manufacturer;  // as the USB device names itself
  std::string product;
  std::string serial;
  std::vector<std::string> links;  // /dev/serial/by-id names that lead to it
};

// The ports found under a sysfs tree and a /dev (Linux), or the /dev/cu.* devices (macOS).
std::vector<PortInfo> find_ports(const std::string& sys_root = "/sys", const std::string& dev_root = "/dev");
// Prints the ports one a line with their details, or a line saying there are none.
void print_ports(std::FILE* out, const std::vector<PortInfo>& ports);

}  // namespace zorvena
