#include "app/QuitOnTerm.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace {

int term_pipe[2] = {-1, -1};

void on_term(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe means a quit is already on its way.
    (void)!::write(term_pipe[1], &byte, 1);
}

}  // namespace

void quit_on_term(QObject* parent) {
    if (::pipe2(term_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(term_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        while (::read(term_pipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = on_term;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}
