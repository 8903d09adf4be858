#include "simlink/ReadSubscription.h"

#include "app/Console.h"
#include "simlink/Handles.h"

namespace {
constexpr DWORD kReadDefinition = 0;
constexpr DWORD kReadRequest = 0;
}  // namespace

void ReadSubscription::clear() {
    SimConnect_RequestDataOnSimObject(hSimConnect, kReadRequest, kReadDefinition,
                                      SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_NEVER,
                                      SIMCONNECT_DATA_REQUEST_FLAG_CHANGED, 0, 0, 0);
    SimConnect_ClearDataDefinition(hSimConnect, kReadDefinition);
}

int16_t ReadSubscription::rebuild() {
    const auto recs = records_.snapshot();
    if (recs->empty())
        return 0;
    // Slots of earlier subscriptions stop belonging to anybody: a record left out of this one
    // reads 0 rather than the value of whichever record now holds its old slot.
    SimConnectVars::begin_subscription();
    int16_t k = 0;
    for (const auto& r : *recs) {
        if (!r->active)
            continue;
        r->reset();
        r->set_data_buffer(k);
        ++k;
        SimConnect_AddToDataDefinition(hSimConnect, static_cast<DWORD>(r->def_ID),
                                       r->SimVar.c_str(), r->SimUnit.c_str(),
                                       SIMCONNECT_DATATYPE_FLOAT64, 0.0f, SIMCONNECT_UNUSED);
        console::write("ADDED DATA DEFINITION: ", r->SimVar);
    }
    const HRESULT hr = SimConnect_RequestDataOnSimObject(
        hSimConnect, kReadRequest, kReadDefinition, SIMCONNECT_OBJECT_ID_USER,
        SIMCONNECT_PERIOD_SIM_FRAME, SIMCONNECT_DATA_REQUEST_FLAG_CHANGED, 0, 0, 0);
    return hr == S_OK ? k : 0;
}

ReadSubscription::Renewal ReadSubscription::renew() {
    std::lock_guard<std::mutex> g(mutex_);
    Renewal r;
    r.records = records_.snapshot();
    if (r.records->empty())
        return r;
    clear();
    r.subscribed = rebuild();
    return r;
}
