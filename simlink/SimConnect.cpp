// The client layer: one connection to the simulator chosen at open, a queue of the messages it
// sends, the window notification, and the observer a test may install (simlink/CallObserver.h).
// Every call with the empty handle, or a handle of a connection that has ended, answers E_FAIL.

#include "simlink/SimConnect.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "app/Console.h"
#include "simlink/CallObserver.h"
#include "simlink/Connection.h"
#include "simlink/LinkStatus.h"
#include "simlink/SimulatorChoice.h"

namespace simlink::client {

namespace {

// Messages are handed over with at least this many bytes behind them, so that a reader of a
// short message's header or of an empty data message's first value stays inside the buffer.
constexpr size_t kMinMessageBytes = sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA);

// A client that never dispatches loses its oldest messages beyond this many, as a full pipe
// to a simulator would, instead of growing without bound.
constexpr size_t kMaxQueuedMessages = 10000;

}  // namespace

Connection::Connection(std::unique_ptr<SimBackend> backend, HWND target, DWORD notify_message)
    : backend_(std::move(backend)), target_(target), notify_message_(notify_message) {}

void Connection::deliver(std::vector<unsigned char> message) {
    Message m{std::move(message), 0};
    m.size = static_cast<DWORD>(m.bytes.size());
    if (m.bytes.size() < kMinMessageBytes)
        m.bytes.resize(kMinMessageBytes, 0);
    bool post = false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (closed_)
            return;
        if (queue_.size() >= kMaxQueuedMessages)
            queue_.erase(queue_.begin());
        queue_.push_back(std::move(m));
        if (!notified_ && target_) {
            notified_ = true;
            ++posting_;
            post = true;
        }
    }
    if (!post)
        return;
    // Posted with no lock held: the window's relay takes locks of its own.
    target_->post_message(notify_message_);
    std::lock_guard<std::mutex> g(mutex_);
    if (--posting_ == 0)
        idle_.notify_all();
}

Connection::Batch Connection::take() {
    std::lock_guard<std::mutex> g(mutex_);
    notified_ = false;
    Batch out = std::move(queue_);
    queue_ = std::exchange(spare_, Batch());
    return out;
}

void Connection::recycle(Batch batch) {
    batch.clear();  // the messages' bytes go here, with no lock held
    std::lock_guard<std::mutex> g(mutex_);
    if (batch.capacity() > spare_.capacity())
        spare_ = std::move(batch);
}

void Connection::close() {
    backend_->stop();
    std::unique_lock<std::mutex> g(mutex_);
    closed_ = true;
    queue_.clear();
    idle_.wait(g, [this] { return posting_ == 0; });
}

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

Registry& registry() {
    // What the backends share is made first so that it outlives the registry: its destructor
    // stops the last connection's backend, which may still read it.
    static const bool prepared = (prepare_backends(), true);
    (void)prepared;
    static Registry r;
    return r;
}

Registry::~Registry() {
    if (connection)
        connection->close();
}

std::shared_ptr<Connection> current_connection() {
    std::lock_guard<std::mutex> g(registry_mutex());
    return registry().connection;
}

namespace {

std::atomic<CallObserver*> call_observer{nullptr};

std::shared_ptr<Connection> connection_for(HANDLE h) {
    std::lock_guard<std::mutex> g(registry_mutex());
    const Registry& r = registry();
    if (!h || h != r.handle)
        return nullptr;
    return r.connection;
}

// Runs one call, through the observer when a test installed one. describe() gives the arguments;
// without an observer it is never called.
template <typename Describe, typename Call>
HRESULT observed(const char* fn, bool empty_handle, Describe describe, Call call) {
    CallObserver* o = call_observer.load(std::memory_order_acquire);
    if (!o)
        return call();
    const auto args = describe();
    struct Body final : CallBody {
        explicit Body(Call& c) : call(c) {}
        HRESULT run() override { return call(); }
        Call& call;
    } body(call);
    return o->observe(fn, empty_handle, args, body);
}

// A call on the connection a handle names; E_FAIL for any other handle.
template <typename Describe, typename Body>
HRESULT run(const char* fn, Describe describe, HANDLE h, Body body) {
    return observed(fn, h == nullptr, describe, [&]() -> HRESULT {
        auto s = connection_for(h);
        return s ? body(*s) : E_FAIL;
    });
}

template <typename... A>
std::array<CallArg, sizeof...(A)> args(A... a) {
    return {a...};
}
CallArg dec(uint32_t v) {
    return CallArg::of_number(v);
}
CallArg flt(double v) {
    return CallArg::of_real(v);
}
CallArg txt(const char* s) {
    return CallArg::of_text(s);
}
CallArg ptr(const void* p) {
    return CallArg::of_pointer(p);
}
std::string text(const char* s) {
    return s ? s : "";
}

std::vector<unsigned char> open_message() {
    // Header, then the simulator's name in 256 bytes.
    std::vector<unsigned char> m(12 + 256, 0);
    const uint32_t head[3] = {static_cast<uint32_t>(m.size()), 4, SIMCONNECT_RECV_ID_OPEN};
    std::memcpy(m.data(), head, sizeof head);
    static const char kName[] = "Tarnwell embedded simulator";
    std::memcpy(m.data() + 12, kName, sizeof kName);
    return m;
}

HRESULT open_connection(HANDLE* ph, HWND hwnd, DWORD notify) {
    const SimulatorSettings settings = read_simulator_settings();
    for (const std::string& p : settings.problems)
        console::write("Simulator settings ", kSimulatorSettingsFile, ": ", p);
    std::unique_ptr<SimBackend> backend = make_backend(settings);
    if (!backend)
        return E_FAIL;
    auto connection = std::make_shared<Connection>(std::move(backend), hwnd, notify);
    if (!connection->backend().start(*connection))
        return E_FAIL;

    // One session at a time: a new open ends the one before, whose handle then fails.
    std::shared_ptr<Connection> old;
    HANDLE handle;
    {
        std::lock_guard<std::mutex> g(registry_mutex());
        Registry& r = registry();
        old = std::exchange(r.connection, connection);
        handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x51C0000) + ++r.generation);
        r.handle = handle;
    }
    if (old)
        old->close();
    *ph = handle;
    connection->deliver(open_message());
    return S_OK;
}

}  // namespace

}  // namespace simlink::client

namespace simlink {

void set_call_observer(CallObserver* observer) {
    client::call_observer.store(observer, std::memory_order_release);
}

}  // namespace simlink

using simlink::CallArg;
using simlink::client::Connection;
namespace sc = simlink::client;

HRESULT SimConnect_Open(HANDLE* phSimConnect, const char* szName, HWND hWnd, DWORD UserEventWin32,
                        HANDLE hEventHandle, DWORD ConfigIndex) {
    return sc::observed(
        "SimConnect_Open", false,
        [&] {
            return sc::args(sc::txt(szName), sc::ptr(hWnd), sc::dec(UserEventWin32),
                            sc::ptr(hEventHandle), sc::dec(ConfigIndex));
        },
        [&]() -> HRESULT {
            return phSimConnect ? sc::open_connection(phSimConnect, hWnd, UserEventWin32) : E_FAIL;
        });
}

HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext) {
    return sc::run(
        "SimConnect_CallDispatch",
        [&] { return sc::args(sc::ptr(reinterpret_cast<void*>(pfcnDispatch)), sc::ptr(pContext)); },
        hSimConnect,
        [&](Connection& s) {
            if (!pfcnDispatch)
                return E_FAIL;
            // The callback runs here, on the caller's thread, with no lock held.
            auto batch = s.take();
            for (auto& m : batch)
                pfcnDispatch(reinterpret_cast<SIMCONNECT_RECV*>(m.bytes.data()), m.size, pContext);
            s.recycle(std::move(batch));
            return S_OK;
        });
}

HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, DWORD DefineID, const char* DatumName,
                                       const char* UnitsName, DWORD DatumType, float fEpsilon,
                                       DWORD DatumID) {
    return sc::run(
        "SimConnect_AddToDataDefinition",
        [&] {
            return sc::args(sc::dec(DefineID), sc::txt(DatumName), sc::txt(UnitsName),
                            sc::dec(DatumType), sc::flt(fEpsilon), sc::dec(DatumID));
        },
        hSimConnect,
        [&](Connection& s) {
            return s.backend().add_to_definition(DefineID, sc::text(DatumName), sc::text(UnitsName),
                                                 DatumType, fEpsilon);
        });
}

HRESULT SimConnect_ClearDataDefinition(HANDLE hSimConnect, DWORD DefineID) {
    return sc::run(
        "SimConnect_ClearDataDefinition", [&] { return sc::args(sc::dec(DefineID)); }, hSimConnect,
        [&](Connection& s) { return s.backend().clear_definition(DefineID); });
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, DWORD RequestID, DWORD DefineID,
                                          DWORD ObjectID, DWORD Period, DWORD Flags, DWORD origin,
                                          DWORD interval, DWORD limit) {
    return sc::run(
        "SimConnect_RequestDataOnSimObject",
        [&] {
            return sc::args(sc::dec(RequestID), sc::dec(DefineID), sc::dec(ObjectID),
                            sc::dec(Period), sc::dec(Flags), sc::dec(origin), sc::dec(interval),
                            sc::dec(limit));
        },
        hSimConnect,
        [&](Connection& s) {
            return s.backend().request_data(RequestID, DefineID, ObjectID, Period, Flags);
        });
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE hSimConnect, DWORD DefineID, DWORD ObjectID,
                                      DWORD Flags, DWORD ArrayCount, DWORD cbUnitSize,
                                      void* pDataSet) {
    const auto* bytes = static_cast<const unsigned char*>(pDataSet);
    return sc::run(
        "SimConnect_SetDataOnSimObject",
        [&] {
            return sc::args(sc::dec(DefineID), sc::dec(ObjectID), sc::dec(Flags),
                            sc::dec(ArrayCount), sc::dec(cbUnitSize),
                            CallArg::of_bytes(bytes, bytes ? cbUnitSize : 0));
        },
        hSimConnect,
        [&](Connection& s) {
            if (!bytes && cbUnitSize != 0)
                return E_FAIL;
            return s.backend().set_data(DefineID, ObjectID, bytes, cbUnitSize);
        });
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, DWORD EventID,
                                            const char* EventName) {
    return sc::run(
        "SimConnect_MapClientEventToSimEvent",
        [&] { return sc::args(sc::dec(EventID), sc::txt(EventName)); }, hSimConnect,
        [&](Connection& s) { return s.backend().map_event(EventID, sc::text(EventName)); });
}

HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, DWORD ObjectID, DWORD EventID,
                                       DWORD dwData, DWORD GroupID, DWORD Flags) {
    return sc::run(
        "SimConnect_TransmitClientEvent",
        [&] {
            return sc::args(sc::dec(ObjectID), sc::dec(EventID), sc::dec(dwData), sc::dec(GroupID),
                            sc::dec(Flags));
        },
        hSimConnect,
        [&](Connection& s) { return s.backend().transmit_event(ObjectID, EventID, dwData); });
}

namespace simlink {

bool simulator_link_up() {
    auto s = client::current_connection();
    return s && s->backend().link_up();
}

}  // namespace simlink
