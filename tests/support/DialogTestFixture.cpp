/*
 * Gives each dialog test function a watchdog armed at construction and a scratch folder under the
 * test's HOME. The folder is made on first use through a mutable optional, so const accessors can
 * create it. It is marked with UserFolders while it exists, and the destructor unmarks it before
 * the member QTemporaryDir removes it.
 */
#include "DialogTestFixture.h"

#include "Screenshot.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDir>
#include <QWidget>
#include <QtTest>

DialogTestFixture::DialogTestFixture(const QString &folderPrefix, int watchdogMs, std::source_location armedAt)
    : m_folderPrefix(folderPrefix)
{
    m_watchdog.emplace(watchdogMs, armedAt);
}

DialogTestFixture::~DialogTestFixture()
{
    if (m_folder)
        UserFolders::unmark(m_folder->path());
}

QString DialogTestFixture::folder() const
{
    if (!m_folder) {
        // E.g. prefix Media makes <HOME>/Media-XXXXXX, the X's replaced by QTemporaryDir.
        m_folder.emplace(TestEnvironment::home() + QLatin1Char('/') + m_folderPrefix + QStringLiteral("-XXXXXX"));
        if (!m_folder->isValid())
            qFatal("cannot make a folder under %s: %s", qPrintable(TestEnvironment::home()),
                   qPrintable(m_folder->errorString()));
        UserFolders::mark(m_folder->path());
    }
    return m_folder->path();
}

QString DialogTestFixture::filePath(const QString &relative) const
{
    return folder() + QLatin1Char('/') + relative;
}

QString DialogTestFixture::makeFolder(const QString &relative) const
{
    const QString path = filePath(relative);
    if (!QDir().mkpath(path))
        qFatal("cannot make the folder %s", qPrintable(path));
    return path;
}

void DialogTestFixture::rearm(int timeoutMs, std::source_location armedAt)
{
    // Resetting first ends the old watchdog and joins its deadline thread before the new one
    // starts its own timer and thread.
    m_watchdog.reset();
    m_watchdog.emplace(timeoutMs, armedAt);
}

bool DialogTestFixture::watchdogExpired() const
{
    return m_watchdog->expired();
}

QString DialogTestFixture::showForPicture(QWidget *widget, const QString &name)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget)) {
        QTest::qFail(qPrintable(QStringLiteral("%1: the window was never shown").arg(name)), __FILE__, __LINE__);
        return {};
    }
    return Screenshot::save(widget, name);
}
