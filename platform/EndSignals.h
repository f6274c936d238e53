#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that ask a program to end (SIGTERM: a shutdown, a logout, `kill`; SIGINT: Ctrl+C in a
// terminal; SIGHUP: the terminal or the session gone) into a Qt signal on the thread that made the object,
// so that the program can end as its window's close does instead of dying where it stands. The signal
// handler only writes the signal's number into a pipe, which a socket notifier reads in the event loop;
// the same signal coming again while that end is under way (the event loop held, or the user impatient)
// ends the process at once, as the signal would without this object. One object at a time; its going
// gives the three signals back their default.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

    // Whether the handlers are in place: false when the pipe or a handler could not be had, and then the
    // signals end the program as before.
    bool isListening() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // The first of the signals to come, once; later ones are not reported.
    void endRequested(int signo);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    bool m_reported = false;
};
