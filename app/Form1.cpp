#include "app/Form1.h"
#include "app/PanelWiring.h"
#include "app/PanelsPage.h"
#include "media/Radio.h"
#include "panel/PanelSession.h"
#include "simlink/ReadSubscription.h"

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <chrono>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Heap.h"
#include "app/WindowNotifier.h"
#include "media/MpvPlayer.h"
#include "simlink/Dispatch.h"
#include "simlink/Handles.h"
#include "simlink/LinkStatus.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "ui/StatusText.h"

namespace {

constexpr std::chrono::seconds kHeapTrimPeriod{10};

// Posted when a player found no audio output; its name waits in silent_players().
constexpr DWORD kSilentOutputMessage = WM_USER_SIMCONNECT + 1;

struct SilentPlayers {
    std::mutex mutex;  // guards names
    std::vector<std::string> names;
};

SilentPlayers& silent_players() {
    static SilentPlayers players;
    return players;
}

// Runs one step of disposal; a failing step does not keep the later ones from running.
template <typename Step>
void dispose_step(const char* what, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        console::write("Dispose: ", what, " failed: ", e.what());
    }
}

}  // namespace

Form1::Form1() {
    // The state fields took their initial values above, in table order, and the base window
    // was built. There is no separate console to open: diagnostics go to standard output.
    // Before the players, the synthesizer, the workers and the receive thread start.
    heap::limit();
    try {
        InitializeComponent();
        // Bursts of traffic leave free pages inside the arenas; give them back now and then.
        auto* trim = new QTimer(this);
        trim->setInterval(kHeapTrimPeriod);
        connect(trim, &QTimer::timeout, this, [] { heap::trim(); });
        trim->start();
        WindowNotifier::instance().attach(this);
        windowhandle = &WindowNotifier::instance();
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) {
                    WndProc(WM_ACTIVATEAPP, s == Qt::ApplicationActive);
                });
        // FlightGear's backend lives in a library of its own (it needs Qt's WebSockets): the
        // client layer makes it through the maker installed here.
        simlink::install_backend_maker(simlink::Simulator::FlightGear,
                                       &simlink::flightgear::make_backend);
        if (SimConnect_Open(&hSimConnect, kClientName, windowhandle, WM_USER_SIMCONNECT, nullptr,
                            0) == S_OK)
            connected = true;
        watch_simulator_link();
        // A player without an audio output plays on silently; the user hears nothing and should
        // know why. The notice comes from a player's thread, perhaps as the window goes: it
        // leaves the player's name where the process keeps it and posts through the relay
        // that outlives the window.
        MpvPlayer::on_silent_output([](const std::string& player) {
            {
                std::lock_guard<std::mutex> g(silent_players().mutex);
                silent_players().names.push_back(player);
            }
            WindowNotifier::instance().post_message(kSilentOutputMessage);
        });
        list_com_ports();
        // The other chosen panels, after the selector took the first listed port.
        panelsPage->start();
    } catch (...) {
        Dispose();
        throw;
    }
}

Form1::~Form1() {
    Dispose();
}

void Form1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!loaded_) {
        loaded_ = true;
        Form1_Load();
    }
}

void Form1::watch_simulator_link() {
    if (!connected)
        return;
    // A simulator in another process can go away and come back while the session stays
    // open, or come only after Tarnwell started: the status field follows it, so that a lost
    // link is never shown as connected, and the Message field says what happened.
    auto* watch = new QTimer(this);
    watch->setInterval(kLinkWatchMs);
    connect(watch, &QTimer::timeout, this,
            [this, shown_up = simlink::simulator_link_up(), ever_up = false]() mutable {
                const bool up = simlink::simulator_link_up();
                ever_up = ever_up || shown_up;
                if (up == shown_up)
                    return;
                shown_up = up;
                show_link_status(textBox2, up);
                if (up)
                    show_message(ever_up ? "Simulator link back" : "Simulator connected",
                                 kMessageGood);
                else
                    show_message("Simulator link lost: waiting for it to come back", kMessageBad);
            });
    watch->start();
}

void Form1::show_message(const std::string& text, const QColor& colour) {
    show_status(textBox4, text.c_str(), colour);
    textBox4->setToolTip(textBox4->text());
    textBox4->setCursorPosition(0);
}

void Form1::Form1_Load() {
    if (connected && !simlink::simulator_link_up())
        show_waiting_status(textBox2);
    else
        show_link_status(textBox2, connected, kConnectedAtStart);
    show_status(textBox3, "IDLE", Qt::red);
    show_status(textBox9, TARNWELL_VERSION, Qt::blue);  // the project's version in CMake
    timer1->stop();
    timer3->start();
}

bool Form1::event(QEvent* e) {
    if (e->type() == WindowNotifier::eventType()) {
        WndProc(static_cast<SimMessageEvent*>(e)->message(), 0);
        return true;
    }
    return QWidget::event(e);
}

void Form1::WndProc(DWORD message, uintptr_t) {
    if (message == WM_ACTIVATEAPP) {
        update();
    } else if (message == WM_USER_SIMCONNECT) {
        SimConnect_CallDispatch(hSimConnect, MyDispatchProcRD, nullptr);
    } else if (message == kSilentOutputMessage) {
        std::vector<std::string> names;
        {
            std::lock_guard<std::mutex> g(silent_players().mutex);
            names.swap(silent_players().names);
        }
        for (const std::string& player : names)
            show_message("No audio output: the " + player +
                             " player plays silently (no sound card or sound server found)",
                         kMessageBad);
    }
}

void Form1::on_window_thread(std::function<void()> f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void Form1::Dispose() {
    if (disposed_)
        return;
    disposed_ = true;
    // The component container: the timers stop, the port closes, the workers finish.
    dispose_step("notification", [] { WindowNotifier::instance().detach(); });
    dispose_step("audio notice", [] { MpvPlayer::on_silent_output({}); });
    dispose_step("timers", [this] {
        for (QTimer* t : {timer1, timer3})
            if (t)
                t->stop();
    });
    dispose_step("panels", [this] {
        if (panelsPage)
            panelsPage->close_all();
    });
    dispose_step("serial port", [this] {
        if (serialPort1)
            serialPort1->Close();
        serialPort1.reset();
    });
    dispose_step("workers", [this] { panel_.reset(); });
    // The base window's own disposal happens in ~QWidget.
    dispose_step("SimRadioStations", [this] { SimRadioStations.clear(); });
    dispose_step("SimSoundFiles", [this] { SimSoundFiles.clear(); });
    dispose_step("SimEvents", [this] { SimEvents.clear(); });
    dispose_step("SimVoice", [this] { SimVoice.clear(); });
    dispose_step("SimRecSet", [this] { SimRecSet.clear(); });
    dispose_step("SimRecs", [this] { SimRecs.clear(); });
}
