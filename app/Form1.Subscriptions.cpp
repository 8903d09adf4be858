// The window's side of the read subscription (simlink/ReadSubscription.h) and the settable
// definitions (SimVarSet::definition()).
#include <QLineEdit>
#include <QPalette>
#include <string>

#include "app/Console.h"
#include "app/Form1.h"
#include "panel/PanelSession.h"
#include "simlink/Handles.h"
#include "simlink/ReadSubscription.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimVarSet.h"
#include "ui/StatusText.h"

void Form1::clearsubGet() {
    read_subscription_->clear();
}

int16_t Form1::resubGet() {
    return read_subscription_->rebuild();
}

void Form1::update_SimVarGetsubscription() {
    // Runs on the window thread (ReSubscribe) or a receive thread (panel polls).
    if (!connected)
        return;
    const auto renewal = read_subscription_->renew();
    if (renewal.subscribed == 0)
        return;
    panel_->resubscribe = 0;
    const auto list = renewal.records;
    const std::string count = console::text(renewal.subscribed) + "/" + console::text(list->size());
    on_window_thread([this, list, count] {
        show_status(textBox3, "SUBSCRIBED", Qt::green);
        // A list loaded meanwhile has written its own count, which must stay.
        if (SimRecs.snapshot() == list)
            textBox1->setText(QString::fromStdString(count));
    });
}

void Form1::button3_Click() {
    if (!connected)
        return;
    update_SimVarGetsubscription();
    update_SimVarSetsubscription();
}

void Form1::clearsubSet() {
    const auto set = SimRecSet.snapshot();
    console::write("SIMRECSET size ", set->size());
    for (const auto& r : *set)
        SimConnect_ClearDataDefinition(hSimConnect, r->definition());
}

int16_t Form1::resubSet() {
    const auto set = SimRecSet.snapshot();
    if (set->empty())
        return 0;
    bool failed = false;
    for (const auto& r : *set) {
        const HRESULT hr = SimConnect_AddToDataDefinition(
            hSimConnect, r->definition(), r->SimVar.c_str(), r->SimUnit.c_str(),
            SIMCONNECT_DATATYPE_FLOAT32, 0.0f, SIMCONNECT_UNUSED);
        if (hr == E_FAIL) {
            console::write("SimVarSet FAILED a subscription");
            console::write("FAILED at id: ", r->def_ID, " -> ", r->SimVar);
            failed = true;
        } else {
            console::write("SimVarSet SUCCEEDED in subscription");
            console::write("SUCCEEDED at id: ", r->def_ID, " -> ", r->SimVar);
        }
    }
    return failed ? 0 : static_cast<int16_t>(set->size());
}

// Window thread only (ReSubscribe and the variable-list load), so no lock: the panel sets a
// variable through a definition made here but never rebuilds one.
void Form1::update_SimVarSetsubscription() {
    const size_t total = SimRecSet.size();
    if (total == 0)
        return;
    clearsubSet();
    const int16_t n = resubSet();
    if (n == 0)
        return;
    const std::string count = console::text(n) + "/" + console::text(total);
    on_window_thread([this, count] { textBox7->setText(QString::fromStdString(count)); });
}
