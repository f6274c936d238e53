#include "MediaLibraryDatabase.h"

#include "BoundedEnd.h"
#include "IndexWriter.h"
#include "LumoSystem.h"
#include "MediaFileStore.h"
#include "MediaLog.h"
#include "MountPlaces.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPromise>
#include <QSqlDatabase>
#include <QThread>

namespace {

const QString kFileName = QStringLiteral("MediaSearch_v1.db3");
// What a test's wait for the writer allows: every job a test hands over, on a loaded machine.
constexpr int kWriteWaitMs = 60000;

MediaLibraryDatabase *instance = nullptr;
QMutex countMutex;

template<typename T>
QFuture<T> finished(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

} // namespace

MediaLibraryDatabase::MediaLibraryDatabase(QObject *parent)
    : QObject(parent)
    , m_thread(QThread::currentThread())
{
    // The store is taken here, on this thread: its keywords fill a new index after a damaged one.
    MediaFileStore *store = MediaFileStore::getInstance();
    m_writer = std::make_unique<IndexWriter>(databasePath(), [store] { return store->storedKeywords(); });
    // The index lives for the program, so nothing else waits for its writer at exit: one still at work when the
    // application object goes would use the SQL driver as the program's statics are torn down. A program that
    // never runs its event loop to the end (a test) stops it as its application object goes.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MediaLibraryDatabase::finishAtQuit);
    // Post routines run last added first, and the SQL module adds its own, which closes every connection, as its
    // drivers are first asked for: asked for here, so that the writer has ended by the time that one runs.
    QSqlDatabase::drivers();
    qAddPostRoutine(&MediaLibraryDatabase::stopWriter);
}

MediaLibraryDatabase::~MediaLibraryDatabase()
{
    // A writer still at work past its deadline (a folder's listing that hangs) is left to the process's end:
    // deleting it would pull its state from under its thread.
    if (!m_writer->stop(kQuitDeadlineMs))
        static_cast<void>(m_writer.release());
}

void MediaLibraryDatabase::stopWriter()
{
    // A writer that does not end (a listing a stalled share holds) would find its connection closed by the
    // SQL module's post routine, which runs next: the process ends first when its end is armed.
    if (instance && !instance->m_writer->stop(kQuitDeadlineMs))
        BoundedEnd::abandon("the keyword index's writer");
}

void MediaLibraryDatabase::finishAtQuit()
{
    if (!m_writer->finish(kQuitDeadlineMs))
        mediaLog(LogSystem::LOG_ERROR,
                 "MediaLibraryDatabase - the index's writer did not finish within %d ms; what it has not stored "
                 "by the program's end is lost",
                 kQuitDeadlineMs);
}

bool MediaLibraryDatabase::usable() const
{
    if (QThread::currentThread() != m_thread) {
        mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase - called from a thread that does not own the index");
        return false;
    }
    return true;
}

bool MediaLibraryDatabase::isOpened() const
{
    return m_writer->opened().result();
}

MediaLibraryDatabase *MediaLibraryDatabase::getInstance()
{
    if (!instance)
        instance = new MediaLibraryDatabase;
    addRef();
    return instance;
}

void MediaLibraryDatabase::addRef()
{
    QMutexLocker lock(&countMutex);
    if (instance)
        ++instance->m_userCount;
}

void MediaLibraryDatabase::release()
{
    countMutex.lock();
    if (!instance) {
        countMutex.unlock();
        return;
    }
    const bool last = --instance->m_userCount == 0;
    countMutex.unlock();
    if (last) {
        delete instance;
        instance = nullptr;
    }
}

int MediaLibraryDatabase::userCount() const
{
    QMutexLocker lock(&countMutex);
    return m_userCount;
}

QString MediaLibraryDatabase::databasePath()
{
    return LumoSystem::documentsFolder() + QStringLiteral("/Media Library/") + kFileName;
}

bool MediaLibraryDatabase::addFile(const QFileInfo &file, const QStringList &keywords)
{
    if (!usable())
        return false;
    m_writer->write(IndexWrite::addFile(file, keywords, "addFile"));
    return true;
}

bool MediaLibraryDatabase::addFileByPath(const QString &path, const QStringList &keywords)
{
    return addFile(QFileInfo(path), keywords);
}

bool MediaLibraryDatabase::updateKeywords(const QFileInfo &file, const QStringList &keywords)
{
    if (!usable())
        return false;
    m_writer->write(IndexWrite::updateKeywords(file, keywords));
    return true;
}

bool MediaLibraryDatabase::updateKeywords(const QString &path, const QStringList &keywords)
{
    return updateKeywords(QFileInfo(path), keywords);
}

void MediaLibraryDatabase::removeFile(const QFileInfo &file)
{
    if (usable())
        m_writer->write(IndexWrite::removeFile(file));
}

void MediaLibraryDatabase::removeFile(const QString &path)
{
    removeFile(QFileInfo(path));
}

void MediaLibraryDatabase::renameFile(const QString &newPath, const QString &oldPath, const QStringList &newKeywords)
{
    if (usable())
        m_writer->write(IndexWrite::renameFile(newPath, oldPath, newKeywords));
}

void MediaLibraryDatabase::renameFolder(const QString &newPath, const QString &oldPath)
{
    // Only the letter case changed: the rows already stand for the new name.
    if (!usable() || QDir(newPath).absolutePath().toLower() == QDir(oldPath).absolutePath().toLower())
        return;
    m_writer->write(IndexWrite::renameFolder(newPath, oldPath));
}

void MediaLibraryDatabase::removeFolder(const QDir &folder)
{
    removeFolder(folder.absolutePath());
}

void MediaLibraryDatabase::removeFolder(const QString &path)
{
    // The user deleted it: a drive mounted there before is no longer awaited, and what the store keeps below it
    // goes as for any folder gone.
    MountPlaces::forget(path);
    if (usable())
        m_writer->write(IndexWrite::removeFolder(path));
}

void MediaLibraryDatabase::setSyncGiveUpAfter(qint64 ms)
{
    m_writer->setGiveUpAfter(ms);
}

bool MediaLibraryDatabase::waitForWrites()
{
    return usable() && m_writer->waitForJobs(kWriteWaitMs);
}

QFuture<QStringList> MediaLibraryDatabase::syncFolderInBackground(const QDir &folder)
{
    if (!usable())
        return finished(QStringList());
    return m_writer->syncFolder(folder.absolutePath(), m_syncReadHook, m_syncBusyHook);
}

QFuture<void> MediaLibraryDatabase::followChangesInBackground(const QStringList &added, const QStringList &removed,
                                                              std::function<QStringList(const QString &)> keywordsOf)
{
    if (!usable()) {
        QPromise<void> nothing;
        nothing.start();
        nothing.finish();
        return nothing.future();
    }
    return m_writer->followChanges(added, removed, std::move(keywordsOf), m_syncBusyHook);
}

QStringList MediaLibraryDatabase::parseKeywords(const QString &text) const
{
    static const QString kSpecial = QStringLiteral("_%[]");
    QStringList words;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString escaped;
        for (const QChar c : trimmed) {
            if (kSpecial.contains(c))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        if (!words.contains(escaped))
            words.append(escaped);
    }
    return words;
}

QFuture<MediaLibraryDatabase::Hits> MediaLibraryDatabase::searchKeywords(const QStringList &words)
{
    if (!usable())
        return finished(Hits{{}, true});
    QStringList patterns;
    for (const QString &word : words)
        patterns.append(QLatin1Char('%') + word.toLower() + QLatin1Char('%'));
    if (patterns.isEmpty())
        return finished(Hits{});
    return m_writer->search(patterns);
}

QFuture<MediaLibraryDatabase::Hits> MediaLibraryDatabase::searchKeyword(const QString &text)
{
    return searchKeywords({text});
}
