#pragma once
// The status fields show a word in a colour of its own: "CONNECTED" green, "OFFLINE" red, ...

#include <QColor>
#include <QLineEdit>
#include <QPalette>

inline void show_status(QLineEdit* box, const char* text, const QColor& colour) {
    box->setText(text);
    QPalette p = box->palette();
    p.setColor(QPalette::Text, colour);
    box->setPalette(p);
}

// The simulator's field: "CONNECTED" when the window opens with a session, "Connected" while the
// link is up later on, "OFFLINE" while there is none, "WAITING" while a simulator started later
// is waited for.
inline constexpr const char* kConnectedAtStart = "CONNECTED";
inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kOffline = "OFFLINE";
// The session is open but the simulator has not answered yet (started after Tarnwell).
inline constexpr const char* kWaiting = "WAITING";

inline void show_link_status(QLineEdit* box, bool up, const char* up_text = kConnected) {
    if (up)
        show_status(box, up_text, Qt::green);
    else
        show_status(box, kOffline, Qt::red);
}

inline void show_waiting_status(QLineEdit* box) {
    show_status(box, kWaiting, QColor(0xC0, 0x60, 0));
}

// The Message field: what the user may need to act on in red, its resolution in green.
inline const QColor kMessageBad(0xC0, 0, 0);
inline const QColor kMessageGood(0, 0x80, 0);
