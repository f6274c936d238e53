#include "MediaViewOperations.h"

#include "BrowserLog.h"
#include "DeleteFolderDialog.h"
#include "DeleteInfoDialog.h"
#include "DriveRoot.h"
#include "FileTransfer.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MessageBoxes.h"
#include "MoveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

const QStringList kDropSuffixes = {".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".bmp", ".tiff", ".tif", ".avi", ".wmv"};
const QStringList kThumbnailSurveySuffixes = {".jpg", ".png", ".bmp", ".tiff", ".jpeg", ".avi", ".wmv"};

// Where the drag picture is held, from its top-left corner.
const QPoint kDragHotSpot(10, 10);

bool endsWithAny(const QString &path, const QStringList &suffixes)
{
    for (const QString &suffix : suffixes) {
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isSurveyMedia(const QString &path, MediaViewOperations::SurveyRule rule)
{
    return endsWithAny(path, rule == MediaViewOperations::SurveyRule::List ? kDropSuffixes : kThumbnailSurveySuffixes);
}

bool isRealFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

QWidget *boxParent()
{
    return QApplication::activeWindow();
}

// The record of a file with what its information file says; the caller releases it.
MediaImpl *readRecord(const QString &path)
{
    auto *record = new MediaImpl(path);
    MediaFileStore::getInstance()->readInfo(record);
    return record;
}

} // namespace

MediaViewOperations::MediaViewOperations(QWidget *view, SurveyRule rule)
    : QObject(view)
    , m_view(view)
    , m_rule(rule)
    , m_menu(new QMenu(view))
    , m_deleteAction(new QAction(tr("Delete"), view))
    , m_renameAction(new QAction(tr("Rename"), view))
    , m_newFolderAction(new QAction(tr("Add new Folder"), view))
{
    m_menu->addAction(m_deleteAction);
    m_menu->addAction(m_renameAction);
    connect(m_newFolderAction, &QAction::triggered, this, &MediaViewOperations::requestToNewFolder);
    connect(&m_survey, &QFutureWatcher<FolderSurvey>::finished, this, &MediaViewOperations::folderSurveyed);
    connect(&m_fileLooks, &VolumeLanes::answered, this, &MediaViewOperations::fileLooked);
    connect(&m_dropLook, &QFutureWatcher<FileTransfer::Place>::finished, this, &MediaViewOperations::dropLooked);
}

MediaViewOperations::~MediaViewOperations()
{
    // The survey holds nothing of this object; stopping it only frees the reader for the next tree sooner.
    if (m_stopSurvey)
        *m_stopSurvey = true;
    m_survey.cancel();
    if (m_pendingFile)
        m_pendingFile->release();
}

void MediaViewOperations::changeCurDir(const QString &path)
{
    m_currentFolder = QDir(path);
}

void MediaViewOperations::appendProtectedPath(const QString &path)
{
    m_protected.append(path);
}

void MediaViewOperations::removeProtectedPath(const QString &path)
{
    m_protected.remove(path);
}

bool MediaViewOperations::isProtected(const QString &path, bool folder) const
{
    if (!m_protected.isProtected(path))
        return false;
    const QString what = folder ? tr("This folder") : tr("This file");
    MessageBoxes::warning(boxParent(), tr("Warning"), what + tr(" is in use"));
    return true;
}

bool MediaViewOperations::prepareMenu(const QString &itemPath)
{
    m_renameAction->setEnabled(true);
    m_deleteAction->setEnabled(true);
    m_newFolderAction->setEnabled(false);
    return !isDriveRoot(itemPath);
}

QString MediaViewOperations::deleteQuestion(const QString &name)
{
    QString text = tr("Do you want to delete ") + QLatin1Char('"') + name + QLatin1Char('"');
    if (text.size() > kQuestionLimit)
        text = text.left(kQuestionKeep) + QStringLiteral("...\"");
    return text;
}

void MediaViewOperations::deleteRecord(MediaImpl *record, const std::function<void()> &showFileDelete)
{
    // One question at a time: a Delete while a folder's survey is read would otherwise stack a second one.
    if (!record || folderDeletePending() || fileDeletePending())
        return;
    const QString path = record->path();
    if (isProtected(path, record->mediaType() == MediaImpl::TYPE_FOLDER))
        return;
    if (record->mediaType() == MediaImpl::TYPE_FOLDER) {
        // Reading a large tree on the GUI thread would freeze the window before the question.
        m_pendingFolder = path;
        m_stopSurvey = std::make_shared<std::atomic_bool>(false);
        m_survey.setFuture(QtConcurrent::run(&DeleteFolderDialog::treeReader(), &MediaViewOperations::surveyFolder,
                                             path, m_rule, m_stopSurvey));
        return;
    }
    // The delete view may take the record's last other holder with it: it is kept until the file is looked at
    // again afterwards.
    record->addRef();
    m_pendingFile = record;
    m_showFileDelete = showFileDelete;
    m_fileLooks.add(path, [path] {
        if (!QFileInfo(path).isSymLink())
            return QVariant(int(FileLook::File));
        if (QFile::remove(path))
            return QVariant(int(FileLook::LinkRemoved));
        browserLog(LogSystem::LOG_WARNING, "MediaViewOperations - cannot remove the link %s", qUtf8Printable(path));
        return QVariant(int(FileLook::LinkKept));
    });
}

void MediaViewOperations::fileLooked(const VolumeLanes::Answers &answers)
{
    for (const auto &[path, answer] : answers) {
        if (!m_pendingFile || path != m_pendingFile->path())
            continue;
        const auto look = FileLook(answer.toInt());
        if (look == FileLook::File) {
            // The view, and this with it, may go while the delete view waits in its own event loop.
            const QPointer<MediaViewOperations> self(this);
            std::exchange(m_showFileDelete, {})();
            if (self)
                m_fileLooks.add(path, [path] {
                    return QVariant(int(QFileInfo::exists(path) ? FileLook::Still : FileLook::Gone));
                });
            return;
        }
        std::exchange(m_pendingFile, nullptr)->release();
        if (look == FileLook::Gone)
            Q_EMIT fileRemoved(path);
    }
}

void MediaViewOperations::folderSurveyed()
{
    // The view, and this with it, may go while a question or the deletion waits in its own event loop.
    const QPointer<MediaViewOperations> self(this);
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_pendingFolder.clear();
    });
    const QString path = m_pendingFolder;
    // Moved by a drop or removed by another program before it was read: there is nothing left to ask about.
    if (path.isEmpty() || m_survey.isCanceled() || !m_survey.result().realFolder)
        return;
    confirmFolderDelete(path, m_survey.result());
}

void MediaViewOperations::confirmFolderDelete(const QString &path, const FolderSurvey &survey)
{
    // Its names only: the folder was looked at by the survey.
    const QFileInfo info(path);
    bool confirmed = false;
    bool removeLinks = false;
    if (!survey.needsAttention) {
        MessageBoxes::Request question;
        question.parent = boxParent();
        question.title = tr("Delete...");
        question.icon = QMessageBox::Information;
        question.text = deleteQuestion(info.fileName());
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        question.defaultButton = QMessageBox::No;
        confirmed = MessageBoxes::exec(question) == QMessageBox::Yes;
    } else {
        const DeleteCounts &counts = survey.counts;
        DeleteInfoDialog countsDialog(boxParent());
        countsDialog.setCounts(info.baseName(), counts.uploading, counts.nonMedia, counts.hiddenMedia,
                               counts.uploadedBefore, counts.readOnly, counts.total);
        countsDialog.exec();
        confirmed = countsDialog.deleteConfirmed();
        removeLinks = countsDialog.removeLinks();
    }
    if (confirmed) {
        DeleteFolderDialog deleter(boxParent());
        deleter.deleteFolder(path, removeLinks);
    }
}

bool MediaViewOperations::countFolderContents(const QString &path, DeleteCounts &counts) const
{
    const std::atomic_bool never(false);
    return countInto(path, m_rule, counts, never);
}

MediaViewOperations::FolderSurvey MediaViewOperations::surveyFolder(const QString &path, SurveyRule rule,
                                                                    const StopFlag &stop)
{
    FolderSurvey survey;
    // A link named as the folder goes as a link, at once: what it leads to is not part of it.
    if (QFileInfo(path).isSymLink()) {
        survey.wasLink = true;
        if (!QFile::remove(path))
            browserLog(LogSystem::LOG_WARNING, "MediaViewOperations - cannot remove the link %s", qUtf8Printable(path));
        return survey;
    }
    survey.realFolder = isRealFolder(path);
    survey.needsAttention = countInto(path, rule, survey.counts, *stop);
    return survey;
}

bool MediaViewOperations::countInto(const QString &path, SurveyRule rule, DeleteCounts &counts,
                                    const std::atomic_bool &stop)
{
    const QDir folder(path);
    if (stop || !QFileInfo(path).isDir())
        return false;
    bool needsAttention = false;
    const QFileInfoList folders = folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &sub : folders) {
        if (sub.isSymLink()) {
            // A link is removed as a link, never followed: what lies behind it is not part of this folder,
            // and a link back up the tree would never end. It is an entry that is no media file.
            ++counts.total;
            ++counts.nonMedia;
            needsAttention = true;
            continue;
        }
        if (countInto(sub.absoluteFilePath(), rule, counts, stop))
            needsAttention = true;
    }
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &file : files) {
        ++counts.total;
        if (!isSurveyMedia(file.absoluteFilePath(), rule)) {
            ++counts.nonMedia;
            needsAttention = true;
            continue;
        }
        switch (uploadStatusOfFile(file.absoluteFilePath())) {
        case MediaImpl::STATUS_CHOSEN:
        case MediaImpl::STATUS_QUEUED:
            ++counts.uploading;
            needsAttention = true;
            break;
        case MediaImpl::STATUS_UPLOADED:
            ++counts.uploadedBefore;
            needsAttention = true;
            break;
        default:
            if (file.isHidden()) {
                ++counts.hiddenMedia;
                needsAttention = true;
            } else if (file.isReadable() && !file.isWritable()) {
                ++counts.readOnly;
                needsAttention = true;
            }
            break;
        }
    }
    return needsAttention;
}

int MediaViewOperations::uploadStatusOfFile(const QString &path)
{
    if (!MediaFileStore::getInstance()->hasInfoFile(path))
        return MediaImpl::STATUS_NONE;
    MediaImpl *record = readRecord(path);
    const int status = record->overallUploadStatus();
    record->release();
    return status;
}

QString MediaViewOperations::draggedPath(const QMimeData *mime)
{
    if (!mime || mime->urls().isEmpty())
        return QString();
    const QUrl url = mime->urls().constFirst();
    const QString local = url.toLocalFile();
    return local.isEmpty() ? url.toString() : local;
}

bool MediaViewOperations::acceptsDrag(const QMimeData *mime) const
{
    if (m_transferBusy || !mime || !mime->hasUrls() || mime->urls().size() != 1)
        return false;
    // A picture dragged from a web page comes as its address: there is no file to copy in.
    const QUrl url = mime->urls().constFirst();
    if (!url.isLocalFile() && !url.scheme().isEmpty())
        return false;
    return endsWithAny(draggedPath(mime).toLower(), kDropSuffixes);
}

void MediaViewOperations::dragEnter(QDragEnterEvent *event) const
{
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

QMimeData *MediaViewOperations::dragData(const QString &path)
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

void MediaViewOperations::startDrag(const QString &path, const QPixmap &pixmap)
{
    auto *drag = new QDrag(m_view);
    drag->setMimeData(dragData(path));
    if (!pixmap.isNull())
        drag->setPixmap(pixmap);
    drag->setHotSpot(kDragHotSpot);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void MediaViewOperations::queueTransfer(const QString &source, const QString &targetFolder)
{
    m_dragSourcePath = source;
    m_dropTargetFolder = targetFolder;
}

bool MediaViewOperations::drop(QDropEvent *event, const QString &target, const QString &ownItemPath, int ownItemType)
{
    if (m_transferBusy)
        return false;
    const QMimeData *mime = event->mimeData();
    if (ownItemPath.isEmpty()) {
        if (mime && mime->hasUrls()) {
            if (mime->urls().size() > 1)
                return false;
            queueTransfer(draggedPath(mime), target);
            QTimer::singleShot(kTransferDelayMs, this, &MediaViewOperations::localCopyFile);
        }
        event->acceptProposedAction();
        return true;
    }
    const bool accepted = dropOwnItem(target, ownItemPath, ownItemType);
    if (accepted)
        event->acceptProposedAction();
    return accepted;
}

bool MediaViewOperations::dropOwnItem(const QString &target, const QString &itemPath, int itemType)
{
    MediaImpl *record = readRecord(itemPath);
    const int overall = record->overallUploadStatus();
    record->release();
    if (overall == MediaImpl::STATUS_QUEUED) {
        MessageBoxes::warning(boxParent(), tr("File error"), tr("This file is in Upload queue"));
        return true;
    }
    // Its text only: the shown folder itself needs no look.
    if (QFileInfo(itemPath).absolutePath().compare(target, Qt::CaseInsensitive) == 0)
        return true;
    MediaFileStore *store = MediaFileStore::getInstance();
    if ((itemType == MediaImpl::TYPE_IMAGE && itemPath.compare(store->showingImage(), Qt::CaseInsensitive) == 0)
        || (itemType == MediaImpl::TYPE_VIDEO && itemPath.compare(store->playingVideo(), Qt::CaseInsensitive) == 0)) {
        MessageBoxes::warning(boxParent(), tr("File error"), tr("This file is in use"));
        return true;
    }
    // What stands at the destination is looked at on a transfer thread, and the move asked about once it is
    // known; no second drop comes in meanwhile.
    queueTransfer(itemPath, target);
    m_transferBusy = true;
    m_dropLook.setFuture(QtConcurrent::run(FileTransfer::threads(), &FileTransfer::place, itemPath, target,
                                           FileTransfer::Move));
    return true;
}

void MediaViewOperations::dropLooked()
{
    m_transferBusy = false;
    const FileTransfer::Place place = m_dropLook.result();
    // The shown folder by another spelling (a folder link, "..", a doubled slash) is still its own folder:
    // asking to replace the file by itself would end in removing its only copy.
    if (!place.sourceIsFile || place.destination.isEmpty() || place.sameFile)
        return;
    if (place.destinationExists) {
        if (!place.destinationWritable) {
            MessageBoxes::warning(boxParent(), tr("File error"), tr("Destination file exists and is write protected"));
            return;
        }
        MessageBoxes::Request question;
        question.parent = boxParent();
        question.title = tr("Move file");
        question.icon = QMessageBox::Information;
        question.text = tr("Destination file exists. Do you want to replace?");
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        question.defaultButton = QMessageBox::No;
        if (MessageBoxes::exec(question) == QMessageBox::No)
            return;
    }
    QTimer::singleShot(kTransferDelayMs, this, &MediaViewOperations::localMoveFile);
}

bool MediaViewOperations::localCopyFile()
{
    return runTransfer(false);
}

bool MediaViewOperations::localMoveFile()
{
    return runTransfer(true);
}

bool MediaViewOperations::runTransfer(bool move)
{
    m_transferBusy = true;
    const bool done = move ? moveFile(m_dragSourcePath, m_dropTargetFolder)
                           : copyFile(m_dragSourcePath, m_dropTargetFolder);
    if (done)
        Q_EMIT fileContentChanged(m_dropTargetFolder);
    m_transferBusy = false;
    return done;
}

bool MediaViewOperations::copyFile(const QString &source, const QString &target)
{
    // The dialog finds a free name on its transfer thread, writes beside it and renames into place only when
    // complete, so a failed copy leaves nothing under the new name.
    MoveFileDialog dialog(m_view);
    return dialog.transfer(source, target, MoveFileDialog::ModeCopy, {});
}

bool MediaViewOperations::moveFile(const QString &source, const QString &target)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    MediaImpl *record = nullptr;
    QString destinationInfo;
    QByteArray replacedInfo;
    bool replacing = false;
    bool hadInfo = false;
    // Told where the file goes once the dialog's look found it, before anything is written.
    const auto placed = [&](const FileTransfer::Place &place) {
        if (place.sameFile)
            return true;
        // A folder never shown has no mirror in the cache yet; without one the information would be lost.
        store->makeCacheFolder(QFileInfo(place.destination).absolutePath());
        destinationInfo = store->infoFilePath(place.destination);
        replacing = place.destinationExists;
        if (replacing) {
            QFile old(destinationInfo);
            hadInfo = old.open(QIODevice::ReadOnly);
            if (hadInfo)
                replacedInfo = old.readAll();
        }
        // The information travels first, so that whoever notices the new file finds it described.
        record = readRecord(source);
        record->setPath(place.destination);
        store->writeInfo(record);
        return true;
    };
    MoveFileDialog dialog(m_view);
    const bool moved = dialog.transfer(source, target, MoveFileDialog::ModeMove, placed);
    // Not placed (no file, no folder) or onto itself: nothing was written.
    if (!record)
        return moved;
    const QString destination = dialog.destination();
    if (moved) {
        // The file replaced had its own picture; the moved one gets a new thumbnail.
        QFile::remove(store->thumbnailPath(destination));
        // Now that the file is there its keywords can be indexed under its new place.
        store->writeInfo(record);
        record->setPath(source);
        store->removeMediaFile(record);
    } else if (hadInfo) {
        // The dialog left the destination as it was: so is its information.
        QSaveFile restore(destinationInfo);
        if (restore.open(QIODevice::WriteOnly)) {
            restore.write(replacedInfo);
            restore.commit();
        }
        MediaImpl *kept = readRecord(destination);
        store->writeInfo(kept);
        kept->release();
    } else {
        QFile::remove(destinationInfo);
        if (replacing) {
            auto *kept = new MediaImpl(destination);
            store->writeInfo(kept);
            kept->release();
            QFile::remove(destinationInfo);
        }
    }
    record->release();
    return moved;
}

void MediaViewOperations::requestToNewFolder()
{
    Q_EMIT newFolderRequest(m_currentFolder);
}
