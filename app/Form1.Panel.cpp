// The panel link of the window: port listing and selection, the port's lost and back reports,
// and the receive handler, which hands each notification to the port's panel session.
#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <exception>
#include <thread>

#include "app/Console.h"
#include "app/Form1.h"
#include "app/PanelsPage.h"
#include "panel/PanelLink.h"
#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "ui/StatusText.h"

namespace {
// A board resets when its port opens and the port it left may still be settling; the pause
// between closing one port and opening the next gives both time. It is taken on the window
// thread on purpose: the user just chose a port and nothing else should happen meanwhile.
constexpr auto kReopenPause = std::chrono::milliseconds(1000);
}  // namespace

// ---- port management (window thread) ----

int Form1::selected_port_index() const {
    return comboBox1->currentIndex();
}

void Form1::list_com_ports() {
    std::string refusal;
    ComPortNames = list_port_names(&refusal);
    if (!refusal.empty())
        console::write("Virtual ports ignored: ", refusal);
    const auto& names = *ComPortNames;
    {
        // Emptying and refilling the selector is not a selection change.
        QSignalBlocker quiet(comboBox1);
        comboBox1->clear();
        for (const auto& n : names)
            comboBox1->addItem(QString::fromStdString(port_caption(n)));
        comboBox1->setCurrentIndex(-1);
    }
    if (names.empty())
        return;
    // Selecting the first entry runs the selection handler once, which opens the port.
    comboBox1->setCurrentIndex(0);
}

void Form1::button6_Click() {
    list_com_ports();
}

void Form1::comboBox1_SelectedIndexChanged() {
    SerialPort& port = *panel_port_;
    const std::string left = port.IsOpen() || port.IsLost() ? port.PortName : std::string();
    port.Close();
    textBox4->clear();  // a lost port is no longer waited for
    std::this_thread::sleep_for(kReopenPause);
    const int index = selected_port_index();
    if (index < 0 || !ComPortNames || index >= static_cast<int>(ComPortNames->size()))
        return;
    port.PortName = (*ComPortNames)[static_cast<size_t>(index)];
    console::write("OPENING PORT");
    console::write("Opening port ", port.PortName);
    // A port is never open twice: another panel on the chosen port gives it to the selector.
    if (panelsPage)
        panelsPage->hand_to_selector(port.PortName);
    try {
        port.Open();
        port.DiscardInBuffer();
        port.DiscardOutBuffer();
    } catch (const std::exception& e) {
        port.Close();
        console::write("Serial Port Access denied for first enumerated port");
        console::write(e.what());
        show_message(std::string("Panel port could not be opened: ") + e.what(), kMessageBad);
    }
    if (panelsPage && !left.empty() && left != port.PortName)
        panelsPage->selector_left(left);
}

void Form1::button10_Click() {
    SerialPort& port = *panel_port_;
    // The user wants the port closed: a port lost to an unplug is not reopened after this.
    if (port.IsLost()) {
        port.Close();
        textBox4->clear();
    }
    try {
        port.DiscardInBuffer();
        port.DiscardOutBuffer();
        port.Close();
        const int index = selected_port_index();
        if (index < 0 || !ComPortNames || index >= static_cast<int>(ComPortNames->size()))
            throw SerialError("no port selected");
        port.PortName = (*ComPortNames)[static_cast<size_t>(index)];
    } catch (const std::exception&) {
        console::write("Exception: Tried to close a closed serial port");
    }
    console::write("CLOSING PORT");
}

namespace {

// The port as the selector shows it. Its entry was captioned while the device was there; once
// unplugged, its by-id link is gone and could not be read again.
QString shown_name(const QComboBox* selector, const std::optional<std::vector<std::string>>& names,
                   const std::string& name) {
    if (names)
        for (size_t i = 0; i < names->size(); ++i)
            if ((*names)[i] == name && static_cast<int>(i) < selector->count())
                return selector->itemText(static_cast<int>(i));
    return QString::fromStdString(name);
}
}  // namespace

void Form1::serialPort1_PortLost(const std::string& name, const std::string& reason) {
    console::write("PORT LOST ", name, ": ", reason);
    on_window_thread([this, name, reason] {
        // The user may have released or picked a port since.
        if (!serialPort1 || !serialPort1->IsLost())
            return;
        const QString text = "Panel port lost (" + QString::fromStdString(reason) +
                             "): " + shown_name(comboBox1, ComPortNames, name) + ", waiting for it";
        show_status(textBox4, text.toUtf8().constData(), kMessageBad);
    });
}

void Form1::serialPort1_PortReopened(const std::string& name) {
    console::write("PORT REOPENED ", name);
    on_window_thread([this, name] {
        if (!serialPort1 || !serialPort1->IsOpen())
            return;
        const QString text = "Panel port open again: " + shown_name(comboBox1, ComPortNames, name);
        show_status(textBox4, text.toUtf8().constData(), kMessageGood);
    });
}

// ---- receive handler (receive thread) ----

void Form1::serialPort1_DataReceived() {
    SerialPort& serial = *panel_port_;
    if (!serial.IsOpen())
        return;
    serial.ReadTimeout = panel::protocol::kPortTimeoutMs;
    serial.WriteTimeout = panel::protocol::kPortTimeoutMs;
    panel_->panel_command();
}
