#include "panel/PanelGroup.h"

#include "panel/PanelSession.h"
#include "panel/Protocol.h"

namespace panel {

struct PanelGroup::Panel {
    std::unique_ptr<SerialPort> port = std::make_unique<SerialPort>();
    std::unique_ptr<SerialBytePort> bytes = std::make_unique<SerialBytePort>(*port);
    std::unique_ptr<PanelSession> session;

    Panel(PanelGroup& group, const std::string& name) {
        session = std::make_unique<PanelSession>(*bytes, group.clock_, group.services_);
        session->set_console_name(name);
        port->PortName = name;
        port->ReadTimeout = protocol::kPortTimeoutMs;
        port->WriteTimeout = protocol::kPortTimeoutMs;
        port->DataReceived = [this] { session->panel_command(); };
        port->PortLost = [&group](const std::string& n, const std::string& why) {
            if (group.on_lost)
                group.on_lost(n, why);
        };
        port->PortReopened = [&group](const std::string& n) {
            if (group.on_reopened)
                group.on_reopened(n);
        };
    }
    ~Panel() {
        // The receive thread uses the session: the port (and its thread) ends first; the
        // session's workers end with the session.
        port.reset();
        session.reset();
    }
};

PanelGroup::PanelGroup(PanelServices services, Clock& clock) : services_(services), clock_(clock) {}

PanelGroup::~PanelGroup() {
    close_all();
}

void PanelGroup::open(const std::string& name) {
    auto& slot = panels_[name];
    if (!slot)
        slot = std::make_unique<Panel>(*this, name);
    if (slot->port->IsOpen() || slot->port->IsLost())
        return;
    slot->port->Open();
    slot->port->DiscardInBuffer();
    slot->port->DiscardOutBuffer();
}

void PanelGroup::close(const std::string& name) {
    panels_.erase(name);
}

void PanelGroup::close_all() {
    panels_.clear();
}

std::vector<std::string> PanelGroup::names() const {
    std::vector<std::string> names;
    for (const auto& [name, p] : panels_)
        names.push_back(name);
    return names;
}

bool PanelGroup::holds(const std::string& name) const {
    return panels_.count(name) != 0;
}

const SerialPort* PanelGroup::port(const std::string& name) const {
    auto it = panels_.find(name);
    return it == panels_.end() ? nullptr : it->second->port.get();
}

PanelSession* PanelGroup::session(const std::string& name) {
    auto it = panels_.find(name);
    return it == panels_.end() ? nullptr : it->second->session.get();
}

}  // namespace panel
