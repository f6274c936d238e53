#pragma once

#include "CppNotificaitonObserver.h"
#include "FolderFreshness.h"
#include "FolderListing.h"
#include "KeywordSearch.h"
#include "ProtectedPaths.h"
#include "VolumeLanes.h"

#include <QDir>
#include <QFutureWatcher>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class CaptureIntf;
class MediaImpl;
class MediaLibraryImpl;
class MediaLibScrollArea;
class MediaLibTableModel;
class MediaLibTableView;
class MediaLibThumbnailView;
class QLabel;
class WinUSBListener;

namespace Ui {
class MediaLibrary;
}

// The media-library browser: one folder at a time, the drive list ("My Computer") or the results of a keyword
// search, in a list view or a thumbnail view over the same entries. The shown folder's rows are kept in step
// with the disk by its FolderFreshness, whose row changes the panel hands on to the tiles. It indexes every
// captured image, guards the folders of a running time-lapse series, makes new folders and keeps its view
// mode and size between runs. Owned by the media-library service.
class MediaLibraryPanel : public QWidget, public CppNotificaitonObserver
{
    Q_OBJECT

public:
    enum ViewMode { ListMode = 0, ThumbnailMode = 1 };
    // The poll that backs up the watcher.
    static constexpr int kSyncIntervalMs = FolderWatch::kSyncIntervalMs;
    // A folder of up to this many names is read and shown in one go, within a few milliseconds; a larger one
    // is read on a worker thread and its rows handed to the views kBatchEntries at a time, one batch per turn
    // of the event loop, so that the first screen shows at once and the window keeps answering meanwhile.
    static constexpr int kImmediateEntries = 500;
    // A batch's insertion into the sorted list costs some 20 ms at 20,000 rows on a loaded machine.
    static constexpr int kBatchEntries = 1000;
    // Entering a folder waits this long for the worker's look at it (its link, the user's rights, its names):
    // a local folder's answer comes within a few milliseconds, so it shows whole at once and a refused one's
    // box comes before anything changes. A folder whose look takes longer (a network share that stalls) is
    // shown at once, empty, and filled when the look ends; the camera's picture misses a few frames at most.
    static constexpr int kEnterWaitMs = 150;
    // A folder still being read this long after it was shown says so: a shorter reading would flash it.
    static constexpr int kReadingNoticeMs = 600;
    // Longest path the library makes; Windows' limit, kept so that libraries move between systems.
    static constexpr int kMaxPathLength = 239;
    // After a rename the folder is read again once the rename's own watcher events have passed.
    static constexpr int kRenameRefreshDelayMs = 50;

    // capture: one counted reference of the capture service, which the panel gives back when it goes; null
    // (a test of the views) leaves captured files unindexed and their folders unprotected.
    MediaLibraryPanel(MediaLibraryImpl *owner, QWidget *parent, CaptureIntf *capture);
    ~MediaLibraryPanel() override;

    // Enters the folder (a link is followed to its folder) and shows it.
    void changeDirectory(const QDir &dir);
    // Enters the media folder as chosen, or the default one in its place while it is missing (a stick not
    // plugged in), which the settings are told once the look off the GUI thread has answered.
    void enterMediaFolder();
    // The outcomes of a new folder's making, off the GUI thread.
    enum class NewFolder { Made, PathTooLong, Failed, NoFolder };
    void notificationReceived(const QString &name) override;

    MediaLibTableView *listView() const { return m_listView; }
    MediaLibThumbnailView *thumbnailView() const { return m_thumbnailView.get(); }
    MediaLibScrollArea *scrollArea() const { return m_scrollArea; }
    MediaLibThumbnailView *searchThumbnailView() const { return m_searchThumbnailView.get(); }
    MediaLibScrollArea *searchScrollArea() const { return m_searchScrollArea; }
    MediaLibTableModel *folderModel() const { return m_folderModel.get(); }
    MediaLibTableModel *searchModel() const { return m_searchModel.get(); }
    MediaLibTableModel *driveModel() const { return m_driveModel.get(); }
    QDir currentFolder() const { return m_currentDir; }
    // The current-folder label's full text: a folder's path, "My Computer" or the search title.
    QString shownPath() const { return m_shownPath; }
    int viewMode() const { return m_viewMode; }
    bool isDriveRootMode() const { return m_driveRootMode; }
    QStringList protectedPaths() const { return m_protected.paths(); }
    // True while the folder entered is still being read, or the rows of a large one handed to the views.
    bool isLoading() const { return m_loadingActive || m_enterPending; }
    // The line that says the shown folder is still being read or cannot be read; hidden otherwise.
    QLabel *folderNotice() const { return m_folderNotice; }
    FolderFreshness *freshness() { return &m_freshness; }

Q_SIGNALS:
    void curDirChanged(QString path);

public Q_SLOTS:
    void updateFolder();
    void updateFile(const QString &path);
    bool addToDatabase(const QString &path);
    void onfileRemoved(const QString &path);
    void returnPreFolder();
    void changeViewMode();
    void createSearchResultView();
    void createNewFolder();
    void onUSBDeviceChanged();
    void syncFileSystem();
    void addToNonExistenceFileList(const QString &path);
    void clearNonExistenceFileList();
    void clearMediaFile(const QString &path);
    void appendProtectedFolder(const QString &path);
    void removeProtectedFolder(const QString &path);
    void removeProtectedFolder(const QList<QString> &paths);
    void appendProtectedPath(const QString &path);
    void removeProtectedPath(const QString &path);
    void removeProtectedPath(const QList<QString> &paths);
    bool isFileProhibited(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ThumbnailPair
    {
        MediaLibScrollArea *area;
        std::unique_ptr<MediaLibThumbnailView> view;
    };
    // What the worker found of a folder to enter. Nothing of a folder is looked at on the GUI thread: a stalled
    // network share holds a stat as long as a listing.
    struct FolderLook
    {
        // The folder asked for, and the one entered: a link is followed to its folder.
        QString asked;
        QString path;
        // A link that leads to no folder.
        bool noFolder = false;
        // Going back from a folder that no longer exists: the drive list shows instead of its parent.
        bool leftGone = false;
        // The user may not read the folder's names or look at its entries (its mode): it is not entered.
        bool denied = false;
        // Read only when neither; it says when the folder could not be read (an I/O error, gone).
        FolderListing listing;
        // Of the media folder entered with its fallback only: whether it was missing.
        std::optional<bool> mediaFolderMissing;
    };
    // fallback: the folder entered in the place of the one asked when that is missing, made first when missing
    // itself (the media folder, entered first). left: the folder going back left, looked at whether it is still
    // there.
    static FolderLook lookAtFolder(const QString &asked, const QString &fallback, const QString &left);
    // Enters the folder; left as for lookAtFolder.
    void enterFolder(const QString &asked, const QString &left);
    // Makes the first free "NewFolder", "NewFolder_0", ... in folder.
    static NewFolder makeNewFolder(const QString &folder, const QString &baseName);
    void tellNewFolder(NewFolder outcome);
    // Acts on the look asked last: shows the folder and its rows, or says why it is not entered.
    void takeLook(const FolderLook &look);
    // Leaves what is shown for the folder at path, its rows still to come.
    void showFolder(const QString &path);
    // Puts the folder's rows in: at once for a small folder, in batches for a large one.
    void fillFolder(const FolderListing &listing);
    ThumbnailPair makeThumbnailPair();
    void connectCapture();
    // The rows of the next batch of the folder read on the worker, with their tiles.
    void insertNextBatch();
    // What follows the last row: video thumbnails, the index, the watch over the folder.
    void finishEntering(const FolderListing &listing);
    void cancelLoading();
    // Rows the freshness added: their tiles, and the last of them selected and in sight when the list shows
    // the folder.
    void showAddedRows(int first, int count);
    // The tiles take the list's order again.
    void followListOrder();
    // Says how many of the shown folder's entries cannot be shown, when there are any.
    void updateUnshownNotice();
    // Says the shown folder is still being read, or that it cannot be read, when so.
    void updateFolderNotice();
    void placeUnshownNotice();
    void showDriveList();
    void rebuildDriveList();
    void leaveSearchResults();
    // The results of the search for text, as the index answered it.
    void showSearchResults(const QString &text, const QStringList &found);
    void applyViewMode(int mode);
    void applyStoredSize(int width, int height);
    void loadSettings();
    void storeSettings();
    // Written as soon as the user has set it: a session ended by a signal (a log-out) never reaches the
    // destructor's storeSettings.
    void storeSize();
    void recordAnchors();
    void setToolTips();
    void relayout();
    void updateLabel();
    // Follows the grip: the size asked for, grown about the panel's vertical centre.
    void resizeToGrip(const QSize &wanted);
    // The size bounded by the parent (its width, its height less the reserve) and by the form.
    QSize fittedSize(int width, int height) const;
    // Gives the panel that size about its vertical centre, within the parent.
    void resizeAboutCentre(const QSize &size);
    // Gives the panel that size with its top at y, moved as little as keeps the whole panel inside the
    // parent, so the header's search box and buttons stay in reach.
    void placeWithin(const QSize &size, int y);
    void dropUsbListener();
    void deleteSearchResults();
    // Pushes a protected path to every view that shows entries.
    void pushProtection(const QString &path, bool protect);
    static void onMediaRename(void *context, const MediaImpl *record, bool after, bool refresh);

    std::unique_ptr<Ui::MediaLibrary> ui;
    std::unique_ptr<MediaLibTableModel> m_folderModel;
    // Goes before the folder model it changes.
    FolderFreshness m_freshness;
    std::unique_ptr<MediaLibTableModel> m_searchModel;
    std::unique_ptr<MediaLibTableModel> m_driveModel;
    std::unique_ptr<MediaLibThumbnailView> m_thumbnailView;
    std::unique_ptr<MediaLibThumbnailView> m_searchThumbnailView;
    MediaLibraryImpl *m_owner;
    // Children of the panel; the search one is deleted early when a search is left or replaced.
    MediaLibScrollArea *m_scrollArea = nullptr;
    MediaLibScrollArea *m_searchScrollArea = nullptr;
    MediaLibTableView *m_listView = nullptr;
    // A child of the panel: the shown folder holds entries whose names are not valid UTF-8.
    QLabel *m_unshownNotice = nullptr;
    // A child of the panel, in the same place, before the one above: the folder is being read or cannot be.
    QLabel *m_folderNotice = nullptr;
    std::unique_ptr<WinUSBListener> m_usbListener;
    QDir m_currentDir;
    // The look at the folder entered last, while it goes on past kEnterWaitMs; a newer entry replaces it, and
    // the answer of one replaced is dropped. m_enterShown: the folder is shown already, waiting for it. What was
    // shown before it, which a refused folder goes back to: a folder (m_leftPath), the drive list or search
    // results (m_leftDriveList, the drive list standing for both), or nothing.
    QFutureWatcher<FolderLook> m_entering;
    bool m_enterPending = false;
    bool m_enterShown = false;
    QString m_leftPath;
    bool m_leftDriveList = false;
    // The next look's fallback: the default media folder, for the media folder chosen, entered first.
    QString m_missingFolderFallback;
    // New folders are made on the lane of their volume, in the order asked.
    VolumeLanes m_folderWork;
    QTimer m_readingNoticeTimer;
    // The entries of a large folder still to be handed to the views.
    FolderListing m_loaded;
    qsizetype m_nextEntry = 0;
    QTimer m_batchTimer;
    bool m_loadingActive = false;
    QPoint m_lineEditPos, m_preBtnPos, m_currentFolderPos, m_listViewPos;
    QPoint m_closeBtnAnchor, m_switchBtnAnchor, m_searchButtonAnchor;
    QPoint m_addFolderBtnAnchor, m_uploadManagerBtnAnchor, m_resizeBottomAnchor;
    // The size the panel was given (the form's, the one stored from the last run, or the grip's); the window
    // bounds it only while the window is smaller. Resizes made to fit the window, whose events may arrive late
    // (a hidden panel gets them when shown), never change it.
    QSize m_wantedSize;
    ProtectedPaths m_protected;
    QString m_shownPath;
    QString m_searchText;
    // The index's answer to the search asked last, and that search's text: the index answers on its own thread,
    // after the writes handed to it before, while the panel stays in use. A search asked later replaces it;
    // another folder entered meanwhile drops it (the text then empty).
    QFutureWatcher<KeywordSearch::Hits> m_search;
    QString m_searchAsked;
    int m_viewMode = ListMode;
    bool m_driveRootMode = false;
    bool m_anchorsRecorded = false;
    CaptureIntf *m_capture = nullptr;
};
