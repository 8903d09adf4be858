#pragma once
// Runs f on a thread of its own, as the panel, while the window thread runs its event loop (the
// simulator's dispatch and the texts other threads hand over run there); returns f's result or
// throws what f threw. The loop looks for the end every 5 ms rather than being told by a queued
// call: Qt's posting between threads is invisible to ThreadSanitizer, the atomic and the join
// are not.

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>
#include <type_traits>

namespace test_support {

template <typename F>
auto as_panel(F f) {
    using R = std::invoke_result_t<F>;
    R result{};
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread t([&] {
        try {
            result = f();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    t.join();
    if (error)
        std::rethrow_exception(error);
    return result;
}

}  // namespace test_support
