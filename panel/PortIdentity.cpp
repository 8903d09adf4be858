#include "panel/PortIdentity.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "panel/PortList.h"

namespace fs = std::filesystem;

namespace {

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Unix98 pseudo-terminals use majors 136 to 143.
bool pseudo_terminal(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

}  // namespace

LinkStamp link_stamp(const std::string& path) {
    LinkStamp s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return s;
    s.link = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.ctime = st.st_ctim;
    return s;
}

std::string publisher_lock_file(const std::string& link) {
    const fs::path p(link);
    return (p.parent_path() / ("." + p.filename().string() + ".lock")).string();
}

bool stale_terminal_link(const std::string& path) {
    struct stat link {
    }, target{};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    const int lock = ::open(publisher_lock_file(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lock >= 0) {
        // Taken at once: nobody holds it, the panel has gone.
        const bool free = ::flock(lock, LOCK_SH | LOCK_NB) == 0;
        ::close(lock);
        return free;
    }
    if (::stat(path.c_str(), &target) != 0 || !pseudo_terminal(target))
        return false;
    // devpts makes each terminal's node when the terminal is made; the panel links it after
    // (only a hint: the clock behind these times is coarse).
    return before(link.st_ctim, target.st_ctim);
}

PortIdentity port_identity(const std::string& name, const std::string& byid_dir) {
    PortIdentity id;
    id.link = link_stamp(name);
    if (!id.link.link) {
        const std::string stable = stable_port_name(name, byid_dir);
        if (stable != name)
            id.byid = fs::path(stable).filename().string();
    }
    return id;
}

bool same_device_again(const PortIdentity& was, const PortIdentity& now, const std::string& name) {
    if (was.link.link)
        return now.link.link && !(now.link == was.link) && !stale_terminal_link(name);
    if (!was.byid.empty())
        return now.byid == was.byid;
    return true;
}
