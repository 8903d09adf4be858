#include "app/PanelsPage.h"

#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "app/Console.h"
#include "app/Form1.h"
#include "config/PanelsSetting.h"
#include "panel/PanelGroup.h"
#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "simlink/SimulatorChoice.h"

namespace fs = std::filesystem;

namespace {

QTableWidgetItem* text_item(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void set_text(QTableWidget* table, int row, int column, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (table->item(row, column)->text() != t)
        table->item(row, column)->setText(t);
}

}  // namespace

PanelsPage::PanelsPage(Form1& form, panel::PanelServices services)
    : settings_path(simlink::kSimulatorSettingsFile),
      table(new QTableWidget(0, kColumnCount, this)),
      form_(form),
      group_(std::make_unique<panel::PanelGroup>(services)),
      watcher_(new QFileSystemWatcher(this)),
      settle_(new QTimer(this)),
      figures_(new QTimer(this)) {
    setObjectName("tabPagePanels");
    table->setObjectName("dataGridViewPanels");
    table->setHorizontalHeaderLabels({"Port", "Stable name", "Use", "State", "Commands/s",
                                      "Last command", "Replies missed", "Bytes dropped"});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(table);

    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() != kUseColumn || item->row() >= int(rows_.size()))
            return;
        set_used(rows_[static_cast<size_t>(item->row())], item->checkState() == Qt::Checked);
    });
    // The reports come on a port's receive thread, which only writes them on the console: the
    // rows read each port's state on the window thread at their next refresh.
    group_->on_lost = [](const std::string& name, const std::string& why) {
        console::write("PORT LOST ", name, ": ", why);
    };
    group_->on_reopened = [](const std::string& name) { console::write("PORT REOPENED ", name); };
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] { rescan(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    // The figures move only while somebody looks at them.
    figures_->setInterval(kFiguresMs);
    connect(figures_, &QTimer::timeout, this, [this] {
        if (isVisible())
            update_rows();
    });
}

PanelsPage::~PanelsPage() {
    close_all();
}

void PanelsPage::start() {
    chosen_ = read_panels_setting(settings_path);
    watch_folders();
    rescan();
    figures_->start();
}

// The folders where ports appear: the device folder, udev's stable-name folders (which exist
// only once a first USB serial device was seen), and the virtual ports folder with the folder
// above it (the virtual ports folder is made by the first tool that publishes a port).
void PanelsPage::watch_folders() {
    const std::string vdir = virtual_ports_dir();
    QStringList wanted;
    for (const std::string& dir :
         {std::string("/dev"), std::string("/dev/serial"), std::string("/dev/serial/by-id"),
          std::string("/dev/serial/by-path"), fs::path(vdir).parent_path().string(), vdir}) {
        std::error_code ec;
        const QString d = QString::fromStdString(dir);
        if (fs::is_directory(dir, ec) && !watcher_->directories().contains(d))
            wanted << d;
    }
    if (!wanted.isEmpty())
        (void)watcher_->addPaths(wanted);
}

void PanelsPage::rescan() {
    watch_folders();  // a folder made since is watched from now on
    std::string refusal;
    const std::vector<std::string> now = list_port_names(&refusal);
    const std::set<std::string> present(now.begin(), now.end());
    for (const std::string& name : chosen_)
        if (present.count(name) && !present_.count(name))
            open_panel(name);
    present_ = present;

    std::vector<std::string> rows = now;
    auto add = [&rows](const std::string& name) {
        if (std::find(rows.begin(), rows.end(), name) == rows.end())
            rows.push_back(name);
    };
    for (const std::string& name : group_->names())
        add(name);
    if (form_.serialPort1 && form_.serialPort1->State() != PortState::Closed)
        add(form_.serialPort1->PortName);
    if (rows != rows_) {
        rows_ = rows;
        filling_ = true;
        table->setRowCount(static_cast<int>(rows_.size()));
        for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
            const std::string& name = rows_[static_cast<size_t>(r)];
            table->setItem(r, kPortColumn, text_item(short_port_name(name)));
            table->setItem(r, kStableColumn, text_item(name));
            auto* use = new QTableWidgetItem;
            use->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            table->setItem(r, kUseColumn, use);
            for (int c = kStateColumn; c < kColumnCount; ++c)
                table->setItem(r, c, text_item(""));
        }
        filling_ = false;
    }
    update_rows();
}

int PanelsPage::row_of(const std::string& name) const {
    auto it = std::find(rows_.begin(), rows_.end(), name);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

bool PanelsPage::selector_holds(const std::string& name) const {
    const SerialPort* port = form_.serialPort1.get();
    return port && port->PortName == name && (port->IsOpen() || port->IsLost());
}

PanelsPage::Shown PanelsPage::shown(const std::string& name) {
    const SerialPort* selector = form_.serialPort1.get();
    if (selector && selector->PortName == name && selector->State() != PortState::Closed)
        return {selector->State(), selector->StateReason(), &form_.panel()};
    if (const SerialPort* port = group_->port(name))
        return {port->State(), port->StateReason(), group_->session(name)};
    return {};
}

void PanelsPage::update_rows() {
    const auto now = std::chrono::steady_clock::now();
    filling_ = true;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const std::string& name = rows_[static_cast<size_t>(r)];
        const bool used = std::find(chosen_.begin(), chosen_.end(), name) != chosen_.end();
        const Qt::CheckState tick = used ? Qt::Checked : Qt::Unchecked;
        if (table->item(r, kUseColumn)->checkState() != tick)
            table->item(r, kUseColumn)->setCheckState(tick);
        const Shown s = shown(name);
        set_text(table, r, kStateColumn, port_state_text(s.state));
        table->item(r, kStateColumn)->setToolTip(QString::fromStdString(s.reason));
        if (!s.session || s.state == PortState::InUse || s.state == PortState::Refused) {
            for (int c = kRateColumn; c < kColumnCount; ++c)
                set_text(table, r, c, "");
            counted_.erase(name);
            continue;
        }
        const auto& f = s.session->figures;
        const uint64_t commands = f.commands.load(std::memory_order_relaxed);
        auto [it, fresh] = counted_.try_emplace(name, commands, now);
        const double seconds = std::chrono::duration<double>(now - it->second.second).count();
        if (!fresh && seconds > 0.2) {
            set_text(table, r, kRateColumn,
                     std::to_string(static_cast<long long>(
                         static_cast<double>(commands - it->second.first) / seconds + 0.5)));
            it->second = {commands, now};
        } else if (fresh) {
            set_text(table, r, kRateColumn, "0");
        }
        const int last = f.last_command.load(std::memory_order_relaxed);
        set_text(table, r, kLastColumn, last < 0 ? std::string() : std::to_string(last));
        set_text(table, r, kMissedColumn, std::to_string(f.replies_missed.load()));
        set_text(table, r, kDroppedColumn, std::to_string(f.bytes_dropped.load()));
    }
    filling_ = false;
}

void PanelsPage::open_panel(const std::string& name) {
    if (selector_holds(name))
        return;
    console::write("Opening panel ", name);
    try {
        group_->open(name);
    } catch (const std::exception& e) {
        console::write("Panel port could not be opened: ", e.what());
    }
}

void PanelsPage::set_used(const std::string& name, bool on) {
    auto it = std::find(chosen_.begin(), chosen_.end(), name);
    if (on == (it != chosen_.end()))
        return;
    if (on) {
        chosen_.push_back(name);
        open_panel(name);
    } else {
        chosen_.erase(it);
        if (selector_holds(name)) {
            // Like Release Port: the selector's port closes and is not waited for.
            form_.serialPort1->Close();
            form_.show_message("", Qt::black);
            console::write("CLOSING PORT");
        } else {
            group_->close(name);
            console::write("Closing panel ", name);
        }
    }
    remember();
    rescan();
}

void PanelsPage::remember() {
    if (!write_panels_setting(settings_path, chosen_))
        console::write("The chosen panels could not be written to ", settings_path);
}

void PanelsPage::close_all() {
    group_->close_all();
}

void PanelsPage::hand_to_selector(const std::string& name) {
    if (group_->holds(name))
        group_->close(name);
}

void PanelsPage::selector_left(const std::string& name) {
    if (std::find(chosen_.begin(), chosen_.end(), name) != chosen_.end() && present_.count(name))
        open_panel(name);
}
