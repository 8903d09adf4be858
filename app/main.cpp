#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <clocale>
#include <cstring>

#include "app/Form1.h"
#include "app/QuitOnTerm.h"
#include "app/StartNotice.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The launcher's way to show why it stopped, when there is no terminal and no desktop
    // notification to show it.
    if (argc == 3 && std::strcmp(argv[1], "--launch-failure") == 0) {
        QMessageBox::critical(nullptr, QStringLiteral("Tarnwell"), QString::fromLocal8Bit(argv[2]));
        return 1;
    }
    // libmpv needs the C number format; the console takes the user's separator on its own.
    std::setlocale(LC_NUMERIC, "C");
    // Before the window opens its session: a SIGTERM from then on ends the program cleanly.
    quit_on_term(&app);
    Form1 window;
    if (const std::string notice = take_start_notice(); !notice.empty()) {
        window.textBox4->setText(QString::fromStdString(notice));
        window.textBox4->setToolTip(window.textBox4->text());
        window.textBox4->setCursorPosition(0);
    }
    window.show();
    app.exec();
    return 0;
}
