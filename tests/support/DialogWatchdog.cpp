/*
 * Fails and unblocks a test that is stuck in a modal loop. DialogWatchdog owns a Private that
 * filters application events to keep a text list of the open dialog windows. It also runs a
 * precise timer on the GUI thread, whose expire() fails the test and ends the dialogs, and a
 * deadline thread that aborts the process if the code still has not returned. The two threads
 * share m_openDialogs and m_disarmed under m_mutex. Destruction sets m_disarmed and joins the
 * thread, so the watchdog must be destroyed before the limit plus the grace, or the program
 * aborts.
 */
#include "DialogWatchdog.h"

#include "TestTimeScale.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Once expired, a dialog opened afterwards (a retry box, the next step of a wizard) is ended this soon.
constexpr int kRepeatMs = 100;
// Enough of a message box's text to recognise it in a log line.
constexpr int kTextShown = 80;

// A top-level window counts if it is a QDialog, even a non-modal one, or if it is any modal
// widget.
bool isDialogWindow(const QWidget *widget)
{
    return widget->isWindow() && (qobject_cast<const QDialog *>(widget) || widget->isModal());
}

// E.g. a QMessageBox titled Delete with the text Remove 3 files? gives QMessageBox "Delete" saying
// "Remove 3 files?", with the text cut to 80 characters.
QString describe(const QWidget *widget)
{
    QString text =
        QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle());
    if (const auto *box = qobject_cast<const QMessageBox *>(widget))
        text += QStringLiteral(" saying \"%1\"").arg(box->text().left(kTextShown));
    return text;
}

} // namespace

class DialogWatchdog::Private : public QObject
{
public:
    Private(int timeoutMs, std::source_location armedAt);
    ~Private() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void expire();
    void endDialogs();
    void noteOpenDialogs(const QWidget *showing, const QWidget *hiding);
    void watchDeadline();

    const int m_timeoutMs;
    const std::source_location m_armedAt;
    const QByteArray m_testFunction;
    QTimer m_timer;
    bool m_expired = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_disarmed = false;
    // Described on the GUI thread whenever a dialog shows, hides or is renamed, so that the deadline thread
    // never touches a widget.
    QString m_openDialogs;
    std::thread m_deadline;
};

// The limit is scaled once here, so the timer, the message and the deadline thread all use the
// scaled value; with a scale of 3 the default 10000 becomes 30000.
DialogWatchdog::Private::Private(int timeoutMs, std::source_location armedAt)
    : m_timeoutMs(timeoutMs * TestTimeScale::total())
    , m_armedAt(armedAt)
    , m_testFunction(QTest::currentTestFunction() ? QTest::currentTestFunction() : "no test function")
{
    // Fills the list before the thread starts, so an abort also reports dialogs that were already
    // open when the watchdog was armed.
    noteOpenDialogs(nullptr, nullptr);
    qApp->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, &Private::expire);
    // A coarse timer may fire a twentieth early, before the limit its failure message names.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.start(m_timeoutMs);
    // The thread starts last, once every field it reads is set.
    m_deadline = std::thread([this] { watchDeadline(); });
}

DialogWatchdog::Private::~Private()
{
    {
        std::lock_guard lock(m_mutex);
        m_disarmed = true;
    }
    // Notified after the lock is released; the thread wakes, sees m_disarmed and returns, so join
    // does not wait out the deadline.
    m_wake.notify_all();
    m_deadline.join();
}

bool DialogWatchdog::Private::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowTitleChange) {
        if (watched->isWidgetType() && isDialogWindow(static_cast<QWidget *>(watched))) {
            const auto *widget = static_cast<QWidget *>(watched);
            noteOpenDialogs(type == QEvent::Show ? widget : nullptr, type == QEvent::Hide ? widget : nullptr);
        }
    }
    // Returning false lets every event reach its widget; the filter only observes.
    return false;
}

// Whether a widget counts as visible while its own show or hide event is delivered is Qt's business: the
// widget being shown or hidden is taken as the event says.
void DialogWatchdog::Private::noteOpenDialogs(const QWidget *showing, const QWidget *hiding)
{
    QStringList open;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window != hiding && (window == showing || window->isVisible()) && isDialogWindow(window))
            open.append(describe(window));
    }
    std::lock_guard lock(m_mutex);
    m_openDialogs = open.isEmpty() ? QStringLiteral("no dialog is open") : open.join(QStringLiteral(", "));
}

void DialogWatchdog::Private::expire()
{
    // Only the first expiry fails the test and restarts the timer at 100 ms, so that dialogs
    // opened later are ended quickly; every expiry, the first included, ends the open dialogs.
    if (!m_expired) {
        m_expired = true;
        QWidget *modal = QApplication::activeModalWidget();
        QString open;
        {
            std::lock_guard lock(m_mutex);
            // Copied under the lock because the deadline thread reads the same string.
            open = m_openDialogs;
        }
        const QString message = QStringLiteral("DialogWatchdog: after %1 ms the guarded code still runs, in the "
                                               "modal loop of %2 (open: %3); every open dialog is ended with "
                                               "QDialog::Rejected")
                                    .arg(m_timeoutMs)
                                    .arg(modal ? describe(modal) : QStringLiteral("no modal widget"), open);
        // The failure is reported at the place where the watchdog was armed.
        QTest::qFail(qPrintable(message), m_armedAt.file_name(), int(m_armedAt.line()));
        m_timer.start(kRepeatMs);
    }
    endDialogs();
}

void DialogWatchdog::Private::endDialogs()
{
    // A dialog's rejected() handler may close or delete another window.
    QList<QPointer<QWidget>> windows;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget *window : all)
        windows.append(window);
    // A window deleted by an earlier done() reads as null through its QPointer, and a closed one
    // reads as hidden; both are skipped.
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        if (!window || !window->isVisible())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(window.data()))
            dialog->done(QDialog::Rejected);
        else if (window->isModal())
            window->close();
    }
}

void DialogWatchdog::Private::watchDeadline()
{
    std::unique_lock lock(m_mutex);
    // Both the limit and the grace are scaled: the defaults at scale 1 give 10000 + 5000, an abort
    // at 15 s.
    const auto limit = std::chrono::steady_clock::now()
                       + std::chrono::milliseconds(m_timeoutMs + kAbortGraceMs * TestTimeScale::total());
    // The predicate covers spurious wakeups; the wait returns true only once m_disarmed is set.
    if (m_wake.wait_until(lock, limit, [this] { return m_disarmed; }))
        return;
    // The lock is still held, so m_openDialogs is read whole.
    std::fprintf(stderr,
                 "DialogWatchdog: the code armed at %s:%u in %s() still runs after %d ms and no event loop "
                 "ended its dialogs; aborting before the test runner's time limit. Open: %s\n",
                 m_armedAt.file_name(), unsigned(m_armedAt.line()), m_testFunction.constData(),
                 m_timeoutMs + kAbortGraceMs * TestTimeScale::total(), qPrintable(m_openDialogs));
    // Flushed before abort so the message reaches stderr before the process dies.
    std::fflush(stderr);
    std::abort();
}

DialogWatchdog::DialogWatchdog(int timeoutMs, std::source_location armedAt)
    : d(std::make_unique<Private>(timeoutMs, armedAt))
{
}

DialogWatchdog::~DialogWatchdog() = default;

bool DialogWatchdog::expired() const
{
    return d->m_expired;
}
