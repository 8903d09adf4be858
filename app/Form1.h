#pragma once
// The main window. It owns all application state; its handlers stay wiring and call into the
// small pieces of the subsystems. Every file of the window is in app/:
//   Form1.cpp                 construction, first show, message hook, disposal
//   Form1.Designer.cpp        InitializeComponent
//   GridTable.h               every grid's page, list, columns and handler, once
//   Form1.Grids.cpp           grid population and live refresh
//   Form1.Actions.cpp         grid actions, the media grids' included
//   Form1.Subscriptions.cpp   read and settable subscriptions
//   Form1.Lists.cpp           variable and event list loading
//   Form1.Media.cpp           station, phrase and sound lists, voices, station scan
//   Form1.Panel.cpp           serial port selection; the port's panel session does the rest
//   PanelWiring.*             the services the panel sessions reach, over the window's state
//   PanelsPage.*              the Panels page: the other chosen panels, remembered, hot plug

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/SharedList.h"
#include "panel/SerialPort.h"
#include "simlink/SimConnect.h"
#include "ui/Dialogs.h"

class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class DataGridView;
class DataTable;
class SimConnectVars;
class SimVarSet;
class SimEventRequest;
class SimSpeak;
class SimSound;
class SimRadio;
class Radio;
class ReadSubscription;
class PanelWiring;
class PanelsPage;
namespace panel {
class PanelSession;
class SerialBytePort;
}  // namespace panel

class Form1 : public QWidget {
    Q_OBJECT
public:
    Form1();
    ~Form1() override;

    // ---- window state, in the order construction sets it ----
    std::atomic<bool> connected{false};
    SharedList<SimConnectVars> SimRecs;
    SharedList<SimVarSet> SimRecSet;
    SharedList<SimSpeak> SimVoice;
    SharedList<SimEventRequest> SimEvents;
    SharedList<SimSound> SimSoundFiles;
    SharedList<SimRadio> SimRadioStations;
    // The radio over SimRadioStations: current station, scanning, stepping, volume policy.
    std::unique_ptr<Radio> radio;
    std::optional<std::vector<std::string>> ComPortNames;
    std::optional<std::vector<std::string>> VoiceNames;

    // ---- application shell ----
    void Form1_Load();
    void WndProc(DWORD message, uintptr_t wParam);
    void Dispose();

    // ---- layout ----
    void InitializeComponent();

    // ---- read and settable subscriptions ----
    void clearsubGet();
    int16_t resubGet();
    void update_SimVarGetsubscription();
    void button3_Click();
    void clearsubSet();
    int16_t resubSet();
    void update_SimVarSetsubscription();

    // ---- list loading ----
    void button4_Click();
    void button5_Click();
    void button7_Click();
    void button9_Click();
    void button11_Click();

    // ---- grid population and live refresh ----
    void load_SimRecs();
    void load_SimRecs_Settable();
    void load_SimEvents();
    void load_SimEvents_Settable();
    void load_SimSounds();
    void load_SimRadio();
    void load_SimVoices();
    void update_datagrid();
    void timer1_Tick_1();
    void button1_Click();
    void button2_Click();

    // ---- grid actions: column index and row index as shown ----
    void dataGridView1_CellContentClick(int column, int row);
    void dataGridView2_CellContentClick(int column, int row);
    void dataGridView7_CellContentClick_1(int column, int row);
    void dataGridView14_CellContentClick_1(int column, int row);
    void dataGridView16_CellContentClick(int column, int row);
    void dataGridView17_CellContentClick(int column, int row);
    void dataGridView18_CellContentClick(int column, int row);
    void dataGridView20_CellContentClick_1(int column, int row);
    void dataGridView23_CellContentClick(int column, int row);
    void dataGridView8_CellContentClick_1(int column, int row);
    void dataGridView9_CellContentClick(int column, int row);
    void dataGridView10_CellContentClick(int column, int row);
    void dataGridView11_CellContentClick(int column, int row);
    void dataGridView12_CellContentClick(int column, int row);
    void dataGridView13_CellContentClick(int column, int row);
    void dataGridView15_CellContentClick(int column, int row);
    void dataGridView19_CellContentClick(int column, int row);
    void dataGridView21_CellContentClick(int column, int row);
    void dataGridView22_CellContentClick(int column, int row);

    // ---- media ----
    void list_voices();
    void button8_Click();
    void comboBox2_SelectedIndexChanged();
    void timer3_Tick();
    void watch_simulator_link();
    // Once a second: the status follows a lost link soon enough, and an idle program is not
    // woken more often than that by it.
    static constexpr int kLinkWatchMs = 1000;

    // ---- panel link ----
    void list_com_ports();
    void button6_Click();
    void comboBox1_SelectedIndexChanged();
    void button10_Click();
    // The port's device went away and the port was closed; the lost port came back by itself.
    // Both run on the receive thread and hand what the window shows to the window thread.
    void serialPort1_PortLost(const std::string& name, const std::string& reason);
    void serialPort1_PortReopened(const std::string& name);
    // Hands the notification to the port's panel session, which reads one command.
    void serialPort1_DataReceived();
    // The panel session of serialPort1 (panel/PanelSession.h): the command dispatcher, the
    // handshakes, the renewal counters and the workers.
    panel::PanelSession& panel() { return *panel_; }
    // The port the receive handler and the handshakes use. Set once when the port is made,
    // before any notification, so the receive thread never reads serialPort1 itself while
    // disposal resets it.
    SerialPort* panel_port_ = nullptr;
    int selected_port_index() const;
    // The Panels page: every port present, which are panels, and the panels beside the selector's.
    PanelsPage* panelsPage = nullptr;

    // Runs f on the window thread: at once when called there, queued otherwise. Texts that
    // another thread wants shown travel this way.
    void on_window_thread(std::function<void()> f);
    // Shows text in the Message field (whole as its tooltip), in the colour given.
    void show_message(const std::string& text, const QColor& colour);

    // ---- controls ----
    QLabel *label9, *label1, *label2, *label5, *label7, *Settable, *label6, *label4;
    QLineEdit *textBox1, *textBox2, *textBox3, *textBox4, *textBox5, *textBox6, *textBox7,
        *textBox8, *textBox9, *textBox10, *textBox11;
    QPushButton *button1, *button2, *button3, *button4, *button5, *button6, *button7, *button8,
        *button9, *button10, *button11;
    QComboBox *comboBox1, *comboBox2;
    QTabWidget *tabControl1, *EventsTab;
    QWidget *tabPage1, *tabPage2, *tabPage3, *tabPage4, *tabPage5, *tabPage6, *tabPage16,
        *tabPage15, *tabPage19;
    QWidget *tabPage7, *tabPage8, *tabPage9, *tabPage10, *tabPage11, *tabPage12, *tabPage14,
        *tabPage13, *tabPage17, *tabPage18;
    DataGridView *dataGridView1, *dataGridView2, *dataGridView7, *dataGridView14, *dataGridView16,
        *dataGridView17, *dataGridView18, *dataGridView20, *dataGridView23;
    DataGridView *dataGridView8, *dataGridView9, *dataGridView10, *dataGridView11, *dataGridView12,
        *dataGridView13, *dataGridView15, *dataGridView19, *dataGridView21, *dataGridView22;
    DataTable *dataTable1, *dataTable2, *dataTable3, *dataTable4, *dataTable5, *dataTable6,
        *dataTable7, *dataTable8, *dataTable9, *dataTable10, *dataTable11, *dataTable12,
        *dataTable13, *dataTable14, *dataTable15, *dataTable16, *dataTable17, *dataTable18,
        *dataTable19;

    QTimer *timer1, *timer3;
    std::unique_ptr<SerialPort> serialPort1;
    OpenFileDialog openFileDialog1, openFileDialog2, openFileDialog3;
    FolderBrowserDialog folderBrowserDialog1;
    // The real Qt dialogs; tests put a scripted double here.
    std::unique_ptr<Dialogs> dialogs;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The read subscription over SimRecs, rebuilt from the window and the panels' threads.
    std::unique_ptr<ReadSubscription> read_subscription_;
    // The session of serialPort1 over its byte port, reaching the window through panel_wiring_
    // (declared first, so it outlives the session).
    std::unique_ptr<PanelWiring> panel_wiring_;
    std::unique_ptr<panel::SerialBytePort> panel_bytes_;
    std::unique_ptr<panel::PanelSession> panel_;
    bool loaded_ = false;
    bool disposed_ = false;
};
