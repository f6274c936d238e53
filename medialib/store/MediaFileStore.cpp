#include "MediaFileStore.h"

#include "BoundedEnd.h"
#include "FolderEntries.h"
#include "HiddenFileList.h"
#include "MediaImpl.h"
#include "MediaInfoFile.h"
#include "MediaLibraryDatabase.h"
#include "MediaLog.h"
#include "MessageBoxes.h"
#include "MountPlaces.h"
#include "PathCaseResolver.h"
#include "PathWorkers.h"
#include "UploadAccess.h"
#include "UploadIntf.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <climits>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

const QString kInfoSuffix = QStringLiteral(".mnfo");
const QString kThumbnailSuffix = QStringLiteral(".png");
// Beside the cache root, on its disk: the cache folders of folders that are gone wait here while they are
// removed, so that a rename that gives another folder that name meanwhile keeps its own.
const QString kRemovingSuffix = QStringLiteral(".removing");
// Beside the cache root: the places drives were seen mounted at (MountPlaces), so that a drive that is not
// there at the next start keeps what the store holds for its files.
const QString kMountPlacesSuffix = QStringLiteral(".mounts");
// Names longer than this are refused before any suffix is added: the longest name common file systems
// hold.
constexpr int kMaxNameLength = 255;
// The longest name in bytes when the folder's file system does not say: what Linux file systems hold.
constexpr qint64 kDefaultNameMaxBytes = NAME_MAX;
// The side of the thumbnail this store has always made; the views make and use their own 60 x 60 ones.
constexpr int kImageThumbnailSide = 100;
const QString kForbiddenCharacters = QStringLiteral("|><?*:\\/\"");
// At the program's end the worker stops at its next file, well within this; longer, a listing holds it.
constexpr int kEndWaitMs = 5000;

void warn(const QString &title, const QString &text)
{
    MessageBoxes::warning(QApplication::activeWindow(), title, text);
}

// An entry is there even when it is a link whose target is gone.
bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves a companion to the new name. Whatever already stands at the new name belongs to a file that is
// gone, so it is dropped rather than inherited.
void moveCompanion(const QString &from, const QString &to, bool isFolder)
{
    if (isFolder)
        QDir(to).removeRecursively();
    else
        QFile::remove(to);
    if (QFileInfo::exists(from) && !QFile::rename(from, to))
        mediaLog(LogSystem::LOG_WARNING, "MediaFileStore::renameMediaFile - cannot move %s", qUtf8Printable(from));
}

// Linux limits a name in bytes of its encoded form, not in characters: 255 characters with a suffix, or
// 128 characters of most non-Latin scripts, do not fit.
bool fitsNameLimit(const QString &folder, const QString &name)
{
    struct statvfs info
    {};
    const qint64 limit = ::statvfs(QFile::encodeName(folder).constData(), &info) == 0 && info.f_namemax > 0
                             ? qint64(info.f_namemax)
                             : kDefaultNameMaxBytes;
    return QFile::encodeName(name).size() <= limit;
}

std::atomic<MediaFileStore::StepHook> stepHook{nullptr};

void reachStep(MediaFileStore::Step step, const QString &path)
{
    if (const MediaFileStore::StepHook hook = stepHook.load())
        hook(step, path);
}

// Whether one path is the other or lies below it: a folder's rename moves the companions of all it holds.
bool onOnePath(const QString &a, const QString &b)
{
    const auto below = [](const QString &path, const QString &folder) {
        return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
    };
    return a == b || below(a, b) || below(b, a);
}

// A reference to a record for as long as an answer may still come: the copies an answer's function holds let it
// go when the answer is told, or when it never will be (the program ends first).
std::shared_ptr<MediaImpl> held(MediaImpl *record)
{
    record->addRef();
    return std::shared_ptr<MediaImpl>(record, [](MediaImpl *gone) { gone->release(); });
}

// The caller's answer, told only while the context it gave is there; without a context, always.
MediaFileStore::Done toldWhileThere(QObject *context, MediaFileStore::Done done)
{
    if (!context || !done)
        return done;
    return [context = QPointer<QObject>(context), done = std::move(done)](bool outcome) {
        if (context)
            done(outcome);
    };
}

void withdrawOnline(const QMap<uint, QString> &ids)
{
    UploadIntf *upload = UploadAccess::service();
    if (!upload) {
        mediaLog(LogSystem::LOG_ERROR, "MediaFileStore - no upload service to withdraw %d online copies",
                 int(ids.size()));
        return;
    }
    upload->removeUploadedFiles(ids);
    upload->release();
}

} // namespace

MediaFileStore::MediaFileStore()
    : m_cacheRoot(cacheRootPath())
    , m_worker(std::make_unique<QThreadPool>())
    , m_answers(std::make_unique<QObject>())
{
    m_worker->setMaxThreadCount(1);
    if (QCoreApplication *application = QCoreApplication::instance())
        m_answers->moveToThread(application->thread());
    if (!QDir().mkpath(m_cacheRoot))
        mediaLog(LogSystem::LOG_ERROR, "MediaFileStore - cannot create %s", qUtf8Printable(m_cacheRoot));
    MountPlaces::setMemoryFile(m_cacheRoot + kMountPlacesSuffix);
    // The store lives for the program: its worker must be done before the application object and the
    // program's statics go.
    qAddPostRoutine(&MediaFileStore::stopWorker);
}

void MediaFileStore::stopWorker()
{
    // What the worker has not reached by then is left: each information file costs a flush to the disk, and
    // thousands of them would hold the program's end for seconds.
    MediaFileStore *store = getInstance();
    store->m_quitting = true;
    // Answers still to come are told to no one: the windows they were for are gone.
    store->m_answers.reset();
    // A worker held past that by a listing a stalled share keeps is not waited for once the end is armed.
    if (!store->m_worker->waitForDone(kEndWaitMs)) {
        BoundedEnd::abandon("the information files' worker");
        store->m_worker->waitForDone();
    }
}

MediaFileStore::~MediaFileStore()
{
    m_quitting = true;
    m_worker->waitForDone();
}

MediaFileStore *MediaFileStore::getInstance()
{
    static MediaFileStore store;
    return &store;
}

QString MediaFileStore::cacheRootPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir(data + QStringLiteral("/Lumo")).absolutePath();
}

QString MediaFileStore::mirrorPath(const QString &mediaPath) const
{
    // Linux paths already begin with '/'; cleanPath keeps the join to one. ':' stays: dropping it would
    // give "a:b.jpg" and "ab.jpg" one information file.
    return QDir::cleanPath(m_cacheRoot + QLatin1Char('/') + mediaPath);
}

QString MediaFileStore::infoFilePath(const QString &mediaPath) const
{
    return mirrorPath(mediaPath) + kInfoSuffix;
}

QString MediaFileStore::thumbnailPath(const QString &mediaPath) const
{
    return mirrorPath(mediaPath) + kThumbnailSuffix;
}

bool MediaFileStore::hasInfoFile(const QString &mediaPath) const
{
    return QFileInfo::exists(infoFilePath(mediaPath));
}

bool MediaFileStore::hasThumbnail(const QString &mediaPath) const
{
    return QFileInfo::exists(thumbnailPath(mediaPath));
}

void MediaFileStore::makeCacheFolder(const QString &path)
{
    const QString mirror = mirrorPath(path);
    if (QFileInfo(mirror).isDir())
        return;
    QDir().mkpath(mirror);
    HiddenFileList::markHidden(cacheRootPath());
}

bool MediaFileStore::isSameFile(const QString &a, const QString &b)
{
    struct stat first
    {};
    struct stat second
    {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

bool MediaFileStore::writeInfo(MediaImpl *record)
{
    if (!record)
        return false;
    {
        QMutexLocker lock(&m_infoFileMutex);
        if (!writeInfoFileLocked(*record))
            return false;
    }
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    index->updateKeywords(record->path(), record->keywords());
    MediaLibraryDatabase::release();
    return true;
}

bool MediaFileStore::writeInfoFileLocked(MediaImpl &record) const
{
    QSaveFile file(infoFilePath(record.path()));
    if (!file.open(QIODevice::WriteOnly)) {
        mediaLog(LogSystem::LOG_ERROR, "MediaFileStore::writeInfo - cannot write %s: %s",
                 qUtf8Printable(file.fileName()), qUtf8Printable(file.errorString()));
        return false;
    }
    file.write(MediaInfoFile::toXml(record));
    if (!file.commit()) {
        mediaLog(LogSystem::LOG_ERROR, "MediaFileStore::writeInfo - cannot write %s: %s",
                 qUtf8Printable(file.fileName()), qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

void MediaFileStore::readInfo(MediaImpl *record)
{
    if (!record)
        return;
    QFile file(infoFilePath(record->path()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    MediaInfoFile::read(file, *record);
}

QList<std::pair<QString, QStringList>> MediaFileStore::storedKeywords()
{
    QList<std::pair<QString, QStringList>> stored;
    QDirIterator it(m_cacheRoot, {QLatin1Char('*') + kInfoSuffix}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString infoPath = it.next();
        // The mirror holds the media file's absolute path below the cache root.
        const QString mediaPath = infoPath.mid(m_cacheRoot.size()).chopped(kInfoSuffix.size());
        if (QFileInfo(mediaPath).isFile())
            stored.append({mediaPath, keywordsOf(mediaPath)});
    }
    return stored;
}

void MediaFileStore::makeImageThumbnail(MediaImpl *record)
{
    if (!record || record->mediaType() != MediaImpl::TYPE_IMAGE)
        return;
    const QImage image(record->path());
    if (image.isNull())
        return;
    image.scaled(kImageThumbnailSide, kImageThumbnailSide, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(thumbnailPath(record->path()));
}

void MediaFileStore::setStepHook(StepHook hook)
{
    stepHook.store(hook);
}

void MediaFileStore::setRenameHook(RenameHook hook, void *context)
{
    m_renameHook = hook;
    m_renameHookContext = context;
}

QString MediaFileStore::busyReason(MediaImpl *record) const
{
    return busyReason(record->path(), record->mediaType(), busyFiles());
}

QString MediaFileStore::busyReason(const QString &path, int mediaType, const BusyFiles &busy)
{
    if ((mediaType == MediaImpl::TYPE_IMAGE && path == busy.showingImage)
        || (mediaType == MediaImpl::TYPE_VIDEO && path == busy.playingVideo))
        return QObject::tr("This file is playing");
    if (!busy.thumbnailingVideo.isEmpty() && path == busy.thumbnailingVideo)
        return QObject::tr("Quillo is generating thumbnail for this file");
    return QString();
}

MediaFileStore::BusyFiles MediaFileStore::busyFiles() const
{
    return {m_showingImage, m_playingVideo, m_thumbnailingVideo};
}

bool MediaFileStore::isQueued(const QString &mediaPath)
{
    MediaImpl *fresh = new MediaImpl(mediaPath);
    getInstance()->readInfo(fresh);
    const bool queued = fresh->overallUploadStatus() == MediaImpl::STATUS_QUEUED;
    fresh->release();
    return queued;
}

void MediaFileStore::removeCompanions(const QString &mediaPath)
{
    QFile::remove(infoFilePath(mediaPath));
    QFile::remove(thumbnailPath(mediaPath));
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    index->removeFile(mediaPath);
    MediaLibraryDatabase::release();
}

QFuture<void> MediaFileStore::followChanges(const QStringList &added, const QStringList &removed)
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QFuture<void> rows = index->followChangesInBackground(added, removed,
                                                          [this](const QString &path) { return keywordsOf(path); });
    MediaLibraryDatabase::release();
    // The information files, each flushed to the disk, come after the index's few transactions: writing
    // thousands of them beside the index's commits would hold the index back for seconds. Nothing waits for
    // either: a wait on a job still queued would run it on the waiting thread, out of its turn.
    return rows.then(m_worker.get(), [this, added, removed] { followChangesOnDisk(added, removed); });
}

void MediaFileStore::followChangesOnDisk(const QStringList &added, const QStringList &removed)
{
    for (const QString &path : removed) {
        if (m_quitting)
            return;
        // A file that cannot be looked at now (its folder's mode taken away for a moment) keeps what it has.
        changeAfterLook(
            path, [&path] { return FolderEntries::isGone(path); },
            [this, &path] {
                QFile::remove(infoFilePath(path));
                QFile::remove(thumbnailPath(path));
            });
    }
    for (const QString &path : added) {
        if (m_quitting)
            return;
        changeAfterLook(
            path, [&path] { return QFileInfo(path).isFile(); },
            [this, &path] {
                // An information file already there (a file hidden and shown again keeps its own, the window may
                // have written one meanwhile) is the file's: it stays as it is.
                if (hasInfoFile(path))
                    return;
                // The date and size are left to be read when the row is shown, as the listing leaves them.
                auto *record = new MediaImpl(path);
                record->setType(MediaImpl::mediaTypeForPath(path));
                record->setSize(-1);
                record->setLastModified(QDateTime());
                writeInfoFileLocked(*record);
                record->release();
            });
    }
}

bool MediaFileStore::changeAfterLook(const QString &path, const std::function<bool()> &look,
                                     const std::function<void()> &change)
{
    quint64 ended = 0;
    {
        QMutexLocker lock(&m_infoFileMutex);
        ended = m_renamesEnded;
    }
    if (!look())
        return false;
    reachStep(Step::Looked, path);
    QMutexLocker lock(&m_infoFileMutex);
    if (!renameTouchedLocked(path, ended))
        change();
    return true;
}

bool MediaFileStore::renameTouchedLocked(const QString &path, quint64 ended) const
{
    return m_renamesEnded != ended
           || std::any_of(m_renamesUnderWay.cbegin(), m_renamesUnderWay.cend(),
                          [&path](const QString &renaming) { return onOnePath(path, renaming); });
}

QFuture<void> MediaFileStore::clearStrayCompanions(const QString &folder)
{
    return QtConcurrent::run(m_worker.get(), [this, folder] { clearStrayCompanionsOnDisk(folder); });
}

void MediaFileStore::clearStrayCompanionsOnDisk(const QString &folder)
{
    // What a run ended before it had removed.
    QDir(removingRoot()).removeRecursively();
    // The index names a folder in lower case: each folder of that name (the spellings differ in case only)
    // is looked over.
    for (const QString &spelling : PathCaseResolver().resolve(QDir::cleanPath(folder)))
        clearStrayCompanionsIn(spelling);
}

void MediaFileStore::clearStrayCompanionsIn(const QString &folder)
{
    const QDir media(QFileInfo(folder).absoluteFilePath());
    QList<FolderEntries::Entry> listed;
    // A folder that cannot be listed would make every entry look gone.
    if (!FolderEntries::read(media.absolutePath(), listed))
        return;
    QSet<QString> entries;
    for (const FolderEntries::Entry &entry : std::as_const(listed))
        entries.insert(entry.name);
    const bool foldersMayComeBack = mayHoldMountPoints(media.absolutePath());
    const QDir mirror(mirrorPath(media.absolutePath()));
    QStringList goneFolders;
    QDirIterator companions(mirror.absolutePath(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (companions.hasNext() && !m_quitting) {
        companions.next();
        const QString name = companions.fileName();
        // A folder's cache folder holds what the store keeps for everything below it. A link is no cache
        // folder: what it leads to is none of the store's.
        const bool isFolder = companions.fileInfo().isDir() && !companions.fileInfo().isSymLink();
        QString mediaName;
        if (isFolder && !foldersMayComeBack)
            mediaName = name;
        else if (!isFolder && name.endsWith(kInfoSuffix))
            mediaName = name.chopped(kInfoSuffix.size());
        else if (!isFolder && name.endsWith(kThumbnailSuffix))
            mediaName = name.chopped(kThumbnailSuffix.size());
        if (mediaName.isEmpty() || entries.contains(mediaName))
            continue;
        // Listed before the companions, the entry may have come since: it is looked at once more, and a rename
        // of the window's that gives it its companions meanwhile keeps them.
        const QString mediaPath = media.absoluteFilePath(mediaName);
        changeAfterLook(
            mediaPath, [&mediaPath] { return FolderEntries::isGone(mediaPath); },
            [&] {
                if (!isFolder) {
                    QFile::remove(mirror.absoluteFilePath(name));
                    return;
                }
                // Thousands of files are removed without the lock, once the folder is out of the way.
                const QString removing = removingRoot() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
                if (QDir().mkpath(removingRoot()) && QDir().rename(mirror.absoluteFilePath(name), removing))
                    goneFolders.append(removing);
                else
                    mediaLog(LogSystem::LOG_WARNING, "MediaFileStore::clearStrayCompanions - cannot move %s aside",
                             qUtf8Printable(mirror.absoluteFilePath(name)));
            });
    }
    for (const QString &gone : std::as_const(goneFolders))
        QDir(gone).removeRecursively();
    // Nothing is left beside the cache root once they are gone.
    if (!goneFolders.isEmpty())
        QDir().rmdir(removingRoot());
}

QString MediaFileStore::removingRoot() const
{
    return m_cacheRoot + kRemovingSuffix;
}

bool MediaFileStore::mayHoldMountPoints(const QString &folder)
{
    const QString path = QDir::cleanPath(folder);
    // The desktop mounts a stick or a card in the user's folder below /media (older systems in /media
    // itself), disks mounted by hand go into /mnt, and below /run are the places some desktops mount sticks
    // in, and the user's network shares and phones, all made anew at each start.
    const QString media = QStringLiteral("/media");
    const QString run = QStringLiteral("/run");
    return path == media || QFileInfo(path).absolutePath() == media || path == QLatin1String("/mnt") || path == run
           || path.startsWith(run + QLatin1Char('/'));
}

void MediaFileStore::removeMediaFile(MediaImpl *record, QObject *context, Done done)
{
    if (!record) {
        if (done)
            done(false);
        return;
    }
    removeMediaFile(record->path(), false, context, std::move(done));
}

void MediaFileStore::removeMediaFile(const QString &path, bool removeOnline, QObject *context, Done done)
{
    answerOnGuiThread<FileRemoval>(
        path,
        [this, path, busy = busyFiles(), removeOnline] { return removeFileAndCompanions(path, busy, removeOnline); },
        [path, removeOnline, done = toldWhileThere(context, std::move(done))](const FileRemoval &removal) {
            if (!removal.removed) {
                warn(removal.refusalTitle, removal.refusalText);
            } else {
                MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
                index->removeFile(path);
                MediaLibraryDatabase::release();
                if (removeOnline)
                    withdrawOnline(removal.onlineIds);
            }
            if (done)
                done(removal.removed);
        });
}

template<typename Result>
void MediaFileStore::answerOnGuiThread(const QString &path, std::function<Result()> work,
                                       std::function<void(const Result &)> answer)
{
    if (!m_answers)
        return;
    PathWorkers::answerTo(m_answers.get(), PathWorkers::run(path, std::move(work)), std::move(answer));
}

QStringList MediaFileStore::keywordsOf(const QString &mediaPath)
{
    MediaImpl *fresh = new MediaImpl(mediaPath);
    readInfo(fresh);
    const QStringList keywords = fresh->keywords();
    fresh->release();
    return keywords;
}

QMap<uint, QString> MediaFileStore::uploadedIds(const QString &mediaPath)
{
    MediaImpl *fresh = new MediaImpl(mediaPath);
    readInfo(fresh);
    const QMap<uint, QString> ids = uploadedIds(*fresh);
    fresh->release();
    return ids;
}

QMap<uint, QString> MediaFileStore::uploadedIds(MediaImpl &read)
{
    QMap<uint, QString> ids;
    const std::pair<uint, QString> candidates[] = {{MediaImpl::SERVICE_DROPBOX, read.dropboxID()},
                                                   {MediaImpl::SERVICE_PICASA, read.picasaID()},
                                                   {MediaImpl::SERVICE_YOUTUBE, read.youtubeID()},
                                                   {MediaImpl::SERVICE_FACEBOOK, read.facebookID()},
                                                   {MediaImpl::SERVICE_TWITPIC, read.twitpicID()}};
    for (const auto &[service, id] : candidates) {
        if (!id.isEmpty())
            ids.insert(service, id);
    }
    return ids;
}

bool MediaFileStore::removeOnlineCopies(const QString &mediaPath)
{
    withdrawOnline(uploadedIds(mediaPath));
    return true;
}

void MediaFileStore::withdrawOnlineCopies(const QMap<uint, QString> &ids)
{
    withdrawOnline(ids);
}

void MediaFileStore::removeMediaFileAndLinks(MediaImpl *record, bool removeOnline, QObject *context, Done done)
{
    if (!record) {
        if (done)
            done(false);
        return;
    }
    // The identifiers live in the information file, which the removal deletes: they are read before it.
    removeMediaFile(record->path(), removeOnline, context, std::move(done));
}

MediaFileStore::FileRemoval MediaFileStore::removeFileAndCompanions(const QString &path, const BusyFiles &busy,
                                                                    bool readOnlineIds)
{
    FileRemoval removal;
    const auto dropCompanions = [this, &path] {
        QFile::remove(infoFilePath(path));
        QFile::remove(thumbnailPath(path));
    };
    const auto gone = [&path] { return FolderEntries::isGone(path); };
    if (changeAfterLook(path, gone, dropCompanions)) {
        removal.removed = true;
        return removal;
    }
    MediaImpl *fresh = new MediaImpl(path);
    const auto done = qScopeGuard([fresh] { fresh->release(); });
    const QString reason = busyReason(path, fresh->mediaType(), busy);
    if (!reason.isEmpty()) {
        removal.refusalTitle = QObject::tr("Remove failed");
        removal.refusalText = reason;
        return removal;
    }
    readInfo(fresh);
    if (fresh->overallUploadStatus() == MediaImpl::STATUS_QUEUED) {
        removal.refusalTitle = QObject::tr("File error");
        removal.refusalText = QObject::tr("This file is in upload queue");
        return removal;
    }
    if (readOnlineIds)
        removal.onlineIds = uploadedIds(*fresh);
    const auto removedOrGone = [&path] { return QFile::remove(path) || FolderEntries::isGone(path); };
    if (changeAfterLook(path, removedOrGone, dropCompanions)) {
        removal.removed = true;
        return removal;
    }
    removal.onlineIds.clear();
    removal.refusalTitle = QObject::tr("File error");
    removal.refusalText = QObject::tr("Delete file failed.\nThis file may be read-only or in use.");
    return removal;
}

bool MediaFileStore::isValidFileName(const QString &name)
{
    for (const QChar c : name) {
        if (kForbiddenCharacters.contains(c))
            return false;
    }
    return true;
}

void MediaFileStore::callRenameHook(const MediaImpl *record, bool after, bool refresh)
{
    if (m_renameHook)
        m_renameHook(m_renameHookContext, record, after, refresh);
}

void MediaFileStore::renameMediaFile(MediaImpl *record, const QString &newName, bool refresh, QObject *context,
                                     Done done)
{
    const auto refuse = [&done](const QString &title, const QString &text) {
        if (!title.isEmpty())
            warn(title, text);
        if (done)
            done(false);
    };
    if (!record || newName.isEmpty())
        return refuse(QString(), QString());
    const QString oldPath = record->path();
    // Told from the text alone: the file itself is looked at on its mount's threads.
    const QFileInfo old(oldPath);
    const bool isFolder = record->mediaType() == MediaImpl::TYPE_FOLDER;
    // A folder's whole name is its name; "Trip.2020" renamed to "Trip" is a real change.
    const QString currentName = isFolder ? old.fileName() : old.completeBaseName();
    if (newName.compare(currentName, Qt::CaseInsensitive) == 0)
        return refuse(QString(), QString());
    if (!isValidFileName(newName)) {
        return refuse(QObject::tr("Rename failed"),
                      QObject::tr("File name cannot contain following characters:\n\" / \\ : * ? < > |"));
    }
    if (newName.size() > kMaxNameLength)
        return refuse(QObject::tr("Rename failed"), QObject::tr("File name is limited to 255 characters in length"));
    const QString busy = busyReason(record);
    if (!busy.isEmpty())
        return refuse(QObject::tr("Rename failed"), busy);
    QString target = newName;
    if (!isFolder && !old.suffix().isEmpty())
        target += QLatin1Char('.') + old.suffix();

    // Refusals found on the disk (a name too long there, a file queued for upload) change nothing and leave the
    // hook uncalled, as those above do; the move starts with the hook, once they are looked at. A caller gone
    // by then no longer asks for it: nothing has changed yet.
    const bool hasContext = context != nullptr;
    answerOnGuiThread<Renaming>(
        oldPath, [this, oldPath, newName, target, isFolder] { return checkRename(oldPath, newName, target, isFolder); },
        [this, record = held(record), target, isFolder, refresh, hasContext, caller = QPointer<QObject>(context),
         done = std::move(done)](const Renaming &check) mutable {
            if (hasContext && !caller)
                return;
            if (!check.renamed) {
                if (!check.refusalTitle.isEmpty())
                    warn(check.refusalTitle, check.refusalText);
                if (done)
                    done(false);
                return;
            }
            moveMediaFile(record, target, isFolder, refresh, toldWhileThere(caller, std::move(done)));
        });
}

void MediaFileStore::moveMediaFile(std::shared_ptr<MediaImpl> record, const QString &target, bool isFolder,
                                   bool refresh, Done done)
{
    const QString oldPath = record->path();
    callRenameHook(record.get(), false, false);
    // Once the file may move, the record, the index and the hook follow whatever the disk did, the caller there
    // or not.
    answerOnGuiThread<Renaming>(
        oldPath, [this, oldPath, target, isFolder] { return moveOnDisk(oldPath, target, isFolder); },
        [this, record, oldPath, isFolder, refresh, done = std::move(done)](const Renaming &renaming) {
            if (!renaming.renamed) {
                if (!renaming.refusalTitle.isEmpty())
                    warn(renaming.refusalTitle, renaming.refusalText);
                callRenameHook(record.get(), true, false);
                if (done)
                    done(false);
                return;
            }
            record->setPath(renaming.newPath);
            MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
            if (isFolder)
                index->renameFolder(renaming.newPath, oldPath);
            else
                index->renameFile(renaming.newPath, oldPath, renaming.keywords);
            MediaLibraryDatabase::release();
            callRenameHook(record.get(), true, refresh);
            if (done)
                done(true);
        });
}

MediaFileStore::Renaming MediaFileStore::checkRename(const QString &oldPath, const QString &newName,
                                                     const QString &target, bool isFolder)
{
    Renaming renaming;
    const QFileInfo old(oldPath);
    if (old.isSymLink() && newName.compare(old.fileName(), Qt::CaseInsensitive) == 0)
        return renaming;
    // A file's companions carry its name with a suffix of their own: a name that fits while they do not would
    // leave the title and keywords under the old name.
    const QStringList companions = isFolder ? QStringList{target}
                                            : QStringList{target + kInfoSuffix, target + kThumbnailSuffix};
    const bool companionsFit = std::all_of(companions.cbegin(), companions.cend(),
                                           [this](const QString &name) { return fitsNameLimit(m_cacheRoot, name); });
    if (!fitsNameLimit(old.absolutePath(), target) || !companionsFit) {
        renaming.refusalTitle = QObject::tr("Rename failed");
        renaming.refusalText = QObject::tr("File name is limited to 255 characters in length");
        return renaming;
    }
    if (isQueued(oldPath)) {
        renaming.refusalTitle = QObject::tr("File error");
        renaming.refusalText = QObject::tr("This file is in upload queue");
        return renaming;
    }
    renaming.renamed = true;
    return renaming;
}

MediaFileStore::Renaming MediaFileStore::moveOnDisk(const QString &oldPath, const QString &target, bool isFolder)
{
    Renaming renaming;
    const QFileInfo old(oldPath);
    if (!isFolder) {
        // ExistingOnly: a file that vanished meanwhile must not come back as an empty one.
        QFile probe(oldPath);
        if (!probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
            renaming.refusalTitle = QObject::tr("File error");
            renaming.refusalText = entryExists(oldPath) ? QObject::tr("This file is in use")
                                                        : QObject::tr("Rename failed:\n%1").arg(probe.errorString());
            return renaming;
        }
    }
    const QString newPath = old.absoluteDir().absoluteFilePath(target);
    // The worker's looks for gone files leave both names' companions alone until they have moved
    // (changeAfterLook).
    {
        QMutexLocker lock(&m_infoFileMutex);
        m_renamesUnderWay << oldPath << newPath;
    }
    QFile entry(oldPath);
    const bool moved = entry.rename(newPath);
    if (moved)
        reachStep(Step::FileMoved, oldPath);
    QMutexLocker lock(&m_infoFileMutex);
    const auto ended = qScopeGuard([&] {
        m_renamesUnderWay.removeOne(oldPath);
        m_renamesUnderWay.removeOne(newPath);
        ++m_renamesEnded;
    });
    if (!moved) {
        renaming.refusalTitle = QObject::tr("File error");
        renaming.refusalText = QObject::tr("Rename failed:\n%1").arg(entry.errorString());
        return renaming;
    }
    renaming.renamed = true;
    renaming.newPath = newPath;
    if (isFolder) {
        moveCompanion(mirrorPath(oldPath), mirrorPath(newPath), true);
    } else {
        renaming.keywords = keywordsOf(oldPath);
        moveCompanion(infoFilePath(oldPath), infoFilePath(newPath), false);
        moveCompanion(thumbnailPath(oldPath), thumbnailPath(newPath), false);
    }
    return renaming;
}
