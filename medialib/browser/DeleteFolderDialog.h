#pragma once

#include "MediaFileStore.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QTimer>

#include <atomic>
#include <memory>

class QThreadPool;

namespace Ui {
class DeleteFolderDialog;
}

// Deletes a library folder tree behind a modal progress dialog: sub-folders first, then the files, then
// the folder itself. Files go through the media store, which refuses busy and queued files and removes each
// file's information file and thumbnail (and on request, once the file is gone, its online copies); the
// index loses the rows of every file and folder removed. Links are removed as links and never followed, so
// nothing outside the tree is touched and a link cycle cannot loop.
//
// The tree is read once on a thread of its own (treeReader) while the dialog shows (the bar busy meanwhile);
// the deletion starts once that reading has arrived and the start delay has passed, and runs on the same
// thread: the GUI thread only shows its progress, then hands the index its rows in a few writes and tells the
// store's refusals, each once. It cannot stop half-way, so the dialog cannot be closed while it runs; closed
// before it starts, it removes nothing.
class DeleteFolderDialog : public QDialog
{
    Q_OBJECT

public:
    // Leaves the dialog on screen long enough to be read before the first file goes.
    static constexpr int kStartDelayMs = 500;
    // How often the bar and the status follow the deletion: about 25 times a second, smooth to the eye.
    static constexpr int kProgressMs = 40;

    explicit DeleteFolderDialog(QWidget *parent = nullptr);
    ~DeleteFolderDialog() override;

    // True when the folder is gone afterwards (also when it was not there to begin with: the dialog then goes
    // as soon as its reading finds nothing). A folder left behind is reported to the user once, here. Nothing
    // of the folder is looked at on the GUI thread: a share that stalls holds the dialog's reading, never the
    // window.
    bool deleteFolder(const QString &folder, bool removeLinks);
    // The files, links and folders below path, without following links; 0 when path is no folder.
    static qint64 countEntries(const QString &path);
    // The one thread the trees are read on, apart from the global pool: the raster painter borrows that
    // pool's threads and the GUI thread waits for them, so a long reading there could hold up a repaint.
    // Lives until after main, which waits for a reading still under way (a dismissed one stops at the
    // folder it is listing).
    static QThreadPool &treeReader();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Step
    {
        QString path;
        bool isFolder;
    };
    // Every entry of the tree in the order it goes (each folder after its contents), and how many lie below
    // the top. Read on treeReader: it touches no dialog, and a set stop flag ends it early with a partial plan.
    struct Plan
    {
        QList<Step> steps;
        qint64 total = 0;
        // Neither a folder nor a link stands at the path: there is nothing to delete.
        bool missing = false;
    };
    using StopFlag = std::shared_ptr<std::atomic_bool>;
    // A refusal's title and text.
    using Refusal = std::pair<QString, QString>;
    // What the deletion did, for the GUI thread to hand on: the result of its last step (the top folder's
    // removal), the store's refusals in order, the files and folders removed (each folder standing for what
    // was below it), and the online copies of the files removed, when asked for.
    struct Outcome
    {
        bool result = false;
        // The top folder is still there afterwards, and holds entries whose names are no text.
        bool folderLeft = false;
        bool unnamedLeft = false;
        QList<Refusal> refusals;
        QStringList removedFiles;
        QStringList removedFolders;
        QList<QMap<uint, QString>> onlineIds;
    };
    // Where the deletion is: steps done, and the one under way.
    struct Progress
    {
        std::atomic<qint64> done{0};
        QMutex mutex;
        QString current;
    };
    static Plan readTree(const QString &folder, const StopFlag &stop);
    static void planTree(const QString &path, QList<Step> &plan, const StopFlag &stop);
    // On treeReader: touches no dialog.
    static Outcome removeTree(const QList<Step> &plan, const MediaFileStore::BusyFiles &busy, bool removeLinks,
                              const std::shared_ptr<Progress> &progress);
    static bool removeFile(MediaFileStore *store, const QString &path, const MediaFileStore::BusyFiles &busy,
                           bool removeLinks, Outcome &outcome);
    void treeRead();
    void startDue();
    void startDeletion();
    void stopReading();
    void showProgress();
    void treeRemoved();
    void showStatus(const QString &path);

    std::unique_ptr<Ui::DeleteFolderDialog> ui;
    QString m_folder;
    qint64 m_total = 0;
    bool m_removeLinks = false;
    bool m_result = false;
    bool m_missing = false;
    bool m_folderLeft = false;
    bool m_unnamedLeft = false;
    bool m_running = false;
    bool m_started = false;
    bool m_planReady = false;
    bool m_startDue = false;
    QFutureWatcher<Plan> m_reading;
    StopFlag m_stopReading;
    QList<Step> m_plan;
    QFutureWatcher<Outcome> m_removal;
    std::shared_ptr<Progress> m_progress;
    // Armed for each showing and stopped when it ends: a dialog dismissed before the start removes nothing.
    QTimer m_startTimer;
    QTimer m_progressTimer;
};
