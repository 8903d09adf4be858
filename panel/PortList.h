#pragma once
// Which serial ports the machine has: the virtual ports first (symbolic links to
// pseudo-terminals that tools such as the virtual panel publish), then the real devices.

#include <string>
#include <vector>

// The folder where virtual ports are published: $XDG_RUNTIME_DIR/tarnwell/ports, or
// /tmp/tarnwell-<uid>/ports when XDG_RUNTIME_DIR is not set.
std::string virtual_ports_dir();

// Links in dir whose target exists, as full paths, in name order.
std::vector<std::string> list_virtual_ports(const std::string& dir);

// Real serial devices found under a sysfs tty class folder (normally /sys/class/tty), as /dev
// names in name order. 8250 slots that the kernel registers without hardware are skipped.
std::vector<std::string> list_real_ports(const std::string& sysfs_tty = "/sys/class/tty");

// The stable name of a real device: the link in byid_dir (normally /dev/serial/by-id, where
// udev names USB serial devices after their maker, model and serial number) that points at dev,
// or dev itself when there is none. A re-plugged board may come back as ttyACM1 instead of
// ttyACM0, but its by-id link stays the same.
std::string stable_port_name(const std::string& dev,
                             const std::string& byid_dir = "/dev/serial/by-id");

// What the port selector shows for a port name: for a by-id link, the short device name first
// (what the user knows the board as) and the link's name after it, "ttyACM0 (usb-...-if00)";
// any other name as it is.
std::string port_caption(const std::string& name);

// Everything above, virtual ports first, real devices by their stable names.
std::vector<std::string> list_port_names();
