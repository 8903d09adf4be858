#pragma once
// SIGTERM (a session logout, `kill`) ends the program as closing the window does: the event
// loop returns, the window goes, and the simulator's session ends cleanly (X-Plane's
// subscriptions are cancelled), so the exit status is 0. The handler only writes a byte to a
// pipe; the window thread reads it and quits the loop.

class QObject;

void quit_on_term(QObject* parent);
