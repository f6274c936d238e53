#pragma once

#include "DialogWatchdog.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <source_location>

class QWidget;

// What each test function of a dialog's test starts from: a watchdog over the dialogs the function opens, and
// a folder of the function's own under the test's HOME, both gone when the function ends:
//     std::optional<DialogTestFixture> m_fixture;
//     void init() { m_fixture.emplace(QStringLiteral("Media")); }
//     void cleanup() { m_fixture.reset(); }
// The folder ("<prefix>-XXXXXX") is made when it is first asked for, so a test that needs none makes none; it
// is the user's to the guard over the GUI thread's file system calls (UserFolders).
class DialogTestFixture
{
public:
    explicit DialogTestFixture(const QString &folderPrefix = QStringLiteral("Dialog"),
                               int watchdogMs = DialogWatchdog::kDefaultTimeoutMs,
                               std::source_location armedAt = std::source_location::current());
    ~DialogTestFixture();
    DialogTestFixture(const DialogTestFixture &) = delete;
    DialogTestFixture &operator=(const DialogTestFixture &) = delete;

    // The function's folder; ends the test when it cannot be made.
    QString folder() const;
    QString filePath(const QString &relative) const;
    // The folder at relative below the function's folder, made with those on its way; ends the test when it
    // cannot be made.
    QString makeFolder(const QString &relative) const;

    // Arms the watchdog anew with another time limit, for a function that opens dialogs for longer.
    void rearm(int timeoutMs, std::source_location armedAt = std::source_location::current());
    bool watchdogExpired() const;

    // Shows the widget, waits until the window is on the screen and saves its picture for a person to look
    // at (Screenshot). On failure the current test is failed with the reason and an empty path comes back.
    static QString showForPicture(QWidget *widget, const QString &name);

private:
    QString m_folderPrefix;
    std::optional<DialogWatchdog> m_watchdog;
    mutable std::optional<QTemporaryDir> m_folder;
};
