#include "FolderEntries.h"

#include "MountPlaces.h"

#include <QByteArrayView>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::atomic<FolderEntries::ReadHook> readHook{nullptr};

using DirHandle = std::unique_ptr<DIR, int (*)(DIR *)>;

// The folder opened for reading, after the test's hook; null with the error code in error when it cannot be.
DirHandle openFolder(const QString &folder, int &error)
{
    DirHandle dir(nullptr, &::closedir);
    if (const FolderEntries::ReadHook hook = readHook.load()) {
        if ((error = hook(folder)) != 0)
            return dir;
    }
    dir.reset(::opendir(QFile::encodeName(folder).constData()));
    error = dir ? 0 : errno;
    return dir;
}

// What a look at the folder that ended with error (0 when it could read) says, once its drive is asked after:
// the folder a drive's mount left behind tells nothing of the drive's files.
int outcome(const QString &folder, int error)
{
    return MountPlaces::isAway(folder) ? ENOMEDIUM : error;
}

FolderEntries::Kind kindOf(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        return FolderEntries::Kind::Folder;
    if (S_ISREG(status.st_mode))
        return FolderEntries::Kind::File;
    return FolderEntries::Kind::Other;
}

} // namespace

bool FolderEntries::read(const QString &folder, QList<Entry> &entries, int *error, QList<Unnamed> *unnamed)
{
    entries.clear();
    if (unnamed)
        unnamed->clear();
    const auto failed = [&](int code) {
        entries.clear();
        if (unnamed)
            unnamed->clear();
        if (error)
            *error = code;
        return false;
    };
    int opened = 0;
    const DirHandle dir = openFolder(folder, opened);
    if (!dir)
        return failed(outcome(folder, opened));
    const int dirFd = ::dirfd(dir.get());
    for (;;) {
        // readdir tells the end from a failure only by errno.
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return failed(outcome(folder, errno));
            break;
        }
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        Kind kind = Kind::Other;
        switch (entry->d_type) {
        case DT_DIR:
            kind = Kind::Folder;
            break;
        case DT_REG:
            kind = Kind::File;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // A link counts as what it leads to; some file systems give no kinds at all.
            struct stat status
            {};
            if (::fstatat(dirFd, name, &status, 0) == 0)
                kind = kindOf(status);
            break;
        }
        default:
            break;
        }
        const QByteArrayView bytes(name);
        if (bytes.isValidUtf8())
            entries.append({QFile::decodeName(name), kind});
        else if (unnamed)
            unnamed->append({bytes.toByteArray(), kind});
    }
    // Asked after the reading: a mount that went while it ran leaves a reading of the folder below.
    if (const int code = outcome(folder, 0))
        return failed(code);
    if (error)
        *error = 0;
    return true;
}

int FolderEntries::probe(const QString &folder)
{
    int error = 0;
    const DirHandle dir = openFolder(folder, error);
    if (dir) {
        // The first block of names: a share that fails answers the open from its cache, but not this.
        errno = 0;
        if (!::readdir(dir.get()))
            error = errno;
    }
    return outcome(folder, error);
}

bool FolderEntries::isGone(const QString &path)
{
    struct stat status
    {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) == 0)
        return false;
    return (errno == ENOENT || errno == ENOTDIR) && !MountPlaces::isAway(path);
}

void FolderEntries::setReadHook(ReadHook hook)
{
    readHook.store(hook);
}
