/*
 * Passes isRunning and sendMessage on to an InstanceGuard made from the key, sends on the guard's
 * messages as this object's own signal, and can bring a chosen window forward on each message.
 */
#include "SingleApplication.h"

#include "InstanceGuard.h"

#include <QWidget>

SingleApplication::SingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv)
    , m_guard(new InstanceGuard(key, this))
{
    connect(m_guard, &InstanceGuard::messageReceived, this, &SingleApplication::messageReceived);
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isRunning() const
{
    return m_guard && m_guard->isRunning();
}

bool SingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    return m_guard && m_guard->sendMessage(message, timeoutMs);
}

void SingleApplication::releaseInstance()
{
    // The guard's lock file and socket go with it.
    delete m_guard;
    // Cleared so isRunning and sendMessage return false from then on; a second release deletes
    // null, which does nothing.
    m_guard = nullptr;
}

void SingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_window = window;
    // Qt::UniqueConnection keeps repeated calls from connecting twice.
    if (activateOnMessage)
        connect(this, &SingleApplication::messageReceived, this, &SingleApplication::activateWindow,
                Qt::UniqueConnection);
    else
        disconnect(this, &SingleApplication::messageReceived, this, &SingleApplication::activateWindow);
}

QWidget *SingleApplication::activationWindow() const
{
    return m_window;
}

void SingleApplication::activateWindow()
{
    // The QPointer reads null once the window is deleted.
    if (!m_window)
        return;
    // Clears only the minimized flag, so a maximized window stays maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}
