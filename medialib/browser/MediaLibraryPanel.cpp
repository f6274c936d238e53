#include "MediaLibraryPanel.h"

#include "BrowserLog.h"
#include "CaptureIntf.h"
#include "DriveList.h"
#include "FolderEntries.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibScrollArea.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableModel.h"
#include "MediaLibTableView.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryDatabase.h"
#include "MediaLibraryImpl.h"
#include "MessageBoxes.h"
#include "MountPlaces.h"
#include "PathWorkers.h"
#include "ResizeGrip.h"
#include "SettingImpl.h"
#include "WinUSBListener.h"
#include "ui_MediaLibrary.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSemaphore>
#include <QStyleOption>

#include <memory>

namespace {

const QString kModeKey = QStringLiteral("medialibrary/mode");
const QString kWidthKey = QStringLiteral("medialibrary/width");
const QString kHeightKey = QStringLiteral("medialibrary/height");

// The width the label loses to the buttons beside it, and the search edit to the buttons after it.
constexpr int kLabelMargin = 110;
constexpr int kSearchMargin = 79;
// The list view's frame within the panel: a margin on the right, the header rows above and the buttons below.
constexpr int kListWidthMargin = 27;
constexpr int kListHeightMargin = 106;
// The space between the notice of names not shown and the button and the grip beside it.
constexpr int kNoticeGap = 6;
// The panel never reaches the main window's edges: it keeps this much of the parent's height free.
constexpr int kParentHeightReserve = 100;

QPoint fromRight(const QPoint &pos, int width)
{
    return QPoint(width - pos.x(), pos.y());
}

QPoint fromBottom(const QPoint &pos, int height)
{
    return QPoint(pos.x(), height - pos.y());
}

// A folder without the right to read its names, or to look at its entries, would list as empty.
bool listingDenied(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !(info.isReadable() && info.isExecutable());
}

} // namespace

MediaLibraryPanel::MediaLibraryPanel(MediaLibraryImpl *owner, QWidget *parent, CaptureIntf *capture)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MediaLibrary>())
    , m_folderModel(std::make_unique<MediaLibTableModel>(owner))
    , m_freshness(m_folderModel.get())
    , m_owner(owner)
    , m_capture(capture)
{
    ui->setupUi(this);
    ui->searchButton->hide();
    m_unshownNotice = new QLabel(this);
    m_unshownNotice->setObjectName(QStringLiteral("unshownNotice"));
    m_unshownNotice->setStyleSheet(QStringLiteral("QLabel{color:#a00000;}"));
    m_unshownNotice->hide();
    connect(m_freshness.watch(), &FolderWatch::unshownChanged, this, &MediaLibraryPanel::updateUnshownNotice);
    m_folderNotice = new QLabel(this);
    m_folderNotice->setObjectName(QStringLiteral("folderNotice"));
    m_folderNotice->hide();
    connect(m_freshness.watch(), &FolderWatch::readableChanged, this, &MediaLibraryPanel::updateFolderNotice);
    m_readingNoticeTimer.setSingleShot(true);
    m_readingNoticeTimer.setInterval(kReadingNoticeMs);
    connect(&m_readingNoticeTimer, &QTimer::timeout, this, &MediaLibraryPanel::updateFolderNotice);
    setAcceptDrops(true);

    m_listView = new MediaLibTableView(this);
    QFont listFont = m_listView->font();
    listFont.setPointSize(11);
    m_listView->setFont(listFont);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->verticalHeader()->hide();
    m_listView->setEditTriggers(QAbstractItemView::SelectedClicked);
    m_listView->setDragEnabled(true);
    m_listView->setContextMenuPolicy(Qt::DefaultContextMenu);
    ThumbnailPair pair = makeThumbnailPair();
    m_scrollArea = pair.area;
    m_thumbnailView = std::move(pair.view);

    m_listView->setGeometry(ui->tableView->geometry());
    m_listView->setModel(m_folderModel.get());
    ui->tableView->hide();
    m_scrollArea->resize(m_listView->size());
    m_scrollArea->move(m_listView->pos());

    connect(ui->resizeBottom, &ResizeGrip::resizeRequested, this, &MediaLibraryPanel::resizeToGrip);
    connect(ui->resizeBottom, &ResizeGrip::resizeFinished, this, &MediaLibraryPanel::storeSize);
    // A smaller window takes the panel in with it.
    if (parent)
        parent->installEventFilter(this);

    connect(&m_freshness, &FolderFreshness::rowsAdded, this, &MediaLibraryPanel::showAddedRows);
    connect(&m_freshness, &FolderFreshness::rowsRemoved, m_thumbnailView.get(), &MediaLibThumbnailView::removeEntries);
    connect(&m_freshness, &FolderFreshness::rowsChanged, this, &MediaLibraryPanel::followListOrder);
    connect(&m_freshness, &FolderFreshness::folderGone, this, &MediaLibraryPanel::showDriveList);
    connect(&m_entering, &QFutureWatcher<FolderLook>::finished, this, [this] {
        if (!m_enterPending || m_entering.isCanceled())
            return;
        // Only the folder shown while it is looked at waits for an answer; one asked before reaches no one.
        const FolderLook look = m_entering.result();
        if (look.asked != m_currentDir.absolutePath())
            return;
        m_enterPending = false;
        takeLook(look);
    });
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &MediaLibraryPanel::insertNextBatch);
    connect(&m_folderWork, &VolumeLanes::answered, this, [this](const VolumeLanes::Answers &answers) {
        for (const auto &[folder, outcome] : answers)
            tellNewFolder(NewFolder(outcome.toInt()));
    });
    connect(&m_search, &QFutureWatcherBase::finished, this, [this] {
        if (m_searchAsked.isEmpty() || m_search.isCanceled())
            return;
        showSearchResults(std::exchange(m_searchAsked, {}), m_search.result().paths);
    });

    enterMediaFolder();

    if (m_capture)
        connectCapture();
    connect(m_listView, &QAbstractItemView::doubleClicked, m_listView, &MediaLibTableView::doubleClickedOnMediaLib);
    connect(m_listView, &QAbstractItemView::clicked, m_listView, &MediaLibTableView::clickedOnInfoCol);
    connect(m_listView, &MediaLibTableView::fileContentChanged, this, &MediaLibraryPanel::updateFile);
    connect(m_listView, &MediaLibTableView::newFolderRequest, this, &MediaLibraryPanel::createNewFolder);
    connect(m_listView, &MediaLibTableView::fileRemoved, this, &MediaLibraryPanel::onfileRemoved);
    MediaLibThumbnailView *thumbnails = m_thumbnailView.get();
    connect(thumbnails, &MediaLibThumbnailView::newFolderRequest, this, &MediaLibraryPanel::createNewFolder);
    connect(thumbnails, &MediaLibThumbnailView::fileContentChanged, this, &MediaLibraryPanel::updateFile);
    connect(thumbnails, &MediaLibThumbnailView::videoThumbnailFinished, m_folderModel.get(),
            &MediaLibTableModel::reloadVideoRecord);
    connect(ui->preBtn, &QToolButton::clicked, this, &MediaLibraryPanel::returnPreFolder);
    connect(ui->switchBtn, &QToolButton::clicked, this, &MediaLibraryPanel::changeViewMode);
    connect(ui->closeBtn, &QToolButton::clicked, owner, &MediaLibraryImpl::closeMediaLibPaenl);
    connect(ui->lineEdit, &QLineEdit::returnPressed, this, &MediaLibraryPanel::createSearchResultView);
    connect(ui->searchButton, &QToolButton::clicked, this, &MediaLibraryPanel::createSearchResultView);
    connect(ui->addFolderBtn, &QToolButton::clicked, this, &MediaLibraryPanel::createNewFolder);
    connect(ui->uploadManagerBtn, &QToolButton::clicked, owner, &MediaLibraryImpl::launchUploadManager);

    recordAnchors();
    placeUnshownNotice();
    setToolTips();
    setMinimumSize(size());
    m_wantedSize = size();
    loadSettings();
    MediaFileStore::getInstance()->setRenameHook(&MediaLibraryPanel::onMediaRename, this);
}

void MediaLibraryPanel::connectCapture()
{
    connect(m_capture, &CaptureIntf::oneTimeLapseImageCaptured, this, &MediaLibraryPanel::addToDatabase);
    connect(m_capture, &CaptureIntf::oneTimeLapseImageCaptured, this, &MediaLibraryPanel::appendProtectedFolder);
    connect(m_capture, &CaptureIntf::timeLapseImageCaptureCompleted, this,
            qOverload<const QList<QString> &>(&MediaLibraryPanel::removeProtectedFolder));
    connect(m_capture, &CaptureIntf::timeLapseImageCaptureAborted, this,
            qOverload<const QList<QString> &>(&MediaLibraryPanel::removeProtectedFolder));
    connect(m_capture, &CaptureIntf::docCamImageCaptured, this, &MediaLibraryPanel::addToDatabase);
    connect(m_capture, &CaptureIntf::fullScreenImageCaptured, this, &MediaLibraryPanel::addToDatabase);
}

MediaLibraryPanel::~MediaLibraryPanel()
{
    storeSettings();
    cancelLoading();
    // A look still under way ends on its own thread, heard by nobody.
    m_entering.disconnect(this);
    m_freshness.stop();
    MediaFileStore::getInstance()->setRenameHook(nullptr, nullptr);
    // Each scroll area gives its view back when it goes; the views, the list and the models go after them.
    delete m_searchScrollArea;
    delete m_scrollArea;
    m_searchThumbnailView.reset();
    m_thumbnailView.reset();
    delete m_listView;
    m_folderModel.reset();
    m_searchModel.reset();
    m_driveModel.reset();
    m_usbListener.reset();
    if (m_capture)
        m_capture->release();
}

MediaLibraryPanel::ThumbnailPair MediaLibraryPanel::makeThumbnailPair()
{
    auto *area = new MediaLibScrollArea(this);
    area->setPalette(QPalette(Qt::white));
    area->setScrollBarVisible(false, Qt::Horizontal);
    area->setWheelLineHeight(MediaLibThumbnailView::kCellSide);
    area->hide();
    auto view = std::make_unique<MediaLibThumbnailView>(m_owner);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    view->setAcceptDrops(true);
    area->setWidget(view.get());
    connect(area, &MediaLibScrollArea::scrollBarValueChanged, view.get(),
            qOverload<int, Qt::Orientation>(&MediaLibThumbnailView::setOffset));
    connect(view.get(), &MediaLibThumbnailView::uiRangeChanged, area, &MediaLibScrollArea::setScrollBarRange);
    connect(view.get(), &MediaLibThumbnailView::scrollWanted, area, &MediaLibScrollArea::setScrollBarValue);
    return {area, std::move(view)};
}

void MediaLibraryPanel::changeDirectory(const QDir &target)
{
    enterFolder(target.absolutePath(), QString());
}

void MediaLibraryPanel::enterMediaFolder()
{
    SettingImpl *settings = SettingImpl::getInstance();
    // The media folder is looked at, and the default one made when it is missing, off the GUI thread: it may be
    // on a share that stalls, or on a stick not plugged in (the default one then shown in its place).
    m_missingFolderFallback = SettingImpl::defaultMediaFolder();
    changeDirectory(QDir(settings->chosenSavePath()));
    settings->release();
}

void MediaLibraryPanel::enterFolder(const QString &asked, const QString &left)
{
    // The look at the folder runs on its own thread; what is shown changes once it has answered, or once it
    // has kept the window waiting kEnterWaitMs. An earlier look still under way is dropped with its answer.
    cancelLoading();
    // A look still waiting for a thread of its stalled share is not run at all.
    m_entering.cancel();
    auto answered = std::make_shared<QSemaphore>();
    const QFuture<FolderLook> look = PathWorkers::run(
        asked,
        [](QPromise<FolderLook> &promise, const QString &folder, const QString &fallback, const QString &gone,
           const std::shared_ptr<QSemaphore> &done) {
            promise.addResult(lookAtFolder(folder, fallback, gone));
            done->release();
        },
        asked, std::exchange(m_missingFolderFallback, QString()), left, answered);
    m_leftPath = m_driveRootMode || m_searchModel ? QString() : m_shownPath;
    m_leftDriveList = !m_shownPath.isEmpty() && m_leftPath.isEmpty();
    m_enterShown = false;
    m_enterPending = true;
    m_entering.setFuture(look);
    if (answered->tryAcquire(1, kEnterWaitMs)) {
        m_enterPending = false;
        takeLook(look.result());
        return;
    }
    browserLog(LogSystem::LOG_WARNING, "MediaLibraryPanel - %s is slow to read; shown while it is read",
               qUtf8Printable(asked));
    // The notice waits for its timer.
    m_readingNoticeTimer.start();
    showFolder(asked);
    m_enterShown = true;
}

MediaLibraryPanel::FolderLook MediaLibraryPanel::lookAtFolder(const QString &asked, const QString &fallback,
                                                              const QString &left)
{
    FolderLook look;
    look.asked = asked;
    look.path = asked;
    if (!fallback.isEmpty())
        look.mediaFolderMissing = !QDir(asked).exists();
    if (look.mediaFolderMissing.value_or(false)) {
        look.path = QDir(fallback).absolutePath();
        // Not on a drive that is not there: the folder would be made in the empty place its mount left.
        if (!MountPlaces::isAway(look.path) && !QDir(look.path).exists() && !QDir().mkpath(look.path))
            browserLog(LogSystem::LOG_ERROR, "MediaLibraryPanel - cannot create %s", qUtf8Printable(look.path));
    }
    look.leftGone = !left.isEmpty() && FolderEntries::isGone(left);
    if (look.leftGone)
        return look;
    const QFileInfo entry(look.path);
    if (entry.isSymLink()) {
        const QString linked = entry.symLinkTarget();
        if (!QFileInfo(linked).isDir()) {
            look.noFolder = true;
            look.listing.unreadable = true;
            return look;
        }
        look.path = QDir(linked).absolutePath();
    }
    look.denied = listingDenied(look.path);
    // A refused folder entered all the same (the first one) is read until it can be.
    look.listing.unreadable = look.denied;
    if (!look.denied)
        look.listing = FolderListing::read(look.path, true);
    return look;
}

void MediaLibraryPanel::takeLook(const FolderLook &look)
{
    m_readingNoticeTimer.stop();
    if (look.mediaFolderMissing) {
        SettingImpl *settings = SettingImpl::getInstance();
        settings->savePathLooked(look.asked, *look.mediaFolderMissing);
        settings->release();
    }
    if (look.leftGone) {
        showDriveList();
        return;
    }
    if (look.noFolder || look.denied) {
        if (look.noFolder)
            MessageBoxes::warning(this, QObject::tr("File error"), QObject::tr("Path does not exist"));
        else
            MessageBoxes::warning(this, tr("File error"), tr("This folder cannot be opened: you may not read it."),
                                  QDir::toNativeSeparators(look.path));
        // What was shown stays, or comes back when the folder was shown while it was looked at; only the first
        // folder, with nothing shown before it, is entered anyway, empty.
        if (!m_enterShown && !m_shownPath.isEmpty())
            return;
        if (m_enterShown && !m_leftPath.isEmpty()) {
            changeDirectory(QDir(m_leftPath));
            return;
        }
        if (m_enterShown && m_leftDriveList) {
            showDriveList();
            return;
        }
    }
    if (!m_enterShown || look.path != look.asked)
        showFolder(look.path);
    m_enterShown = false;
    fillFolder(look.listing);
    emit curDirChanged(look.path);
}

void MediaLibraryPanel::showFolder(const QString &path)
{
    // A folder opened from search results ends them, and one entered while a search is under way drops it.
    if (m_searchModel)
        leaveSearchResults();
    if (path != m_currentDir.absolutePath())
        m_searchAsked.clear();

    m_freshness.stop();
    if (m_listView->mediaModel() != m_folderModel.get() || m_driveRootMode) {
        dropUsbListener();
        ui->addFolderBtn->setEnabled(true);
        ui->preBtn->setEnabled(true);
        m_listView->setAcceptDrops(true);
        m_listView->setDragEnabled(true);
        m_listView->setEditTriggers(QAbstractItemView::SelectedClicked);
        m_listView->setMenuEnabled(true);
        m_listView->setContextMenuPolicy(Qt::DefaultContextMenu);
        m_thumbnailView->setContextMenuPolicy(Qt::DefaultContextMenu);
        m_thumbnailView->setAcceptDrops(true);
    }
    m_driveRootMode = false;
    MediaFileStore::getInstance()->makeCacheFolder(path);

    // The rows are sorted once when the list takes the filled model back, not once per row.
    m_listView->setModel(nullptr);
    m_folderModel->clear();
    m_thumbnailView->clearThumbnails();
    m_scrollArea->setScrollBarValue(0, Qt::Vertical);
    m_currentDir = QDir(path);
    m_shownPath = path;
    updateLabel();
    m_listView->setModel(m_folderModel.get());
    updateFolderNotice();
}

void MediaLibraryPanel::fillFolder(const FolderListing &listing)
{
    // The views look at the folder, which has just answered the worker.
    const QString path = m_currentDir.absolutePath();
    m_thumbnailView->changeCurDir(path);
    m_listView->changeCurDir(path);
    if (listing.entries.size() > kImmediateEntries) {
        // The list holds the empty model; the batches go into it sorted.
        m_loadingActive = true;
        m_loaded = listing;
        m_nextEntry = 0;
        insertNextBatch();
        return;
    }
    QList<MediaImpl *> records;
    records.reserve(listing.entries.size());
    for (const FolderListing::Entry &listed : listing.entries)
        records.append(FolderListing::newRecord(listed.path, listed.type));
    m_listView->setModel(nullptr);
    m_folderModel->appendRecords(records);
    for (MediaImpl *record : std::as_const(records))
        record->release();
    // The thumbnail view takes the records as they are; it makes tiles only for the rows it shows.
    m_thumbnailView->setMediaList(m_folderModel->mediaList());
    m_listView->setModel(m_folderModel.get());
    finishEntering(listing);
}

void MediaLibraryPanel::insertNextBatch()
{
    if (!m_loadingActive)
        return;
    if (m_nextEntry == m_loaded.entries.size()) {
        // The index is brought in step in a turn of its own, after the last rows are shown.
        m_loadingActive = false;
        const FolderListing listing = std::exchange(m_loaded, FolderListing());
        finishEntering(listing);
        return;
    }
    const qsizetype end = qMin(m_loaded.entries.size(), m_nextEntry + kBatchEntries);
    QList<MediaImpl *> records;
    records.reserve(end - m_nextEntry);
    for (; m_nextEntry < end; ++m_nextEntry) {
        const FolderListing::Entry &listed = m_loaded.entries.at(m_nextEntry);
        records.append(FolderListing::newRecord(listed.path, listed.type));
    }
    m_folderModel->appendRecords(records);
    for (MediaImpl *record : std::as_const(records)) {
        m_thumbnailView->addThumbnail(record);
        record->release();
    }
    m_thumbnailView->changeOrderFromSortModel(m_listView->sortModel());
    m_thumbnailView->layoutThumbnails();
    m_batchTimer.start(0);
}

void MediaLibraryPanel::cancelLoading()
{
    // A look still under way finishes on its thread; its answer is dropped.
    m_enterPending = false;
    m_enterShown = false;
    m_readingNoticeTimer.stop();
    m_loadingActive = false;
    m_batchTimer.stop();
    m_loaded = FolderListing();
    m_nextEntry = 0;
}

void MediaLibraryPanel::finishEntering(const FolderListing &listing)
{
    m_thumbnailView->createVideoThumbnails();
    followListOrder();
    m_freshness.follow(m_currentDir.absolutePath(), listing);
    updateFolderNotice();
}

void MediaLibraryPanel::updateFolderNotice()
{
    // The followed folder's own, before the count of names not shown: search results and the drive list show
    // no folder.
    QString text;
    bool failed = false;
    if (!m_searchModel && !m_driveRootMode) {
        failed = !m_enterPending && !m_loadingActive && !m_freshness.watch()->isReadable();
        if (m_enterPending && !m_readingNoticeTimer.isActive())
            text = tr("Reading this folder...");
        else if (failed)
            text = tr("This folder cannot be read.");
    }
    // A failure in the colour of the names not shown; a reading under way quieter.
    m_folderNotice->setStyleSheet(failed ? QStringLiteral("QLabel{color:#a00000;}")
                                         : QStringLiteral("QLabel{color:#505050;}"));
    m_folderNotice->setText(text);
    m_folderNotice->setVisible(!text.isEmpty());
    updateUnshownNotice();
}

void MediaLibraryPanel::updateUnshownNotice()
{
    // The followed folder's own: search results and the drive list show no folder.
    const int count = m_searchModel || m_driveRootMode ? 0 : m_freshness.watch()->unshown();
    m_unshownNotice->setVisible(count > 0 && m_folderNotice->isHidden());
    if (count == 0)
        return;
    m_unshownNotice->setText(tr("Files not shown: %1").arg(count));
    // As a paragraph, which the tip wraps.
    m_unshownNotice->setToolTip(QStringLiteral("<p>%1</p>")
                                    .arg(tr("This folder holds %1 files or folders whose names are not valid text "
                                            "(UTF-8). Quillo cannot show, open or delete them, and leaves them as "
                                            "they are. Rename them in a file manager to use them here.")
                                             .arg(count)
                                             .toHtmlEscaped()));
}

void MediaLibraryPanel::placeUnshownNotice()
{
    // Between the buttons at the bottom and the grip.
    const QRect buttons = ui->uploadManagerBtn->geometry();
    const int x = buttons.right() + kNoticeGap;
    m_unshownNotice->setGeometry(x, buttons.y(), qMax(0, ui->resizeBottom->x() - kNoticeGap - x), buttons.height());
    m_folderNotice->setGeometry(m_unshownNotice->geometry());
}

void MediaLibraryPanel::showAddedRows(int first, int count)
{
    // The last of them is selected and brought into sight, as each would be in turn; but a row the user works
    // on (its menu or its name editor open) stays the current one, where it is: the list keeps it in its place
    // however many rows come above it.
    const int last = first + count - 1;
    if (m_listView->mediaModel() == m_folderModel.get() && !m_listView->isBusyWithRow()) {
        const QModelIndex shown =
            m_listView->sortModel()->mapFromSource(m_folderModel->index(last, MediaLibTableModel::ColumnType));
        if (shown.isValid()) {
            m_listView->selectRow(shown.row());
            m_listView->scrollTo(shown);
        }
    }
    // The tiles show the rows' own records, as the tiles of the folder's other entries do.
    const QList<MediaImpl *> records = m_folderModel->mediaList();
    bool video = false;
    for (int row = first; row <= last; ++row) {
        m_thumbnailView->addThumbnail(records.at(row));
        video = video || records.at(row)->mediaType() == MediaImpl::TYPE_VIDEO;
    }
    if (video)
        m_thumbnailView->createVideoThumbnails();
}

void MediaLibraryPanel::followListOrder()
{
    // While the list shows search results its order is theirs; the folder is read afresh when they are left.
    if (m_listView->mediaModel() != m_folderModel.get())
        return;
    m_thumbnailView->changeOrderFromSortModel(m_listView->sortModel());
    m_thumbnailView->layoutThumbnails();
}

void MediaLibraryPanel::updateFolder()
{
    // Search results and the drive list show no folder to bring up to date; a folder still being read is
    // read whole, and watched from that reading on.
    if (m_searchModel || m_driveRootMode || m_loadingActive)
        return;
    m_freshness.refresh();
}

void MediaLibraryPanel::updateFile(const QString &path)
{
    if (m_searchModel)
        return;
    // By its path alone: the folder shown, or an entry of it. Entering it again looks at it off this thread.
    const QString current = m_currentDir.absolutePath();
    const QString clean = QDir::cleanPath(path);
    if (clean == current || QFileInfo(clean).path() == current)
        changeDirectory(m_currentDir);
}

void MediaLibraryPanel::syncFileSystem()
{
    m_freshness.poll();
}

void MediaLibraryPanel::returnPreFolder()
{
    if (m_searchModel) {
        leaveSearchResults();
        if (!m_driveRootMode) {
            changeDirectory(m_currentDir);
            return;
        }
    }
    const QString path = m_currentDir.absolutePath();
    if (m_driveRootMode || DriveList::isDrive(path)) {
        showDriveList();
        return;
    }
    // The parent by its path: the folder left may be one whose share stalls, where a look at it would hold the
    // window. The parent's look also tells whether the folder left is still there: when it is gone, the drive
    // list shows instead.
    enterFolder(QFileInfo(path).absolutePath(), path);
}

void MediaLibraryPanel::showDriveList()
{
    m_searchAsked.clear();
    dropUsbListener();
    m_usbListener = std::make_unique<WinUSBListener>();
    connect(m_usbListener.get(), &WinUSBListener::usbDeviceChanged, this, &MediaLibraryPanel::onUSBDeviceChanged);
    rebuildDriveList();
    m_listView->setModel(m_driveModel.get());
    m_shownPath = tr("My Computer");
    updateLabel();
    updateFolderNotice();
}

void MediaLibraryPanel::onUSBDeviceChanged()
{
    rebuildDriveList();
}

void MediaLibraryPanel::rebuildDriveList()
{
    m_freshness.stop();
    cancelLoading();
    m_driveRootMode = true;
    if (!m_driveModel)
        m_driveModel = std::make_unique<MediaLibTableModel>(m_owner);
    ui->addFolderBtn->setEnabled(false);
    ui->preBtn->setEnabled(false);
    m_listView->setAcceptDrops(false);
    m_listView->setDragEnabled(false);
    m_listView->setMenuEnabled(false);
    m_listView->setContextMenuPolicy(Qt::NoContextMenu);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_thumbnailView->setContextMenuPolicy(Qt::NoContextMenu);
    m_thumbnailView->setAcceptDrops(false);

    m_driveModel->clear();
    m_thumbnailView->clearThumbnails();
    for (const QString &drive : DriveList::drives()) {
        auto *media = new MediaImpl(drive);
        media->setType(MediaImpl::TYPE_FOLDER);
        m_driveModel->appendRecords({media});
        m_thumbnailView->addThumbnail(media);
        media->release();
    }
    m_thumbnailView->changeOrderFromSortModel(nullptr);
    m_thumbnailView->layoutThumbnails();
}

void MediaLibraryPanel::changeViewMode()
{
    applyViewMode(m_viewMode == ThumbnailMode ? ListMode : ThumbnailMode);
    // Kept as soon as the user picks it, as the size is.
    SettingImpl *settings = SettingImpl::getInstance();
    settings->setValue(kModeKey, m_viewMode);
    settings->release();
}

void MediaLibraryPanel::applyViewMode(int mode)
{
    if (mode == ThumbnailMode) {
        m_viewMode = ThumbnailMode;
        m_listView->hide();
        if (m_searchModel) {
            m_scrollArea->hide();
            m_searchScrollArea->show();
            m_searchThumbnailView->changeOrderFromSortModel(m_listView->sortModel());
            m_searchThumbnailView->layoutThumbnails();
        } else {
            m_scrollArea->show();
            if (!m_driveRootMode)
                m_thumbnailView->changeOrderFromSortModel(m_listView->sortModel());
            m_thumbnailView->layoutThumbnails();
        }
        ui->switchBtn->setText(tr("List"));
    } else {
        m_viewMode = ListMode;
        m_listView->show();
        if (m_searchScrollArea)
            m_searchScrollArea->hide();
        m_scrollArea->hide();
        ui->switchBtn->setText(tr("View"));
    }
}

bool MediaLibraryPanel::addToDatabase(const QString &path)
{
    // By its name: the index looks at the file itself, on its writer.
    const QString lower = path.toLower();
    if (!FolderListing::isImagePath(lower) && !FolderListing::isVideoPath(lower))
        return false;
    // The index lower-cases the path itself; it needs the real one to find the file.
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    const bool added = index->addFileByPath(path, {});
    MediaLibraryDatabase::release();
    return added;
}

void MediaLibraryPanel::addToNonExistenceFileList(const QString &path)
{
    m_freshness.addMissingFile(path);
}

void MediaLibraryPanel::clearNonExistenceFileList()
{
    m_freshness.clearMissingFiles();
}

void MediaLibraryPanel::clearMediaFile(const QString &path)
{
    m_freshness.clearMediaFile(path);
}

void MediaLibraryPanel::notificationReceived(const QString &)
{
    if (m_currentDir.absolutePath() == QLatin1String("/Volumes"))
        showDriveList();
}

void MediaLibraryPanel::createSearchResultView()
{
    const QString text = ui->lineEdit->text();
    if (text.isEmpty())
        return;
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    m_searchAsked = text;
    m_search.setFuture(index->searchKeywords(index->parseKeywords(text)));
    MediaLibraryDatabase::release();
    ui->lineEdit->clear();
}

void MediaLibraryPanel::showSearchResults(const QString &text, const QStringList &found)
{
    // The folder is read afresh when the results are left.
    cancelLoading();
    m_shownPath = tr("Search result: %1").arg(text);
    m_searchText = text;
    updateLabel();
    ui->currentFolder->setToolTip(tr("Search result"));

    // The list may still show the results being replaced.
    if (m_listView->mediaModel() == m_searchModel.get())
        m_listView->setModel(nullptr);
    deleteSearchResults();
    ThumbnailPair pair = makeThumbnailPair();
    m_searchScrollArea = pair.area;
    m_searchThumbnailView = std::move(pair.view);
    m_searchModel = std::make_unique<MediaLibTableModel>(m_owner);
    m_searchModel->loadFiles(found);
    m_searchScrollArea->setGeometry(m_scrollArea->geometry());
    m_searchThumbnailView->setMediaList(m_searchModel->mediaList());
    m_searchThumbnailView->createVideoThumbnails();
    m_searchThumbnailView->setAcceptDrops(false);
    m_searchScrollArea->setAcceptDrops(false);
    m_scrollArea->hide();
    m_searchScrollArea->hide();
    m_searchScrollArea->setPalette(QPalette(Qt::white));
    if (m_viewMode == ThumbnailMode)
        m_searchScrollArea->show();
    const QStringList held = m_protected.paths();
    for (const QString &path : held)
        m_searchThumbnailView->appendProtectedPath(path);
    connect(m_searchThumbnailView.get(), &MediaLibThumbnailView::fileRemoved, this, &MediaLibraryPanel::onfileRemoved);

    // The list sorts the results as it takes them; the tiles take that order.
    m_listView->setModel(m_searchModel.get());
    m_searchThumbnailView->changeOrderFromSortModel(m_listView->sortModel());
    m_searchThumbnailView->layoutThumbnails();
    m_listView->setDragDropMode(QAbstractItemView::DragOnly);
    ui->addFolderBtn->setEnabled(false);
    ui->preBtn->setEnabled(true);
    updateFolderNotice();
}

void MediaLibraryPanel::deleteSearchResults()
{
    delete m_searchScrollArea;
    m_searchScrollArea = nullptr;
    m_searchThumbnailView.reset();
    m_searchModel.reset();
}

void MediaLibraryPanel::leaveSearchResults()
{
    ui->currentFolder->setToolTip(tr("Current directory path"));
    if (!m_searchModel)
        return;
    m_listView->setModel(m_folderModel.get());
    deleteSearchResults();
    m_listView->setDragDropMode(QAbstractItemView::DragDrop);
    ui->addFolderBtn->setEnabled(true);
    ui->preBtn->setEnabled(true);
    m_shownPath = m_currentDir.absolutePath();
    updateLabel();
    updateFolderNotice();
    if (m_viewMode == ThumbnailMode) {
        m_scrollArea->show();
        m_thumbnailView->layoutThumbnails();
    }
}

void MediaLibraryPanel::onfileRemoved(const QString &path)
{
    if (!m_searchModel)
        return;
    m_listView->removeMediaRow(path);
    if (m_searchThumbnailView) {
        m_searchThumbnailView->removeThumbnail(path);
        m_searchThumbnailView->changeOrderFromSortModel(m_listView->sortModel());
        m_searchThumbnailView->layoutThumbnails();
    }
}

void MediaLibraryPanel::createNewFolder()
{
    if (m_driveRootMode)
        return;
    // Made on the folder's own lane: a share that stalls holds the new folder, never the window. The outcome is
    // told when it comes, also once another folder is shown.
    const QString folder = m_currentDir.absolutePath();
    const QString baseName = tr("NewFolder");
    m_folderWork.add(folder, [folder, baseName] { return QVariant(int(makeNewFolder(folder, baseName))); });
}

MediaLibraryPanel::NewFolder MediaLibraryPanel::makeNewFolder(const QString &folder, const QString &baseName)
{
    if (!QFileInfo(folder).isDir())
        return NewFolder::NoFolder;
    const QString first = QDir(folder).absoluteFilePath(baseName);
    QString candidate = first;
    for (int counter = 0; QFileInfo(candidate).isDir(); ++counter)
        candidate = QStringLiteral("%1_%2").arg(first).arg(counter);
    if (candidate.size() > kMaxPathLength)
        return NewFolder::PathTooLong;
    if (!QDir().mkpath(candidate) || !QFileInfo(candidate).isDir())
        return NewFolder::Failed;
    return NewFolder::Made;
}

void MediaLibraryPanel::tellNewFolder(NewFolder outcome)
{
    if (outcome == NewFolder::PathTooLong)
        MessageBoxes::warning(this, tr("Error"), tr("Path is invalid"));
    else if (outcome == NewFolder::Failed)
        MessageBoxes::warning(this, tr("Error"), tr("Create new folder failed"));
}

void MediaLibraryPanel::pushProtection(const QString &path, bool protect)
{
    QList<MediaLibThumbnailView *> thumbnailViews{m_thumbnailView.get()};
    if (m_searchThumbnailView)
        thumbnailViews.prepend(m_searchThumbnailView.get());
    if (protect) {
        for (MediaLibThumbnailView *view : thumbnailViews)
            view->appendProtectedPath(path);
        m_listView->appendProtectedPath(path);
    } else {
        for (MediaLibThumbnailView *view : thumbnailViews)
            view->removeProtectedPath(path);
        m_listView->removeProtectedPath(path);
    }
}

void MediaLibraryPanel::appendProtectedFolder(const QString &path)
{
    appendProtectedPath(ProtectedPaths::folderOf(path));
}

void MediaLibraryPanel::removeProtectedFolder(const QString &path)
{
    removeProtectedPath(ProtectedPaths::folderOf(path));
}

void MediaLibraryPanel::removeProtectedFolder(const QList<QString> &paths)
{
    for (const QString &path : paths)
        removeProtectedFolder(path);
}

void MediaLibraryPanel::appendProtectedPath(const QString &path)
{
    m_protected.append(path);
    pushProtection(path, true);
}

void MediaLibraryPanel::removeProtectedPath(const QString &path)
{
    m_protected.remove(path);
    pushProtection(path, false);
}

void MediaLibraryPanel::removeProtectedPath(const QList<QString> &paths)
{
    for (const QString &path : paths)
        removeProtectedPath(path);
}

bool MediaLibraryPanel::isFileProhibited(const QString &path)
{
    return path.size() > kMaxPathLength;
}

void MediaLibraryPanel::loadSettings()
{
    SettingImpl *settings = SettingImpl::getInstance();
    applyViewMode(settings->value(kModeKey).toInt());
    const int width = settings->value(kWidthKey).toInt();
    const int height = settings->value(kHeightKey).toInt();
    if (width != 0 && height != 0) {
        applyStoredSize(width, height);
    } else {
        settings->setValue(kWidthKey, this->width());
        settings->setValue(kHeightKey, this->height());
    }
    settings->release();
}

void MediaLibraryPanel::storeSettings()
{
    SettingImpl *settings = SettingImpl::getInstance();
    settings->setValue(kModeKey, m_viewMode);
    settings->release();
    storeSize();
}

void MediaLibraryPanel::storeSize()
{
    SettingImpl *settings = SettingImpl::getInstance();
    // A panel the window holds smaller just now keeps the size it was given; one resized by a caller, its own.
    const QSize kept = size() == fittedSize(m_wantedSize.width(), m_wantedSize.height()) ? m_wantedSize : size();
    settings->setValue(kWidthKey, kept.width());
    settings->setValue(kHeightKey, kept.height());
    settings->release();
}

void MediaLibraryPanel::applyStoredSize(int width, int height)
{
    move(0, y());
    resizeAboutCentre(fittedSize(width, height));
    // The window is not laid out yet, so its size says nothing: the stored size waits for it.
    m_wantedSize = QSize(width, height).expandedTo(minimumSize());
}

QSize MediaLibraryPanel::fittedSize(int width, int height) const
{
    if (QWidget *parent = parentWidget()) {
        if (height >= parent->height() - (kParentHeightReserve - 1))
            height = parent->height() - kParentHeightReserve;
        width = qMin(width, parent->width());
    }
    return QSize(width, height).expandedTo(minimumSize());
}

void MediaLibraryPanel::resizeAboutCentre(const QSize &size)
{
    placeWithin(size, y() - (size.height() - height()) / 2);
}

void MediaLibraryPanel::placeWithin(const QSize &size, int y)
{
    if (QWidget *parent = parentWidget())
        y = qMax(0, qMin(y, parent->height() - size.height()));
    resize(size);
    relayout();
    update();
    move(x(), y);
}

void MediaLibraryPanel::recordAnchors()
{
    const int w = width();
    const int h = height();
    m_lineEditPos = ui->lineEdit->pos();
    m_preBtnPos = ui->preBtn->pos();
    m_currentFolderPos = ui->currentFolder->pos();
    m_listViewPos = m_listView->pos();
    m_closeBtnAnchor = fromRight(ui->closeBtn->pos(), w);
    m_switchBtnAnchor = fromRight(ui->switchBtn->pos(), w);
    m_searchButtonAnchor = fromRight(ui->searchButton->pos(), w);
    m_addFolderBtnAnchor = fromBottom(ui->addFolderBtn->pos(), h);
    m_uploadManagerBtnAnchor = fromBottom(ui->uploadManagerBtn->pos(), h);
    m_resizeBottomAnchor = QPoint(w - ui->resizeBottom->x(), h - ui->resizeBottom->y());
    m_anchorsRecorded = true;
}

void MediaLibraryPanel::setToolTips()
{
    const std::pair<QWidget *, QString> tips[] = {
        {ui->lineEdit, tr("Enter keyword to search")},
        {ui->preBtn, tr("Return to previous directory")},
        {ui->currentFolder, tr("Current directory path")},
        {ui->closeBtn, tr("Minimize Media Library panel")},
        {ui->switchBtn, tr("Switch between view/list mode")},
        {ui->searchButton, tr("Press to search from all traversed media files")},
        {ui->addFolderBtn, tr("Add new folder under current directory")},
        {ui->uploadManagerBtn, tr("Launch upload manager")},
        {ui->resizeBottom, tr("Drag to resize Media Library panel")},
    };
    for (const auto &[widget, tip] : tips) {
        widget->setToolTip(tip);
        widget->setAttribute(Qt::WA_AlwaysShowToolTips);
    }
}

void MediaLibraryPanel::relayout()
{
    const int w = width();
    const int h = height();
    ui->lineEdit->resize(w - kSearchMargin, ui->lineEdit->height());
    ui->currentFolder->resize(w - kLabelMargin, ui->currentFolder->height());
    updateLabel();
    m_listView->resize(w - kListWidthMargin, h - kListHeightMargin);
    m_scrollArea->resize(m_listView->size());
    if (m_searchScrollArea)
        m_searchScrollArea->setGeometry(m_scrollArea->geometry());
    ui->lineEdit->move(m_lineEditPos);
    ui->preBtn->move(m_preBtnPos);
    ui->currentFolder->move(m_currentFolderPos);
    m_listView->move(m_listViewPos);
    m_scrollArea->move(m_listViewPos);
    if (m_searchScrollArea)
        m_searchScrollArea->move(m_listViewPos);
    ui->closeBtn->move(fromRight(m_closeBtnAnchor, w));
    ui->switchBtn->move(fromRight(m_switchBtnAnchor, w));
    ui->searchButton->move(fromRight(m_searchButtonAnchor, w));
    ui->addFolderBtn->move(fromBottom(m_addFolderBtnAnchor, h));
    ui->uploadManagerBtn->move(fromBottom(m_uploadManagerBtnAnchor, h));
    ui->resizeBottom->move(w - m_resizeBottomAnchor.x(), h - m_resizeBottomAnchor.y());
    placeUnshownNotice();
}

void MediaLibraryPanel::updateLabel()
{
    QLabel *label = ui->currentFolder;
    QString text = m_shownPath;
    label->setText(text);
    bool cut = false;
    while (label->sizeHint().width() > label->width() && !text.isEmpty()) {
        text.chop(1);
        label->setText(text);
        cut = true;
    }
    if (cut)
        text = text.chopped(qMin(3, int(text.size()))) + QStringLiteral("...");
    label->setText(QDir::toNativeSeparators(text));
}

// The panel takes the pointer on its own area, so that it never reaches the picture behind the panel.
void MediaLibraryPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void MediaLibraryPanel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void MediaLibraryPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

bool MediaLibraryPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_anchorsRecorded) {
        // The window bounds the panel for as long as it is smaller; the wanted size comes back when it grows.
        // Either way about the panel's centre, as the grip and the window's own centring place it: kept at its
        // top, a panel the window centred before this event comes back lower than it was.
        resizeAboutCentre(fittedSize(m_wantedSize.width(), m_wantedSize.height()));
    }
    return QWidget::eventFilter(watched, event);
}

void MediaLibraryPanel::resizeToGrip(const QSize &wanted)
{
    const int h = height();
    // Grows about its vertical centre, as far as the parent lets it.
    const QSize size = fittedSize(qAbs(wanted.width()), 2 * qAbs(h / 2 - wanted.height()));
    m_wantedSize = size;
    hide();
    move(0, y());
    resizeAboutCentre(size);
    show();
}

void MediaLibraryPanel::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void MediaLibraryPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Whoever resizes the panel, its widgets follow; the form's own sizing comes before the anchors exist.
    if (m_anchorsRecorded)
        relayout();
    if (m_owner)
        m_owner->notifyWidgetResized();
}

void MediaLibraryPanel::dropUsbListener()
{
    if (m_usbListener) {
        m_usbListener->disconnect(this);
        m_usbListener.release()->deleteLater();
    }
}

void MediaLibraryPanel::onMediaRename(void *context, const MediaImpl *record, bool after, bool refresh)
{
    auto *panel = static_cast<MediaLibraryPanel *>(context);
    if (!after) {
        panel->m_freshness.renameStarting(record);
        return;
    }
    // Watched again whatever the outcome: a folder shown is a folder watched.
    panel->m_freshness.renameFinished(record);
    if (refresh)
        QTimer::singleShot(kRenameRefreshDelayMs, panel, &MediaLibraryPanel::updateFolder);
}
