// Loaded into an installed Tarnwell with LD_PRELOAD, this drives the real window the way a user
// does: each load button opens the real file dialog, which gets the example file (or folder)
// picked in it. It writes what it saw, one "key value" line each, to $TARNWELL_PROBE_REPORT
// and quits the program. Without that variable it does nothing, so a stray preload is harmless.
//
//   cwd <dir>                    the program's current directory
//   notice <text>                the message field at the first show
//   simulator <text>             the simulator's status field
//   dialog <button> <dir>        the folder the button's dialog opened in
//   count <button> <text>        the count box after the load
//   message-box <text>           a message box that came up (and was closed)
//   finished
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <memory>

namespace {

struct Load {
    const char* button;
    const char* count;
    const char* pick;  // relative to the program's directory
};
// The loads a user makes to try the examples: every list and the sound folder.
const Load kLoads[] = {
    {"button4", "textBox1", "examples/variables.txt"},
    {"button5", "textBox5", "examples/events.txt"},
    {"button7", "textBox6", "examples/phrases.txt"},
    {"button11", "textBox11", "examples/stations.txt"},
    {"button9", "textBox10", "examples/sounds"},
};

class Probe : public QObject {
public:
    explicit Probe(const QString& reportPath) : report_(reportPath) {
        report_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        qApp->installEventFilter(this);
    }

    void run() {
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->findChild<QPushButton*>("button4"))
                window = w;
        if (!window) {
            line("error", "no Tarnwell window");
            finish();
            return;
        }
        line("cwd", QDir::currentPath());
        if (auto* field = window->findChild<QLineEdit*>("textBox4"))
            line("notice", field->text());
        if (auto* field = window->findChild<QLineEdit*>("textBox2"))
            line("simulator", field->text());
        for (const Load& load : kLoads) {
            auto* button = window->findChild<QPushButton*>(load.button);
            auto* count = window->findChild<QLineEdit*>(load.count);
            if (!button || !count) {
                line("error", QString("no %1 or %2").arg(load.button, load.count));
                continue;
            }
            current_ = &load;
            button->click();  // returns when the dialog was answered and the list loaded
            current_ = nullptr;
            line("count", QString("%1 %2").arg(load.button, count->text()));
        }
        finish();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            line("message-box", box->text().simplified());
            QTimer::singleShot(0, box, &QDialog::reject);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            if (!current_) {
                line("error", "a file dialog nobody asked for");
                QTimer::singleShot(0, dialog, &QDialog::reject);
                return false;
            }
            line("dialog",
                 QString("%1 %2").arg(current_->button, dialog->directory().absolutePath()));
            const QString pick = QDir::current().absoluteFilePath(current_->pick);
            QTimer::singleShot(0, dialog, [dialog, pick] {
                dialog->selectFile(pick);
                QMetaObject::invokeMethod(dialog, "accept");  // the slot a user's Open reaches
            });
        }
        return false;
    }

private:
    void line(const char* key, const QString& value) {
        QTextStream(&report_) << key << ' ' << value << '\n';
        report_.flush();
    }
    void finish() {
        line("finished", {});
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    QFile report_;
    const Load* current_ = nullptr;
};

void start_probe() {
    const QString path = qEnvironmentVariable("TARNWELL_PROBE_REPORT");
    if (path.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* probe = new Probe(path);
    probe->setParent(qApp);
    // The window is built and shown before the event loop runs this.
    QTimer::singleShot(0, probe, [probe] { probe->run(); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_probe)
