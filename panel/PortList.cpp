#include "panel/PortList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "panel/PortIdentity.h"

namespace fs = std::filesystem;

namespace {
std::string tmp_fallback_dir() {
    return "/tmp/tarnwell-" + std::to_string(::getuid()) + "/ports";
}
}  // namespace

std::string virtual_ports_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg)
        return std::string(xdg) + "/tarnwell/ports";
    return tmp_fallback_dir();
}

namespace {

// What is wrong with folder for holding one user's ports, or "". mode_0700: exactly that mode,
// else only no write for group and others.
std::string folder_refusal(const std::string& folder, bool mode_0700) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return {};  // missing: whoever makes it makes it right
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != ::getuid())
        return folder + " belongs to another user";
    if (mode_0700 ? (st.st_mode & 07777) != 0700 : (st.st_mode & 022) != 0)
        return folder + " is open to other users (mode " + std::to_string((st.st_mode >> 6) & 7) +
               std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) +
               ", not 700)";
    return {};
}

}  // namespace

std::string private_folder_refusal(const std::string& dir) {
    const std::string parent = fs::path(dir).parent_path().string();
    if (auto why = folder_refusal(parent, true); !why.empty())
        return why;
    return folder_refusal(dir, false);
}

std::string virtual_ports_refusal(const std::string& dir) {
    if (dir != tmp_fallback_dir())
        return {};
    return private_folder_refusal(dir);
}

std::vector<std::string> list_virtual_ports(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_symlink(e2))
            continue;
        if (!fs::exists(it->path(), e2))
            continue;  // the tool that made it has gone
        if (stale_terminal_link(it->path().string()))
            continue;  // left behind; its terminal number now belongs to another program
        names.push_back(it->path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_real_ports(const std::string& sysfs_tty) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(sysfs_tty, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        const fs::path dev = it->path() / "device";
        if (!fs::exists(dev, e2))
            continue;  // consoles, ptys and other virtual ttys
        const std::string name = it->path().filename().string();
        // The 8250 driver registers its slots whether or not a UART sits behind them; such a
        // slot reports port type 0 (unknown).
        std::ifstream type(it->path() / "type");
        int t = -1;
        if (type >> t && t == 0)
            continue;
        names.push_back("/dev/" + name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
// The first link in dir, in name order, that points at target; "" when none does. One device
// can carry several links: taking the first keeps a listing repeatable.
std::string link_to(const fs::path& target, const std::string& dir) {
    std::error_code ec;
    std::vector<std::string> links;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_symlink(e2) && fs::canonical(it->path(), e2) == target && !e2)
            links.push_back(it->path().string());
    }
    return links.empty() ? std::string() : *std::min_element(links.begin(), links.end());
}
}  // namespace

std::string stable_port_name(const std::string& dev, const std::string& byid_dir,
                             const std::string& bypath_dir) {
    std::error_code ec;
    const fs::path target = fs::canonical(dev, ec);
    if (ec)
        return dev;
    for (const std::string* dir : {&byid_dir, &bypath_dir})
        if (std::string link = link_to(target, *dir); !link.empty())
            return link;
    return dev;
}

std::string short_port_name(const std::string& name) {
    const fs::path p(name);
    const std::string folder = p.parent_path().filename().string();
    std::error_code ec;
    if ((folder == "by-id" || folder == "by-path") && fs::is_symlink(p, ec)) {
        const fs::path target = fs::read_symlink(p, ec);
        if (!ec)
            return target.filename().string();
    }
    return p.filename().string();
}

std::string port_caption(const std::string& name) {
    const fs::path p(name);
    std::error_code ec;
    const fs::path folder = p.parent_path().filename();
    if ((folder != "by-id" && folder != "by-path") || !fs::is_symlink(p, ec))
        return name;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec)
        return name;
    return target.filename().string() + " (" + p.filename().string() + ")";
}

std::vector<std::string> list_port_names(std::string* refusal) {
    const std::string dir = virtual_ports_dir();
    const std::string why = virtual_ports_refusal(dir);
    std::vector<std::string> names;
    if (why.empty())
        names = list_virtual_ports(dir);
    if (refusal)
        *refusal = why;
    for (const auto& dev : list_real_ports())
        names.push_back(stable_port_name(dev));
    return names;
}
