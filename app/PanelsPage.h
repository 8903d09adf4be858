#pragma once
// The Panels page: one row per serial port present (virtual ports included) with its short and
// stable names, a Use tick, its state and the live figures of its panel. Ticked ports are panels:
// the selector's port is one of them (serialPort1 and its session); every other ticked port is
// opened in a PanelGroup over the window's one PanelWiring. The chosen ports are remembered in
// the simulator settings file ("panels = NAME, NAME"), opened at start when present, and opened
// when plugged in later: the device folders are watched (inotify), nothing is polled.

#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "panel/PanelServices.h"
#include "panel/SerialPort.h"

class Form1;
class QFileSystemWatcher;
class QTableWidget;
class QTimer;
namespace panel {
class PanelGroup;
class PanelSession;
}  // namespace panel

class PanelsPage : public QWidget {
public:
    enum Column {
        kPortColumn,
        kStableColumn,
        kUseColumn,
        kStateColumn,
        kRateColumn,
        kLastColumn,
        kMissedColumn,
        kDroppedColumn,
        kColumnCount
    };
    // How long the folders settle after a change before the ports are listed again: udev makes
    // a board's by-id link a moment after its device.
    static constexpr int kSettleMs = 150;
    static constexpr int kFiguresMs = 1000;

    PanelsPage(Form1& form, panel::PanelServices services);
    ~PanelsPage() override;

    // Reads the chosen panels from settings_path, opens those present and starts watching for
    // ports that come and go.
    void start();
    // Lists the ports present now: remembered ones that appeared since the last listing open,
    // and the rows follow.
    void rescan();
    // The Use tick: opens or closes name as a panel and rewrites the settings file.
    void set_used(const std::string& name, bool on);
    // Shows each row's state and figures as they are now.
    void update_rows();
    // Closes every panel but the selector's; the window's disposal calls it before the lists go.
    void close_all();

    // The selector is about to open name: a panel the group holds there lets go of it first (a
    // port is never open twice).
    void hand_to_selector(const std::string& name);
    // The selector moved off name: a chosen port it leaves becomes one of the group's panels.
    void selector_left(const std::string& name);

    const std::vector<std::string>& chosen() const { return chosen_; }
    panel::PanelGroup& group() { return *group_; }
    // The row of name, -1 when none.
    int row_of(const std::string& name) const;

    std::string settings_path;
    QTableWidget* table;

private:
    struct Shown {
        PortState state = PortState::Closed;
        std::string reason;
        panel::PanelSession* session = nullptr;
    };
    Shown shown(const std::string& name);
    bool selector_holds(const std::string& name) const;
    void open_panel(const std::string& name);
    void watch_folders();
    void remember();

    Form1& form_;
    std::unique_ptr<panel::PanelGroup> group_;
    std::vector<std::string> chosen_;
    std::set<std::string> present_;
    std::vector<std::string> rows_;
    // The command count and time at the last figures, per port, for commands per second.
    std::map<std::string, std::pair<uint64_t, std::chrono::steady_clock::time_point>> counted_;
    QFileSystemWatcher* watcher_;
    QTimer* settle_;
    QTimer* figures_;
    bool filling_ = false;
};
