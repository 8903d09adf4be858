#include "app/Form1.h"
#include "app/PanelWiring.h"
#include "media/Radio.h"
#include "panel/PanelSession.h"
#include "simlink/ReadSubscription.h"

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <chrono>
#include <exception>

#include "app/Console.h"
#include "app/Heap.h"
#include "app/WindowNotifier.h"
#include "simlink/Dispatch.h"
#include "simlink/Handles.h"
#include "simlink/LinkStatus.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "ui/StatusText.h"

namespace {

constexpr std::chrono::seconds kHeapTrimPeriod{10};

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
        list_com_ports();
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
    // open: the status field follows it, so that a lost link is never shown as connected.
    auto* watch = new QTimer(this);
    watch->setInterval(kLinkWatchMs);
    connect(watch, &QTimer::timeout, this, [this, shown_up = true]() mutable {
        const bool up = simlink::simulator_link_up();
        if (up == shown_up)
            return;
        shown_up = up;
        show_link_status(textBox2, up);
    });
    watch->start();
}

void Form1::Form1_Load() {
    show_link_status(textBox2, connected, kConnectedAtStart);
    show_status(textBox3, "IDLE", Qt::red);
    show_status(textBox9, TARNWELL_VERSION, Qt::blue);  // the project's version in CMake
    timer1->stop();
    timer3->start();
}

bool Form1::event(QEvent* e) {
    if (e->type() == WindowNotifier::eventType()) {
        WndProc(static_cast<SimMessageEvent*>(e)->message, 0);
        return true;
    }
    return QWidget::event(e);
}

void Form1::WndProc(DWORD message, uintptr_t) {
    if (message == WM_ACTIVATEAPP) {
        update();
    } else if (message == WM_USER_SIMCONNECT) {
        SimConnect_CallDispatch(hSimConnect, MyDispatchProcRD, nullptr);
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
    dispose_step("timers", [this] {
        for (QTimer* t : {timer1, timer3})
            if (t)
                t->stop();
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
