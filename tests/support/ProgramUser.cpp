#include "ProgramUser.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

ProgramUser::ProgramUser(const QString &name, const QString &runtime)
{
    const QString root = TestEnvironment::root() + QStringLiteral("/") + name;
    m_home = root + QStringLiteral("/home");
    m_runtime = runtime.isEmpty() ? root + QStringLiteral("/run") : runtime;
    QDir().mkpath(m_home);
    QDir().mkpath(m_runtime);
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ProgramUser::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    return env;
}
