#pragma once

#include <QProcessEnvironment>
#include <QString>

class QProcess;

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
    // Preloads the guard over file calls (tests/support/guard, found through QUILLO_FILE_CALL_GUARD) into the
    // program started with env, holding its calls as holds says ("open,stat=/folder;..."), for the program's life.
    static void holdFiles(QProcessEnvironment *env, const QString &holds);
    // What a start of this user's that does not come as far as expected was doing, for the failure's message:
    // its error output so far, the last lines of its logs, and the stacks of all its threads where gdb is
    // installed (a hang that comes once in many loaded runs is otherwise gone with the test's folder).
    QByteArray hangReport(QProcess &program) const;

private:
    QString m_home;
    QString m_runtime;
};
