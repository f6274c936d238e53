#include "DeleteFolderDialog.h"

#include "BrowserLog.h"
#include "MediaFileStore.h"
#include "MediaLibraryDatabase.h"
#include "MessageBoxes.h"
#include "ui_DeleteFolderDialog.h"

#include <QByteArrayView>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Hidden entries and broken links (which QDir files under System) are part of the tree too.
constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// "text" cut to its first keep characters plus '..."' when it is longer than limit.
QString cutQuoted(const QString &text, qsizetype limit, qsizetype keep)
{
    return text.size() > limit ? text.left(keep) + QStringLiteral("...\"") : text;
}

bool isRealFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

// Whether the folder or any folder below it (links not followed) holds an entry whose name is not valid UTF-8,
// hidden or not. No text names such an entry, so the tree's reading never sees it and nothing removes it.
bool holdsUnnamedEntries(const QString &folder)
{
    QList<QByteArray> folders{QFile::encodeName(folder)};
    while (!folders.isEmpty()) {
        const QByteArray path = folders.takeLast();
        const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(path.constData()), &::closedir);
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir.get())) {
            const QByteArrayView name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            if (!name.isValidUtf8())
                return true;
            struct stat status
            {};
            if (entry->d_type == DT_DIR
                || (entry->d_type == DT_UNKNOWN
                    && ::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISDIR(status.st_mode)))
                folders.append(path + '/' + name.toByteArray());
        }
    }
    return false;
}

// One thread: one dialog reads at a time, and trees read one after another never compete for the disk.
struct TreeReaderPool : QThreadPool
{
    TreeReaderPool() { setMaxThreadCount(1); }
};

} // namespace

DeleteFolderDialog::DeleteFolderDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::DeleteFolderDialog>())
{
    ui->setupUi(this);
    ui->progressBar->reset();
    ui->statusLabel->setText(QString());
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(kStartDelayMs);
    connect(&m_startTimer, &QTimer::timeout, this, &DeleteFolderDialog::startDue);
    m_progressTimer.setInterval(kProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &DeleteFolderDialog::showProgress);
    connect(&m_reading, &QFutureWatcher<Plan>::finished, this, &DeleteFolderDialog::treeRead);
    connect(&m_removal, &QFutureWatcher<Outcome>::finished, this, &DeleteFolderDialog::treeRemoved);
}

DeleteFolderDialog::~DeleteFolderDialog()
{
    stopReading();
}

QThreadPool &DeleteFolderDialog::treeReader()
{
    static TreeReaderPool pool;
    return pool;
}

qint64 DeleteFolderDialog::countEntries(const QString &path)
{
    return readTree(path, std::make_shared<std::atomic_bool>(false)).total;
}

DeleteFolderDialog::Plan DeleteFolderDialog::readTree(const QString &folder, const StopFlag &stop)
{
    Plan plan;
    const QFileInfo top(folder);
    // A link named as the folder is removed as a link; its target is not part of the tree.
    if (top.isSymLink()) {
        plan.steps.append({folder, false});
    } else if (top.isDir()) {
        planTree(folder, plan.steps, stop);
        // Every step but the top folder's own.
        plan.total = plan.steps.size() - 1;
    } else {
        plan.missing = true;
    }
    return plan;
}

void DeleteFolderDialog::planTree(const QString &path, QList<Step> &plan, const StopFlag &stop)
{
    if (*stop)
        return;
    const QFileInfoList entries = QDir(path).entryInfoList(kEverything, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (isRealFolder(entry))
            planTree(entry.absoluteFilePath(), plan, stop);
    }
    for (const QFileInfo &entry : entries) {
        if (!isRealFolder(entry))
            plan.append({entry.absoluteFilePath(), false});
    }
    plan.append({path, true});
}

bool DeleteFolderDialog::deleteFolder(const QString &folder, bool removeLinks)
{
    m_folder.clear();
    m_total = 0;
    m_removeLinks = false;
    m_result = false;
    m_started = false;
    m_planReady = false;
    m_startDue = false;
    m_plan.clear();
    m_missing = false;
    m_folderLeft = false;
    m_unnamedLeft = false;

    const QFileInfo top(folder);
    m_folder = folder;
    m_removeLinks = removeLinks;

    ui->progressBar->reset();
    // Busy until the tree has been read.
    ui->progressBar->setRange(0, 0);
    const QString title = tr("Delete Folder \"%1\"").arg(top.fileName());
    setWindowTitle(cutQuoted(title, 63, 60));

    m_stopReading = std::make_shared<std::atomic_bool>(false);
    m_reading.setFuture(QtConcurrent::run(&treeReader(), &DeleteFolderDialog::readTree, folder, m_stopReading));
    m_startTimer.start();
    exec();
    m_startTimer.stop();
    stopReading();
    if (m_missing)
        return true;
    // Escape or the close button before the start: the user changed their mind, which needs no message.
    if (!m_started)
        return false;

    if (m_folderLeft) {
        // Entries whose names are no text were never part of the plan: the user is told what keeps the folder.
        MessageBoxes::warning(this, tr("Delete Folder"), tr("Cannot remove this folder"),
                              m_unnamedLeft
                                  ? tr("It holds files or folders whose names are not valid text (UTF-8), which "
                                       "Quillo cannot delete. Rename or delete them in a file manager.")
                                  : QString());
        m_result = false;
        return false;
    }
    return m_result;
}

void DeleteFolderDialog::treeRead()
{
    // A reading the dialog gave up on (dismissed, or a folder asked for before this one) is dropped, and a
    // plan once taken is never replaced under a deletion.
    if (m_planReady || m_reading.isCanceled() || !m_reading.isFinished())
        return;
    Plan plan = m_reading.result();
    if (plan.missing) {
        m_missing = true;
        done(1);
        return;
    }
    m_plan = std::move(plan.steps);
    m_total = plan.total;
    m_planReady = true;
    ui->progressBar->setRange(0, int(qMin<qint64>(m_total, std::numeric_limits<int>::max())));
    if (m_startDue)
        startDeletion();
}

void DeleteFolderDialog::startDue()
{
    m_startDue = true;
    if (m_planReady)
        startDeletion();
}

void DeleteFolderDialog::stopReading()
{
    if (m_stopReading)
        *m_stopReading = true;
    m_reading.cancel();
}

void DeleteFolderDialog::startDeletion()
{
    if (!m_planReady || m_started)
        return;
    m_started = true;
    m_running = true;
    m_progress = std::make_shared<Progress>();
    m_removal.setFuture(QtConcurrent::run(&treeReader(), &DeleteFolderDialog::removeTree, m_plan,
                                          MediaFileStore::getInstance()->busyFiles(), m_removeLinks, m_progress));
    m_progressTimer.start();
}

DeleteFolderDialog::Outcome DeleteFolderDialog::removeTree(const QList<Step> &plan,
                                                           const MediaFileStore::BusyFiles &busy, bool removeLinks,
                                                           const std::shared_ptr<Progress> &progress)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    Outcome outcome;
    QSet<QString> removedFolders;
    for (const Step &step : plan) {
        {
            QMutexLocker locker(&progress->mutex);
            progress->current = step.path;
        }
        if (step.isFolder) {
            outcome.result = QDir().rmdir(step.path);
            if (outcome.result) {
                removedFolders.insert(step.path);
                outcome.removedFolders.append(step.path);
            } else {
                browserLog(LogSystem::LOG_WARNING, "DeleteFolderDialog - cannot remove %s", qUtf8Printable(step.path));
            }
        } else {
            outcome.result = removeFile(store, step.path, busy, removeLinks, outcome);
        }
        ++progress->done;
    }
    // A folder's removal from the index takes the rows below it along, in one statement: only the topmost
    // removed folders are handed to it, and only the files whose folder stays.
    const auto below = [&removedFolders](const QString &path) {
        return removedFolders.contains(QFileInfo(path).path());
    };
    outcome.removedFolders.removeIf(below);
    outcome.removedFiles.removeIf(below);
    // The top folder is the plan's last step.
    if (!plan.isEmpty() && plan.constLast().isFolder) {
        outcome.folderLeft = QFileInfo(plan.constLast().path).isDir();
        outcome.unnamedLeft = outcome.folderLeft && holdsUnnamedEntries(plan.constLast().path);
    }
    return outcome;
}

bool DeleteFolderDialog::removeFile(MediaFileStore *store, const QString &path, const MediaFileStore::BusyFiles &busy,
                                    bool removeLinks, Outcome &outcome)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    // A file without its owner's write bit is taken as read-only; a link's own mode means nothing.
    const QFileDevice::Permissions mode = QFile::permissions(path);
    if (!info.isSymLink() && !(mode & QFileDevice::WriteOwner)
        && !QFile::setPermissions(path, mode | QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        outcome.refusals.append({QObject::tr("File error"), QObject::tr("Cannot set file attributes")});
        return true;
    }
    MediaFileStore::FileRemoval removal = store->removeFileAndCompanions(path, busy, removeLinks);
    if (!removal.removed) {
        outcome.refusals.append({removal.refusalTitle, removal.refusalText});
        return true;
    }
    outcome.removedFiles.append(path);
    if (!removal.onlineIds.isEmpty())
        outcome.onlineIds.append(std::move(removal.onlineIds));
    return true;
}

void DeleteFolderDialog::showProgress()
{
    QString current;
    {
        QMutexLocker locker(&m_progress->mutex);
        current = m_progress->current;
    }
    if (!current.isEmpty())
        showStatus(current);
    ui->progressBar->setValue(int(qMin<qint64>(m_progress->done, ui->progressBar->maximum())));
}

void DeleteFolderDialog::treeRemoved()
{
    m_progressTimer.stop();
    showProgress();
    const Outcome outcome = m_removal.result();
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    for (const QString &file : outcome.removedFiles)
        index->removeFile(file);
    for (const QString &folder : outcome.removedFolders)
        index->removeFolder(folder);
    MediaLibraryDatabase::release();
    for (const QMap<uint, QString> &ids : outcome.onlineIds)
        MediaFileStore::withdrawOnlineCopies(ids);
    // Each refusal once: a thousand read-only files are one message, not a thousand.
    QList<Refusal> told;
    for (const Refusal &refusal : outcome.refusals) {
        if (told.contains(refusal))
            continue;
        told.append(refusal);
        MessageBoxes::warning(this, refusal.first, refusal.second);
    }
    m_result = outcome.result;
    m_folderLeft = outcome.folderLeft;
    m_unnamedLeft = outcome.unnamedLeft;
    m_running = false;
    ui->progressBar->setValue(ui->progressBar->maximum());
    done(m_result ? 1 : 0);
}

void DeleteFolderDialog::showStatus(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    name.replace(QLatin1Char('/'), QDir::separator());
    ui->statusLabel->setText(cutQuoted(QStringLiteral("Delete \"%1\"").arg(name), 53, 50));
}

void DeleteFolderDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

void DeleteFolderDialog::closeEvent(QCloseEvent *event)
{
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
