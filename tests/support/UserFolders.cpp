/*
 * Forwards each folder to FileCallGuard as the bytes of its file name, so that marks, holds,
 * waiting counts and call counts are all keyed by the encoded path.
 */
#include "UserFolders.h"

#include "SettingImpl.h"

#include <QFile>

namespace {

std::string bytesOf(const QString &folder)
{
    // The encoded name is the byte form the system is given, so the guard compares the same bytes
    // the program's own file calls pass.
    return QFile::encodeName(folder).toStdString();
}

} // namespace

void UserFolders::mark(const QString &folder)
{
    FileCallGuard::watch(bytesOf(folder));
}

void UserFolders::unmark(const QString &folder)
{
    FileCallGuard::forget(bytesOf(folder));
}

void UserFolders::unmarkAll()
{
    FileCallGuard::forgetAll();
    // forgetAll drops the media folder's mark as well, so it is put back at once.
    markMediaFolder();
}

void UserFolders::markMediaFolder()
{
    mark(SettingImpl::defaultMediaFolder());
}

void UserFolders::hold(const QString &folder, unsigned calls)
{
    FileCallGuard::hold(bytesOf(folder), calls);
}

void UserFolders::release(const QString &folder)
{
    FileCallGuard::release(bytesOf(folder));
}

void UserFolders::releaseAll()
{
    FileCallGuard::releaseAll();
}

int UserFolders::waiting(const QString &folder)
{
    return FileCallGuard::waiting(bytesOf(folder));
}

unsigned long UserFolders::seen(const QString &folder, unsigned calls)
{
    return FileCallGuard::seen(bytesOf(folder), calls);
}
