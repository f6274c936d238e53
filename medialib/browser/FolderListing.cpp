/*
 * Reads a folder into a FolderListing, off the GUI thread, and says what type the library shows a
 * path as. The reading takes the folder's stamp first, then its entries. It keeps every non-dot,
 * unhidden file or folder name for comparison. It counts the shown kinds among names that have no
 * text, and with withEntries it builds each group's sorted absolute paths. newRecord turns an
 * entry into a row's record.
 */
#include "FolderListing.h"

#include "FolderEntries.h"
#include "FolderWatch.h"
#include "HiddenFileList.h"
#include "MediaImpl.h"
#include "MediaLibSortFilterModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

const QStringList kImagePatterns = {QStringLiteral("*.jpg"),  QStringLiteral("*.jpeg"), QStringLiteral("*.jpe"),
                                    QStringLiteral("*.jfif"), QStringLiteral("*.png"),  QStringLiteral("*.bmp"),
                                    QStringLiteral("*.tiff"), QStringLiteral("*.tif")};
const QStringList kVideoPatterns = {QStringLiteral("*.avi"), QStringLiteral("*.wmv")};

// Each pattern's leading '*' is dropped, so "*.jpg" matches any path ending in ".jpg". The match
// is case-sensitive, which is why callers pass a lower-cased path.
bool endsWithPattern(const QString &lowerPath, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        if (lowerPath.endsWith(QStringView(pattern).mid(1)))
            return true;
    }
    return false;
}

} // namespace

bool FolderListing::isImagePath(const QString &lowerPath)
{
    return endsWithPattern(lowerPath, kImagePatterns);
}

bool FolderListing::isVideoPath(const QString &lowerPath)
{
    return endsWithPattern(lowerPath, kVideoPatterns);
}

int FolderListing::typeOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return MediaImpl::TYPE_FOLDER;
    // An entry that exists but is neither folder nor file, or one that is not there at all, gets
    // no row.
    if (!info.isFile())
        return kNotShown;
    const QString lower = path.toLower();
    if (isImagePath(lower))
        return MediaImpl::TYPE_IMAGE;
    return isVideoPath(lower) ? int(MediaImpl::TYPE_VIDEO) : kNotShown;
}

MediaImpl *FolderListing::newRecord(const QString &path, int type)
{
    auto *media = new MediaImpl(path);
    media->setType(type);
    // A folder keeps what the record's constructor gave it. A file's size of -1 and null date mark
    // them as still to be read.
    if (type != MediaImpl::TYPE_FOLDER) {
        media->setSize(-1);
        media->setLastModified(QDateTime());
    }
    return media;
}

FolderListing FolderListing::read(const QString &folder, bool withEntries)
{
    FolderListing listing;
    listing.stamp = QFileInfo(folder).lastModified();
    QList<FolderEntries::Entry> found;
    QList<FolderEntries::Unnamed> unnamed;
    // On failure the names and entries stay empty and stampStepMs stays 0, so FolderWatch keeps
    // its own step.
    if (!FolderEntries::read(folder, found, nullptr, &unnamed)) {
        listing.unreadable = true;
        return listing;
    }
    for (const FolderEntries::Unnamed &entry : std::as_const(unnamed)) {
        // The suffix that makes a file an image or a video is plain ASCII whatever the rest of the name.
        const QString lower = QString::fromLatin1(entry.name).toLower();
        // Dot names are skipped here as in the named entries below. Only a folder, or a file with
        // an image or video suffix, adds to the count.
        if (!entry.name.startsWith('.')
            && (entry.kind == FolderEntries::Kind::Folder
                || (entry.kind == FolderEntries::Kind::File && (isImagePath(lower) || isVideoPath(lower)))))
            ++listing.unshown;
    }
    // Folders (links to folders too) and files that exist count, without the names that begin with a dot,
    // as the directory filters AllEntries and NoDotAndDotDot have them.
    const QSet<QString> hidden = HiddenFileList::names(folder);
    QStringList folders, images, videos;
    for (const FolderEntries::Entry &entry : std::as_const(found)) {
        const QString &name = entry.name;
        if (entry.kind == FolderEntries::Kind::Other || name.startsWith(QLatin1Char('.')) || hidden.contains(name))
            continue;
        // Names take every visible file, shown type or not, so a new text file is also a change
        // the freshness checks see.
        listing.names.append(name);
        if (!withEntries)
            continue;
        if (entry.kind == FolderEntries::Kind::Folder) {
            folders.append(name);
        } else {
            const QString lower = name.toLower();
            if (isImagePath(lower))
                images.append(name);
            else if (isVideoPath(lower))
                videos.append(name);
        }
    }
    listing.stampStepMs = FolderWatch::stampResolutionMs(folder);
    if (!withEntries)
        return listing;
    const QDir dir(folder);
    const auto add = [&](QStringList &names, int type) {
        // Each group is sorted on its own, so folders come first whatever their names.
        MediaLibSortFilterModel::sortNames(names);
        for (const QString &name : std::as_const(names))
            listing.entries.append({dir.absoluteFilePath(name), type});
    };
    add(folders, MediaImpl::TYPE_FOLDER);
    add(images, MediaImpl::TYPE_IMAGE);
    add(videos, MediaImpl::TYPE_VIDEO);
    return listing;
}
