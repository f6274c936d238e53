// Ends on the end signals as the program's main does: the first one's report runs the end, and the event
// loop is left with exit code 0.
// Usage: endSignalsHelper <mode>
//   loop    the event loop runs; "ready" once it does
//   dialog  a modal dialog is open when the signal comes; "ready" once it shows
//   held    the end takes until a line comes on standard input, as a stop that waits for its capture does;
//           "ending N" when it begins
// Prints "end N" (N the signal) when the end is reported, and "left the dialog" when the dialog's loop ended.
#include "EndSignals.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const char *text, int number = -1)
{
    if (number < 0)
        std::printf("%s\n", text);
    else
        std::printf("%s %d\n", text, number);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    EndSignals endSignals;
    if (!endSignals.isListening())
        return 3;
    QObject::connect(&endSignals, &EndSignals::endRequested, &app, [mode](int signo) {
        say("end", signo);
        if (mode == "held") {
            say("ending", signo);
            std::string line;
            std::getline(std::cin, line);
        }
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, &app, [mode] {
        if (mode != "dialog") {
            say("ready");
            return;
        }
        QDialog dialog;
        dialog.setModal(true);
        QTimer::singleShot(0, &dialog, [] { say("ready"); });
        dialog.exec();
        say("left the dialog");
    });
    return app.exec();
}
