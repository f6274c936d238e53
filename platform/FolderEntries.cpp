#include "FolderEntries.h"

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
    if (const ReadHook hook = readHook.load()) {
        if (const int code = hook(folder))
            return failed(code);
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(folder).constData()), &::closedir);
    if (!dir)
        return failed(errno);
    const int dirFd = ::dirfd(dir.get());
    for (;;) {
        // readdir tells the end from a failure only by errno.
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return failed(errno);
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
    if (error)
        *error = 0;
    return true;
}

bool FolderEntries::isGone(const QString &path)
{
    struct stat status
    {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

void FolderEntries::setReadHook(ReadHook hook)
{
    readHook.store(hook);
}
