#pragma once
// Which device a port name stands for, so that a port lost after an unplug is opened again only
// as the same device, never as whatever took its name meanwhile.
//
// A virtual port is a symbolic link to a pseudo-terminal. When the panel's terminal closes
// without taking its link down, the link dangles until an unrelated terminal gets the same
// /dev/pts/N; opening it then would read that terminal's typing as panel commands. The panel
// holds a lock on a file beside its link (.NAME.lock) for as long as its terminal is open, and
// the kernel lets go of it however the panel ends: a link whose lock nobody holds is such a
// leftover. A panel that comes back makes its link anew (a new inode, a new change time).
//
// A by-id name (/dev/serial/by-id/usb-<maker>_<model>_<serial>-if00) names the board by its
// serial number, and udev makes the link anew each time the board is plugged in. A device opened
// by its own name (/dev/ttyACM0) is known by the by-id name that pointed at it: another board
// that gets the same ttyACM number has another by-id name.

#include <string>

#include <sys/types.h>
#include <time.h>

struct LinkStamp {
    bool link = false;  // the name is a symbolic link
    dev_t dev = 0;
    ino_t ino = 0;
    timespec ctime{};  // the link's own change time (lstat)
    bool operator==(const LinkStamp& o) const {
        return link == o.link && dev == o.dev && ino == o.ino && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// The link's own identity; link false when path is no symbolic link.
LinkStamp link_stamp(const std::string& path);

// The lock file a virtual port's publisher holds beside its link.
std::string publisher_lock_file(const std::string& link);

// True for a virtual port's link that its panel left behind: nobody holds its lock file (or,
// for a publisher without one, the link is older than the terminal it points at). Its
// /dev/pts/N may belong to an unrelated terminal by now.
bool stale_terminal_link(const std::string& path);

struct PortIdentity {
    LinkStamp link;
    std::string byid;  // for a device opened by its own name: the by-id link naming it, or ""
};

// What name stands for now. byid_dir: where udev keeps the by-id links.
PortIdentity port_identity(const std::string& name,
                           const std::string& byid_dir = "/dev/serial/by-id");

// Whether the port opened as `was` may be opened again as what its name stands for now:
// a link must have been made anew (and not be a stale terminal link); a device known by a by-id
// name must still carry the same one. A device without a by-id name (a plain serial port, or a
// board without a serial number on a machine without udev) is taken back by its name.
bool same_device_again(const PortIdentity& was, const PortIdentity& now, const std::string& name);
