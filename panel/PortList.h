#pragma once
// Which serial ports the machine has: the virtual ports first (symbolic links to
// pseudo-terminals that tools such as the virtual panel publish), then the real devices.

#include <string>
#include <vector>

// The folder where virtual ports are published: $XDG_RUNTIME_DIR/tarnwell/ports, or
// /tmp/tarnwell-<uid>/ports when XDG_RUNTIME_DIR is not set.
std::string virtual_ports_dir();

// Why the virtual ports folder may not be used, "" when it may. Under /tmp (no XDG_RUNTIME_DIR)
// any local user could make /tmp/tarnwell-<uid> first and plant a link that acts as the panel:
// that folder must be a real folder of the user's own with mode 0700, and the ports folder in it
// the user's own and writable by nobody else. XDG_RUNTIME_DIR is the user's own already.
std::string virtual_ports_refusal(const std::string& dir = virtual_ports_dir());

// The same rule for any folder and its parent (dir/..): what is wrong, or "".
std::string private_folder_refusal(const std::string& dir);

// Links in dir whose target exists, as full paths, in name order; a link left by a panel that
// went away, whose terminal another program has taken since, is not listed.
std::vector<std::string> list_virtual_ports(const std::string& dir);

// Real serial devices found under a sysfs tty class folder (normally /sys/class/tty), as /dev
// names in name order. 8250 slots that the kernel registers without hardware are skipped.
std::vector<std::string> list_real_ports(const std::string& sysfs_tty = "/sys/class/tty");

// The stable name of a real device: the link in byid_dir (normally /dev/serial/by-id, where
// udev names USB serial devices after their maker, model and serial number) that points at dev;
// for a board without a serial number, which has no by-id link, the link in bypath_dir (named
// after the USB socket it is plugged into); dev itself when there is neither. A re-plugged board
// may come back as ttyACM1 instead of ttyACM0, but its by-id link stays the same.
std::string stable_port_name(const std::string& dev,
                             const std::string& byid_dir = "/dev/serial/by-id",
                             const std::string& bypath_dir = "/dev/serial/by-path");

// The short name a user knows a port by: the device a by-id or by-path link points at
// ("ttyACM0"), a virtual port's link name, or the device's own name.
std::string short_port_name(const std::string& name);

// What the port selector shows for a port name: for a by-id or by-path link, the short device
// name first (what the user knows the board as) and the link's name after it,
// "ttyACM0 (usb-...-if00)"; any other name as it is.
std::string port_caption(const std::string& name);

// Everything above, virtual ports first, real devices by their stable names. Virtual ports are
// left out while virtual_ports_refusal() refuses the folder; refusal, when given, receives why.
std::vector<std::string> list_port_names(std::string* refusal = nullptr);
