/*
 * Runs the one media library object that every caller shares and counts references on, with its
 * panel, its two information dialogs and its binding to the upload service. It hands out one
 * record per path from a list the records leave when their last holder releases them. A trashed
 * file is checked for existence once its removal is told, and only then are its online copies
 * withdrawn. Recorded files have their size and time looked at first, then go through the
 * recording dialog, where later parts may be renamed after the first and saved parts have their
 * upload jobs sent a second later. Upload outcomes from the service are written back into each
 * file's information.
 */
#include "MediaLibraryImpl.h"

#include "BrowserLog.h"
#include "CaptureIntf.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaInfoModifiedPanel.h"
#include "MediaLibSaveResult.h"
#include "MediaLibraryPanel.h"
#include "MessageBoxes.h"
#include "UploadAccess.h"
#include "UploadIntf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>

namespace {

// The shared library: getInstance creates it on the first call, and release clears it when the
// last reference goes.
MediaLibraryImpl *instance = nullptr;

// The jobs of a finished recording are handed to the upload service this long after the dialog closed, so
// that the recorder's last writes and the renames are settled first.
constexpr int kWaitingJobsDelayMs = 1000;

// The first part of a recording ends with this; it is cut off the first part's name and title so
// that the other parts can be named after them.
const QString kFirstPartSuffix = QStringLiteral("_1");

// The services whose status a recording's first part passes to its other parts, and whose chosen
// status submitUploadJob turns into queued; the SchoolTube code is not among them.
constexpr uint kServiceBits[] = {MediaImpl::SERVICE_YOUTUBE, MediaImpl::SERVICE_FACEBOOK, MediaImpl::SERVICE_PICASA,
                                 MediaImpl::SERVICE_TWITPIC, MediaImpl::SERVICE_DROPBOX};

// A record handed out by getMedia: it leaves the service's list when its last holder gives it back, also
// after the service itself is gone.
class CachedMedia : public MediaImpl
{
public:
    // Holds only a weak reference to the list, so a record still held does not keep the service's
    // list alive.
    CachedMedia(const QString &path, const std::shared_ptr<QList<MediaImpl *>> &cache)
        : MediaImpl(path)
        , m_cache(cache)
    {
    }

    ~CachedMedia() override
    {
        // Once the library is gone its list is freed, the lock yields null and the record removes
        // itself from nothing.
        if (const auto cache = m_cache.lock())
            cache->removeOne(this);
    }

private:
    std::weak_ptr<QList<MediaImpl *>> m_cache;
};

// For example "party_1" becomes "party", while "party_2" and "party_12" are returned as they are.
QString withoutFirstPartSuffix(const QString &text)
{
    return text.endsWith(kFirstPartSuffix) ? text.chopped(kFirstPartSuffix.size()) : text;
}

// Where a record keeps each service's online copy.
struct OnlineCopyFields
{
    // The upload service bit, or the save result's SchoolTube code for the last row.
    uint service;
    // Member-function pointers, called through ->* on a record, so that one loop serves every
    // service.
    QString (MediaImpl::*id)() const;
    void (MediaImpl::*setId)(const QString &);
    void (MediaImpl::*setUrl)(const QUrl &);
};

// onlineIds skips the SchoolTube row and uploadSuccess does not store it, but applyUploadResult
// passes any result code, so that row can still be written through it.
const OnlineCopyFields kOnlineCopyFields[] = {
    {MediaImpl::SERVICE_YOUTUBE, &MediaImpl::youtubeID, &MediaImpl::setYoutubeID, &MediaImpl::setYoutubeUrl},
    {MediaImpl::SERVICE_FACEBOOK, &MediaImpl::facebookID, &MediaImpl::setFacebookID, &MediaImpl::setFacebookUrl},
    {MediaImpl::SERVICE_PICASA, &MediaImpl::picasaID, &MediaImpl::setPicasaID, &MediaImpl::setPicasaUrl},
    {MediaImpl::SERVICE_TWITPIC, &MediaImpl::twitpicID, &MediaImpl::setTwitpicID, &MediaImpl::setTwitpicUrl},
    {MediaImpl::SERVICE_DROPBOX, &MediaImpl::dropboxID, &MediaImpl::setDropboxID, &MediaImpl::setDropboxUrl},
    {MediaLibSaveResult::kSchoolTubeCode, &MediaImpl::schooltubeID, &MediaImpl::setSchooltubeID,
     &MediaImpl::setSchooltubeUrl},
};

// The online copies the record names, by upload service bit.
QMap<uint, QString> onlineIds(const MediaImpl *media)
{
    QMap<uint, QString> ids;
    for (const OnlineCopyFields &fields : kOnlineCopyFields) {
        const QString id = (media->*fields.id)();
        // Only services with a non-empty id are listed: a record with a YouTube id and no other
        // ids gives a map with a single entry.
        if (fields.service != MediaLibSaveResult::kSchoolTubeCode && !id.isEmpty())
            ids.insert(fields.service, id);
    }
    return ids;
}

// Stores an online copy's identifier and address under its code; other codes change nothing.
void storeOnlineCopy(MediaImpl *media, uint service, const QString &id, const QUrl &url)
{
    // The loop does not stop at the first match, so every row carrying that code is written.
    for (const OnlineCopyFields &fields : kOnlineCopyFields) {
        if (fields.service == service) {
            (media->*fields.setId)(id);
            (media->*fields.setUrl)(url);
        }
    }
}

// A recorded file's record, from its size and time as looked at: a video whatever its name says.
MediaImpl *recordedMedia(const QString &path, const QVariantList &facts)
{
    // Made fresh rather than through getMedia, so it is not in the shared list; the caller
    // releases the reference it was made with.
    auto *media = new MediaImpl(path);
    media->setType(MediaImpl::TYPE_VIDEO);
    // facts holds the size, then the time; an entry that is missing reads as zero or as an invalid
    // time.
    media->setSize(facts.value(0).toLongLong());
    media->setLastModified(facts.value(1).toDateTime());
    return media;
}

} // namespace

// Every call must be matched by a release. A later caller's capture is released at once, because
// the panel keeps the capture from the first call.
MediaLibraryIntf *MediaLibraryImpl::getInstance(QWidget *parent, CaptureIntf *capture)
{
    if (instance) {
        ++instance->m_refCount;
        if (capture)
            capture->release();
    } else {
        instance = new MediaLibraryImpl(parent, capture);
    }
    return instance;
}

// The record list is shared so that each CachedMedia can hold it weakly and still find it after
// the library is gone.
MediaLibraryImpl::MediaLibraryImpl(QWidget *parent, CaptureIntf *capture)
    : m_records(std::make_shared<QList<MediaImpl *>>())
{
    m_panel = new MediaLibraryPanel(this, parent, capture);
    m_saveResult = std::make_unique<MediaLibSaveResult>();
    // Connected before any look can be added, so no answer arrives unheard.
    connect(&m_goneLooks, &VolumeLanes::answered, this, &MediaLibraryImpl::takeGoneLooks);
    connect(&m_recordingLooks, &VolumeLanes::answered, this, &MediaLibraryImpl::takeRecordingLooks);

    m_upload = UploadAccess::service();
    // Without a service the library still runs, but no outcome slots are connected, and upload()
    // logs every later use.
    if (!m_upload) {
        browserLog(LogSystem::LOG_WARNING, "MediaLibraryImpl - no upload service bound: outcomes are not stored");
        return;
    }
    connect(m_upload, &UploadIntf::uploadFailed, this, &MediaLibraryImpl::uploadFailed);
    connect(m_upload, &UploadIntf::uploadCancelled, this, &MediaLibraryImpl::uploadFailed);
    connect(m_upload, &UploadIntf::uploadSucceeded, this, &MediaLibraryImpl::uploadSuccess);
    connect(m_upload, &UploadIntf::uploadRetryTriggered, this, &MediaLibraryImpl::uploadRetry);
}

// Records still waiting for their delayed jobs are released without being submitted.
MediaLibraryImpl::~MediaLibraryImpl()
{
    if (m_upload)
        m_upload->release();
    m_infoDialog.reset();
    m_recordingDialog.reset();
    delete m_panel;
    for (MediaImpl *media : std::as_const(m_waiting))
        media->release();
}

void MediaLibraryImpl::release()
{
    // The object is deleted only when the count reaches zero; getInstance after that builds a new
    // one.
    if (--m_refCount > 0)
        return;
    instance = nullptr;
    delete this;
}

QWidget *MediaLibraryImpl::widget()
{
    return m_panel;
}

MediaIntf *MediaLibraryImpl::getMedia(const QString &path)
{
    // Linear search by exact path; a hit gains a reference for the caller.
    for (MediaImpl *media : std::as_const(*m_records)) {
        if (media->path() == path) {
            media->addRef();
            return media;
        }
    }
    // A new record goes to the caller with the reference it was made with, and the list holds it
    // without one.
    auto *media = new CachedMedia(path, m_records);
    m_records->append(media);
    return media;
}

MediaIntf *MediaLibraryImpl::acquireMedia(const QString &path)
{
    return getMedia(path);
}

UploadIntf *MediaLibraryImpl::upload(const char *purpose) const
{
    // purpose only fills the log line; each caller checks for null itself.
    if (!m_upload)
        browserLog(LogSystem::LOG_WARNING, "MediaLibraryImpl - no upload service: %s", purpose);
    return m_upload;
}

void MediaLibraryImpl::requestShowImage(const QString &path)
{
    emit showImageRequested(path);
}

void MediaLibraryImpl::requestPlayVideo(MediaIntf *media)
{
    emit playVideoRequested(media);
}

void MediaLibraryImpl::showSaveFolder()
{
    if (!m_panel)
        return;
    m_panel->enterMediaFolder();
}

void MediaLibraryImpl::openFolder(MediaIntf *media)
{
    if (media && m_panel)
        m_panel->changeDirectory(QDir(media->path()));
}

MediaInfoModifiedPanel *MediaLibraryImpl::infoDialog()
{
    if (!m_infoDialog)
        m_infoDialog = std::make_unique<MediaInfoModifiedPanel>();
    return m_infoDialog.get();
}

MediaInfoModifiedPanel *MediaLibraryImpl::recordingDialog()
{
    if (!m_recordingDialog)
        m_recordingDialog = std::make_unique<MediaInfoModifiedPanel>();
    return m_recordingDialog.get();
}

void MediaLibraryImpl::notifyWidgetResized()
{
    emit widgetResized();
}

void MediaLibraryImpl::showMediaInfoForDelete(MediaImpl *media)
{
    // The dialog shows publish information only for this showing, and goes back to publish
    // settings whatever the result.
    infoDialog()->setMode(MediaInfoModifiedPanel::ModePublishInformation);
    showMediaInfo(media);
    infoDialog()->setMode(MediaInfoModifiedPanel::ModePublishSetting);
}

void MediaLibraryImpl::showMediaInfo(MediaImpl *media)
{
    if (!media)
        return;
    // Keeps the record alive through the dialog and through trash, which releases a reference of
    // its own.
    media->addRef();
    MediaFileStore *store = MediaFileStore::getInstance();
    if (store->hasInfoFile(media->path()))
        store->readInfo(media);
    infoDialog()->loadMedia(media);
    const int result = infoDialog()->exec();
    if (result == MediaInfoModifiedPanel::ResultTrash) {
        // Pays for the reference that trash releases, so the release at the end still has one to
        // give back.
        media->addRef();
        // Search results list no folder the update would read again: the file leaves them itself.
        trash(media, true);
        if (m_panel)
            m_panel->updateFolder();
    } else if (result == MediaInfoModifiedPanel::ResultSave) {
        // submitUploadJob writes the queued statuses first; the write after it stores the rest of
        // what the dialog changed.
        submitUploadJob(media);
        store->writeInfo(media);
    }
    media->release();
}

// Takes over one of the caller's references. The online ids are read now, while the record still
// holds them.
void MediaLibraryImpl::trash(MediaImpl *media, bool leaveResults)
{
    // The online copies are withdrawn only once the file is really gone: a removal the store refuses (the
    // file is playing or queued) keeps the file, and with it the copies its information file names.
    const QString path = media->path();
    m_withdrawnWhenGone.insert(path, onlineIds(media));
    if (leaveResults)
        m_leaveResultsWhenGone.insert(path);
    // Looked at once the removal is over, which is told when the file's disk answers.
    MediaFileStore::getInstance()->removeMediaFile(media, this, [this, path](bool) {
        // The store's bool is not used: the file's existence is checked anyway, and the answer is
        // true when the file is gone.
        m_goneLooks.add(path, [path] { return QVariant(!QFileInfo::exists(path)); });
    });
    media->release();
}

void MediaLibraryImpl::takeGoneLooks(const VolumeLanes::Answers &answers)
{
    for (const auto &[path, gone] : answers) {
        // Both pending entries are cleared whether or not the file went, so a refused removal
        // leaves nothing behind and the copies stay.
        const QMap<uint, QString> ids = m_withdrawnWhenGone.take(path);
        const bool leaves = m_leaveResultsWhenGone.remove(path);
        if (!gone.toBool())
            continue;
        if (UploadIntf *service = upload("the trashed file's online copies stay"))
            service->removeUploadedFiles(ids);
        if (leaves && m_panel)
            m_panel->onfileRemoved(path);
    }
}

void MediaLibraryImpl::closeMediaLibPaenl()
{
    emit widgetClosed();
}

void MediaLibraryImpl::launchUploadManager()
{
    if (UploadIntf *service = upload("no upload manager to show"))
        service->showUploadManager();
}

// A multi-part recording, told apart from processRecordedFile by the single flag.
void MediaLibraryImpl::processRecordedFiles(QList<QString> files)
{
    lookAtRecording(files, false);
}

void MediaLibraryImpl::lookAtRecording(const QList<QString> &files, bool single)
{
    if (files.isEmpty())
        return;
    // Keyed by the first file: takeRecordingLooks matches the answer back through that path. Each
    // file's facts are its size and modification time.
    m_recordingsLooked.append({files, single});
    m_recordingLooks.add(files.first(), [files] {
        QVariantList facts;
        for (const QString &path : files) {
            const QFileInfo info(path);
            facts.append(QVariant(QVariantList{info.size(), info.lastModified()}));
        }
        return QVariant(facts);
    });
}

void MediaLibraryImpl::takeRecordingLooks(const VolumeLanes::Answers &answers)
{
    for (const auto &[first, facts] : answers) {
        // find_if takes the earliest pending look with that first file, so two looks for the same
        // recording are served in the order they were added.
        const auto looked = std::find_if(m_recordingsLooked.begin(), m_recordingsLooked.end(),
                                         [&first](const RecordingLook &look) { return look.files.first() == first; });
        if (looked == m_recordingsLooked.end())
            continue;
        // Copied before erase, because the iterator no longer points at it afterwards.
        const RecordingLook recording = *looked;
        m_recordingsLooked.erase(looked);
        if (recording.single)
            recordedFileLooked(first, facts.toList().value(0).toList());
        else
            recordingLooked(recording.files, facts.toList());
    }
}

void MediaLibraryImpl::recordingLooked(const QList<QString> &files, const QVariantList &facts)
{
    QList<MediaImpl *> records;
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        const QVariantList fileFacts = facts.value(i).toList();
        // A recording whose first attempt failed leaves an empty file behind: nothing to keep or publish.
        if (fileFacts.value(0).toLongLong() <= 0) {
            browserLog(LogSystem::LOG_WARNING, "MediaLibraryImpl - recorded file %s is empty or gone; skipped",
                       qUtf8Printable(path));
            continue;
        }
        records.append(recordedMedia(path, fileFacts));
    }
    if (records.isEmpty())
        return;

    MediaImpl *first = records.first();
    // The dialog edits only the first part; the flag is true when two or more parts are kept.
    recordingDialog()->loadMedia(first, records.size() >= 2);
    const int result = recordingDialog()->exec();

    if (result == MediaInfoModifiedPanel::ResultTrash) {
        // trash releases each record's reference, so none is released here.
        for (MediaImpl *media : std::as_const(records))
            trash(media);
        if (m_panel)
            m_panel->updateFolder();
        return;
    }

    const QString firstPath = first->path();
    const QString firstName = withoutFirstPartSuffix(QFileInfo(firstPath).completeBaseName());
    const QString firstTitle = withoutFirstPartSuffix(first->title());
    QString keywordText;
    // Keywords are joined with a trailing comma: ["a", "b"] becomes "a,b,".
    for (const QString &keyword : first->keywords())
        keywordText += keyword + QLatin1Char(',');
    const QString author = first->author();
    const QString description = first->description();
    const QDateTime uploadTime = first->uploadTime();
    QMap<uint, int> statuses;
    for (const uint service : kServiceBits)
        statuses.insert(service, first->uploadStatus(service));

    MediaFileStore *store = MediaFileStore::getInstance();
    // On Save each record keeps its reference in m_waiting until uploadWaitingJobs; otherwise it
    // is released once its information is written.
    const bool waits = result == MediaInfoModifiedPanel::ResultSave;
    // Under the part's name once a rename is told: its information is written where the file now is.
    const auto describe = [=, this](MediaImpl *media) {
        media->setKeywords(keywordText);
        media->setAuthor(author);
        media->setDescription(description);
        media->setUploadTime(uploadTime);
        for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
            media->setUploadStatus(it.key(), it.value());
        store->makeCacheFolder(media->path());
        if (waits)
            m_waiting.append(media);
        const bool written = store->writeInfo(media);
        if (!waits)
            media->release();
        return written;
    };
    bool kept = true;
    for (MediaImpl *media : std::as_const(records)) {
        if (media != first) {
            const QString baseName = QFileInfo(media->path()).completeBaseName();
            const QStringList parts = baseName.split(QLatin1Char('_'), Qt::SkipEmptyParts);
            // With the first file "party_1", a part "rec_2" gets the title "<first title>_2" and
            // is renamed "party_2". Parts without '_' and the first part itself are described
            // where they are.
            if (baseName.contains(QLatin1Char('_')) && !parts.isEmpty()) {
                const QString part = parts.last();
                media->setTitle(QStringLiteral("%1_%2").arg(firstTitle, part));
                store->renameMediaFile(media, QStringLiteral("%1_%2").arg(firstName, part), false, this,
                                       [this, media, describe, waits](bool) {
                                           if (!describe(media))
                                               warnRecordingInfoLost();
                                           if (waits)
                                               QTimer::singleShot(kWaitingJobsDelayMs, this,
                                                                  &MediaLibraryImpl::uploadWaitingJobs);
                                       });
                continue;
            }
        }
        kept = describe(media) && kept;
    }
    // Covers only parts described directly; a renamed part warns from its own callback.
    if (!kept)
        warnRecordingInfoLost();
    // Fires on Cancel too, when m_waiting gets nothing and the call does nothing.
    QTimer::singleShot(kWaitingJobsDelayMs, this, &MediaLibraryImpl::uploadWaitingJobs);
    if (m_panel)
        m_panel->updateFile(firstPath);
}

void MediaLibraryImpl::processRecordedFile(const QString &path)
{
    lookAtRecording({path}, true);
}

// A single recording: unlike the multi-part path it submits at once on Save, and writes its
// information for any result other than Trash.
void MediaLibraryImpl::recordedFileLooked(const QString &path, const QVariantList &facts)
{
    if (facts.value(0).toLongLong() <= 0) {
        browserLog(LogSystem::LOG_WARNING, "MediaLibraryImpl - recorded file %s is empty or gone; skipped",
                   qUtf8Printable(path));
        return;
    }
    MediaImpl *media = recordedMedia(path, facts);
    recordingDialog()->loadMedia(media);
    const int result = recordingDialog()->exec();
    if (result == MediaInfoModifiedPanel::ResultTrash) {
        trash(media);
        if (m_panel)
            m_panel->updateFolder();
        return;
    }
    if (result == MediaInfoModifiedPanel::ResultSave)
        submitUploadJob(media);
    MediaFileStore *store = MediaFileStore::getInstance();
    store->makeCacheFolder(media->path());
    if (!store->writeInfo(media))
        warnRecordingInfoLost();
    if (m_panel)
        m_panel->updateFile(media->path());
    media->release();
}

void MediaLibraryImpl::warnRecordingInfoLost()
{
    MessageBoxes::warning(m_panel, QString(),
                          tr("The recording was kept, but its title, keywords and description could not be saved."));
}

void MediaLibraryImpl::uploadWaitingJobs()
{
    // Each waiting record is submitted, then loses the reference it kept while waiting.
    while (!m_waiting.isEmpty()) {
        MediaImpl *media = m_waiting.takeFirst();
        submitUploadJob(media);
        media->release();
    }
}

void MediaLibraryImpl::submitUploadJob(MediaImpl *media)
{
    QMap<uint, QDateTime> times;
    // Each chosen service gets the record's upload time and becomes queued; the information is
    // written even when the type is neither video nor image and nothing is queued.
    for (const uint service : kServiceBits) {
        if (media->uploadStatus(service) == MediaImpl::STATUS_CHOSEN) {
            times.insert(service, media->uploadTime());
            media->setUploadStatus(service, MediaImpl::STATUS_QUEUED);
        }
    }
    MediaFileStore::getInstance()->writeInfo(media);
    const int type = media->mediaType();
    if (type != MediaImpl::TYPE_VIDEO && type != MediaImpl::TYPE_IMAGE)
        return;
    UploadIntf *service = upload("jobs not queued");
    if (!service)
        return;
    if (type == MediaImpl::TYPE_VIDEO)
        service->queueVideoUpload(times, media->path(), media->title(), media->author(), media->description(),
                                  media->keywords());
    else
        service->queueImageUpload(times, media->path(), media->title(), media->author(), media->description(),
                                  media->keywords());
}

void MediaLibraryImpl::refreshInfoDialog(MediaImpl *media)
{
    if (m_infoDialog && m_infoDialog->isShowingFile(media->path()))
        m_infoDialog->reloadUploadState();
}

void MediaLibraryImpl::setUploadStatus(uint service, const QString &path, int status)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    // A fresh record read from the information file, not the shared one, so the shared records
    // keep their old status.
    auto *media = new MediaImpl(path);
    store->readInfo(media);
    media->setUploadStatus(service, status);
    store->writeInfo(media);
    refreshInfoDialog(media);
    media->release();
}

void MediaLibraryImpl::uploadRetry(uint service, const QString &path)
{
    setUploadStatus(service, path, MediaImpl::STATUS_QUEUED);
}

void MediaLibraryImpl::uploadFailed(uint service, const QString &path)
{
    setUploadStatus(service, path, MediaImpl::STATUS_NONE);
}

void MediaLibraryImpl::uploadCancel(uint service, const QString &path)
{
    setUploadStatus(service, path, MediaImpl::STATUS_NONE);
}

void MediaLibraryImpl::uploadSuccess(uint service, const QString &path, const QString &id, const QString &url)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    auto *media = new MediaImpl(path);
    store->readInfo(media);
    media->setUploadStatus(service, MediaImpl::STATUS_UPLOADED);
    // For SchoolTube only the status is stored, not the id or address.
    if (service != MediaLibSaveResult::kSchoolTubeCode)
        storeOnlineCopy(media, service, id, QUrl(url));
    store->writeInfo(media);
    refreshInfoDialog(media);
    media->release();
}

// results is filled by the service during the call; each entry is meant for applyUploadResult.
QList<UploadResult> MediaLibraryImpl::uploadNow(MediaImpl *media)
{
    QList<UploadResult> results;
    const int type = media->mediaType();
    if (type != MediaImpl::TYPE_VIDEO && type != MediaImpl::TYPE_IMAGE)
        return results;
    UploadIntf *service = upload("nothing uploaded");
    if (!service)
        return results;
    if (type == MediaImpl::TYPE_VIDEO)
        service->uploadVideoNow(media->uploadServiceMask(), media->path(), media->title(), media->author(),
                                media->description(), media->keywords(), results);
    else
        service->uploadImageNow(media->uploadServiceMask(), media->path(), media->title(), media->author(),
                                media->description(), media->keywords(), results);
    return results;
}

void MediaLibraryImpl::applyUploadResult(const UploadResult &result, MediaImpl *media)
{
    // text1 carries the id and text2 the address, stored under the result's code.
    storeOnlineCopy(media, uint(result.code), result.text1, QUrl(result.text2));
}
