#pragma once

#include <QProcessEnvironment>
#include <QString>

// A user of their own for one start of the real program: home, data, config and runtime folders below the
// test's root, and the environment that hands them to the program.
class ProgramUser
{
public:
    // Makes the folders; a runtime folder given is shared (a second instance meets the first there).
    explicit ProgramUser(const QString &name, const QString &runtime = QString());

    QString home() const { return m_home; }
    QString runtime() const { return m_runtime; }
    // The test's own environment with this user's folders in place of its own.
    QProcessEnvironment environment() const;

private:
    QString m_home;
    QString m_runtime;
};
