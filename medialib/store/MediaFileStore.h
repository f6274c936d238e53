#pragma once

#include <QFuture>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class MediaImpl;
class QObject;
class QThreadPool;

// The companions the program keeps for each media file outside the media folder (an XML information file
// and a PNG thumbnail, in a hidden cache tree that mirrors the file's absolute path), the three paths that
// are busy (the image shown full-size, the video playing, the video being thumbnailed), and the guarded
// removal and renaming of media files with their companions and keyword-index rows. One process-wide
// store, used on the GUI thread; the thumbnail threads call only thumbnailPath and hasThumbnail, and the
// store's own worker (followChanges) only reads and writes information files and thumbnails. A removal or a
// rename looks at the user's file on the threads of its mount (a share may stall) and is told back on the GUI
// thread when the file's disk answers.
class MediaFileStore
{
public:
    // Told on the GUI thread once a removal or rename is over and its message shown: whether the file was
    // removed (or found gone), or renamed. Not told when the context given with it went meanwhile.
    using Done = std::function<void(bool)>;
    // Called with the record being renamed and after false when a rename is about to start, and with after
    // true when it is over (refresh as the caller asked on success, false on failure).
    using RenameHook = void (*)(void *context, const MediaImpl *record, bool after, bool refresh);

    static MediaFileStore *getInstance();
    // The cache root: "Lumo" in the per-user application data folder.
    static QString cacheRootPath();

    QString mirrorPath(const QString &mediaPath) const;
    QString infoFilePath(const QString &mediaPath) const;
    QString thumbnailPath(const QString &mediaPath) const;
    bool hasInfoFile(const QString &mediaPath) const;
    bool hasThumbnail(const QString &mediaPath) const;
    // Makes sure the mirror folder of path exists; creating it marks the cache root hidden.
    void makeCacheFolder(const QString &path);

    // Replaces the record's information file atomically, then its rows in the keyword index. False, with
    // the old file and rows left as they were, when the file cannot be written (no mirror folder, a name too
    // long for an information file, a full or read-only disk).
    bool writeInfo(MediaImpl *record);
    // Fills the record from its information file; a missing or broken file leaves what it could not give.
    void readInfo(MediaImpl *record);
    // Every media file that still exists and has an information file, with the keywords it gives: what a
    // new keyword index is built from.
    QList<std::pair<QString, QStringList>> storedKeywords();
    // A 100 x 100 thumbnail of an image record, aspect ratio ignored.
    void makeImageThumbnail(MediaImpl *record);

    void setShowingImage(const QString &path) { m_showingImage = path; }
    QString showingImage() const { return m_showingImage; }
    void setPlayingVideo(const QString &path) { m_playingVideo = path; }
    QString playingVideo() const { return m_playingVideo; }
    void setThumbnailingVideo(const QString &path) { m_thumbnailingVideo = path; }
    QString thumbnailingVideo() const { return m_thumbnailingVideo; }
    void setRenameHook(RenameHook hook, void *context);

    // Deletes the file, then its information file, thumbnail and index rows. Busy files and files in the
    // upload queue are refused with a message; a file already gone just loses its companions.
    void removeMediaFile(MediaImpl *record, QObject *context = nullptr, Done done = {});
    // Drops what the store keeps for the file (its information file, thumbnail and index rows) and leaves
    // the file itself alone: for a file that is gone, or one the index lists under a name that is gone.
    void removeCompanions(const QString &mediaPath);
    // Brings what the store keeps in step with files another program added to a folder or removed from it,
    // off the calling thread, so that thousands at once cost the window nothing. A file added that is still
    // there gets its index rows (its name, and the keywords of an information file it already has) and an
    // information file unless it has one. A file removed that is gone by then loses its information file and
    // thumbnail, and its index rows unless another spelling of its name is there, as removeCompanions does. A
    // file is gone only when its folder, searched, lacks it (or a folder on the way is gone): one that cannot be
    // looked at now (its folder's mode taken away for a moment, a share that fails) keeps all.
    // The index is brought in step on its sync's thread, then the information files, each flushed to the
    // disk, on a worker of the store's own. The future ends when both are done; when the application object
    // goes, information files not yet reached are left as they are.
    QFuture<void> followChanges(const QStringList &added, const QStringList &removed);
    // Drops the information files and thumbnails of the folder's files that are gone, and the cache folders of
    // its sub-folders that are gone with all they hold, on the store's worker after the batches before it:
    // whatever left them (another program while the program was closed, a folder renamed or removed meanwhile,
    // a run ended before it cleared them) they are found whenever the folder is entered. One listing of the
    // folder and one of its companions; an entry still there (hidden, or back meanwhile) keeps its own, a
    // folder that cannot be read (or is gone, as an unplugged stick) loses nothing, and neither do the
    // sub-folders of a folder disks are mounted in (mayHoldMountPoints). Index rows are the index's sync's. A
    // folder named in lower case, as the index names it, stands for each folder of that name.
    QFuture<void> clearStrayCompanions(const QString &folder);
    // Asks the upload service to withdraw every online copy the file's information names. Always true.
    bool removeOnlineCopies(const QString &mediaPath);
    // Asks the upload service to withdraw the online copies named (service, id), as removeFileAndCompanions read them.
    static void withdrawOnlineCopies(const QMap<uint, QString> &ids);
    // removeMediaFile, and with removeOnline the online copies, withdrawn only once the file is gone.
    void removeMediaFileAndLinks(MediaImpl *record, bool removeOnline, QObject *context = nullptr, Done done = {});
    // The paths busy now, taken on the GUI thread for a removal that runs off it.
    struct BusyFiles
    {
        QString showingImage;
        QString playingVideo;
        QString thumbnailingVideo;
    };
    BusyFiles busyFiles() const;
    // What removeFileAndCompanions did: the file removed (or found gone) with its information file and
    // thumbnail, or refused with the message to show (busy, queued for upload, or not removable); with
    // readOnlineIds, the online copies its information named.
    struct FileRemoval
    {
        bool removed = false;
        QString refusalTitle;
        QString refusalText;
        QMap<uint, QString> onlineIds;
    };
    // Any thread: removeMediaFile's checks and removals but for the index rows and the message, which the caller
    // hands to the index and shows on the GUI thread (busy as busyFiles() gave it there). A file that cannot be
    // looked at (its folder may not be searched) is not gone. The information file is read once, for the upload
    // queue and the online copies together.
    FileRemoval removeFileAndCompanions(const QString &path, const BusyFiles &busy, bool readOnlineIds);
    // Renames the entry to newName (a bare name; a file keeps its suffix) with its companions and index
    // rows, and updates the record's path once it is done. Refusals and failures are told in a message and
    // change nothing. The rename hook is called before the file is moved and after the answer. A context that
    // goes before the checks answer ends the rename there; once the move has begun, the record, the index rows
    // and the hook follow it whatever becomes of the context, and only done is left untold.
    void renameMediaFile(MediaImpl *record, const QString &newName, bool refresh, QObject *context = nullptr,
                         Done done = {});
    static bool isValidFileName(const QString &name);
    // Whether two paths name one existing file (a folder link, "..", a doubled slash, a second hard link,
    // or another letter case where the file system ignores it): one device and inode, not one text.
    static bool isSameFile(const QString &a, const QString &b);
    // Whether disks that come and go may be mounted in the folder's sub-folders: a stick unplugged takes its
    // folder away with it, and brings it back.
    static bool mayHoldMountPoints(const QString &folder);

    // For tests: called on the thread at each of these points with the path, where it may block so that a test can
    // put another thread's step in between. Looked: the store has looked at the user's file (found it gone, or
    // there to be given an information file) and has yet to act on its companions. FileMoved: a rename has moved
    // its file and has yet to move the companions. None by default.
    enum class Step { Looked, FileMoved };
    using StepHook = void (*)(Step step, const QString &path);
    static void setStepHook(StepHook hook);

private:
    MediaFileStore();
    ~MediaFileStore();
    static void stopWorker();

    // Replaces the record's information file atomically; false when it cannot be written. The caller holds
    // m_infoFileMutex.
    bool writeInfoFileLocked(MediaImpl &record) const;
    // Looks at the user's file at path without m_infoFileMutex (a share may stall the look); when look says so,
    // runs change holding it, unless a rename touched path since the look began (m_renamesUnderWay): that one
    // may be moving the file's companions, which stay for a later look. What look said.
    bool changeAfterLook(const QString &path, const std::function<bool()> &look, const std::function<void()> &change);
    // The caller holds m_infoFileMutex: whether a rename ended since ended was counted, or one of path, a folder
    // above it or a file below it is under way.
    bool renameTouchedLocked(const QString &path, quint64 ended) const;
    // What followChanges does to the files, on the store's worker.
    void followChangesOnDisk(const QStringList &added, const QStringList &removed);
    void clearStrayCompanionsOnDisk(const QString &folder);
    void clearStrayCompanionsIn(const QString &folder);
    // Where the cache folders of gone folders are moved to be removed.
    QString removingRoot() const;

    // Why a file may not be removed or renamed now: it is shown or playing, or being thumbnailed. Empty
    // when it is free.
    QString busyReason(MediaImpl *record) const;
    static QString busyReason(const QString &path, int mediaType, const BusyFiles &busy);
    static bool isQueued(const QString &mediaPath);
    QMap<uint, QString> uploadedIds(const QString &mediaPath);
    static QMap<uint, QString> uploadedIds(MediaImpl &read);
    // The keywords of the file's information file (none without one). Called on the index's writer thread as
    // well (the index half of followChanges): it reads the one file, written atomically, and of the members
    // only m_cacheRoot, set once.
    QStringList keywordsOf(const QString &mediaPath);
    void callRenameHook(const MediaImpl *record, bool after, bool refresh);
    // What the rename found or did on the disk, on the file's mount threads: renamed, or in a check, free to go
    // on; otherwise the message to show, if any.
    struct Renaming
    {
        bool renamed = false;
        QString newPath;
        QString refusalTitle;
        QString refusalText;
        QStringList keywords;
    };
    Renaming checkRename(const QString &oldPath, const QString &newName, const QString &target, bool isFolder);
    Renaming moveOnDisk(const QString &oldPath, const QString &target, bool isFolder);
    // The rename's second half, once checkRename let it go on: the hook, the move and its answer.
    void moveMediaFile(std::shared_ptr<MediaImpl> record, const QString &target, bool isFolder, bool refresh,
                       Done done);
    void removeMediaFile(const QString &path, bool removeOnline, QObject *context, Done done);
    // Runs work on the threads of path's mount and hands its result to answer on the GUI thread, unless the
    // program ends first. The store's answer, whatever became of the caller's context: what the disk did is
    // followed in the record, the index and the rename hook all the same.
    template<typename Result>
    void answerOnGuiThread(const QString &path, std::function<Result()> work,
                           std::function<void(const Result &)> answer);

    RenameHook m_renameHook = nullptr;
    void *m_renameHookContext = nullptr;
    QString m_showingImage;
    QString m_playingVideo;
    QString m_thumbnailingVideo;
    QString m_cacheRoot;
    // One thread, so that the files of one batch are dealt with after those of the batch before.
    std::unique_ptr<QThreadPool> m_worker;
    // Held for each information file written, by the window and by the worker: the worker writes a file only
    // where none is, and must not put one in place of the window's. Held too while companions are dropped (or a
    // gone folder's cache folder moved aside) and while a rename moves them, so that they change under one name.
    // Never held across a call on the user's files: a share that stalls would hold the window's writes with it.
    QMutex m_infoFileMutex;
    // Under m_infoFileMutex, for changeAfterLook: the old and new paths of the renames under way, from before
    // their file's move to after their companions', and how many renames have ended. A rename moves its file
    // first: a look between that and the companions' move finds the old name gone, and must not drop them.
    QStringList m_renamesUnderWay;
    quint64 m_renamesEnded = 0;
    std::atomic<bool> m_quitting{false};
    // Owns the watchers of removals and renames asked without a context (a context owns its own), on the GUI
    // thread; gone at the program's end, with the answers not yet told.
    std::unique_ptr<QObject> m_answers;
};
