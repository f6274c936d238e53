/*
 * Shows a folder's media records as a grid of square tiles, made only for cells in sight and let
 * go once far from them, while an outer frame supplies the scroll offsets through setOffset and
 * learns the scroll range from uiRangeChanged. Three lists of equal length carry the state:
 * m_records holds a reference on each record, m_tiles holds the same entry's tile or null, and
 * m_displayOrder maps each grid position to an entry, rebuilt from a sort proxy by
 * changeOrderFromSortModel. While shown, a periodic FileStampCheck over the made tiles and a
 * one-off stamp look on show both feed followFiles, which has changed tiles redraw. Menu, rename,
 * delete, drag and drop go through a MediaViewOperations object.
 */
#include "MediaLibThumbnailView.h"

#include "FileStampCheck.h"
#include "MediaImpl.h"
#include "MediaLibraryImpl.h"
#include "MediaThumbnailObj.h"
#include "MediaViewOperations.h"
#include "ThumbnailImage.h"
#include "VideoThumbnailGenerator.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

// The drag picture's side.
constexpr int kDragPictureSide = 50;

} // namespace

MediaLibThumbnailView::MediaLibThumbnailView(MediaLibraryImpl *owner, QWidget *parent)
    : QWidget(parent)
    , m_owner(owner)
    , m_operations(new MediaViewOperations(this, MediaViewOperations::SurveyRule::Thumbnail))
{
    setAcceptDrops(true);
    // The survey lists only made tiles that carry a shown stamp, keyed by path, so cells never
    // drawn are not compared.
    m_stampCheck = std::make_unique<FileStampCheck>([this] {
        QHash<QString, QString> shown;
        for (MediaThumbnailObj *tile : std::as_const(m_tiles)) {
            if (tile && !tile->shownStamp().isEmpty())
                shown.insert(tile->media()->path(), tile->shownStamp());
        }
        return shown;
    });
    connect(m_stampCheck.get(), &FileStampCheck::changed, this, [this](const QList<QFileInfo> &files) {
        // The check read each file whole on its worker: its info holds the stamp.
        QHash<QString, QString> stamps;
        for (const QFileInfo &file : files)
            stamps.insert(file.filePath(), ThumbnailImage::stampOf(file));
        followFiles(stamps);
    });
    // Answers of the stamp look started in showEvent come back as variants; they are turned into
    // strings so both sources reach followFiles as path to stamp.
    connect(&m_stampWork, &VolumeLanes::answered, this, [this](const VolumeLanes::Answers &answers) {
        QHash<QString, QString> stamps;
        for (const auto &[path, stamp] : answers)
            stamps.insert(path, stamp.toString());
        followFiles(stamps);
    });
    // Rename and delete act on m_contextRecord, which contextMenuEvent sets before the shared menu
    // opens.
    connect(m_operations->deleteAction(), &QAction::triggered, this, &MediaLibThumbnailView::deleteCurObj);
    connect(m_operations->renameAction(), &QAction::triggered, this, &MediaLibThumbnailView::renameCurObj);
    connect(m_operations, &MediaViewOperations::fileContentChanged, this, &MediaLibThumbnailView::fileContentChanged);
    connect(m_operations, &MediaViewOperations::newFolderRequest, this, &MediaLibThumbnailView::newFolderRequest);
    connect(m_operations, &MediaViewOperations::fileRemoved, this, &MediaLibThumbnailView::fileRemoved);
}

// Destroying the generator first breaks its connection, so no finished video reaches
// reloadVideoThumbnail while the lists are emptied.
MediaLibThumbnailView::~MediaLibThumbnailView()
{
    m_videoThumbnailGenerator.reset();
    clearThumbnails();
}

QDir MediaLibThumbnailView::currentFolder() const
{
    return m_operations->currentFolder();
}

// Integer division: a width of 3.5 cells gives 3 columns, and a view narrower than one cell gives
// 0, which layoutThumbnails and addThumbnail treat as nothing to place.
int MediaLibThumbnailView::columns() const
{
    return width() / kCellSide;
}

// Only tiles already made, in entry order rather than display order.
QList<MediaThumbnailObj *> MediaLibThumbnailView::thumbnails() const
{
    QList<MediaThumbnailObj *> made;
    for (MediaThumbnailObj *tile : m_tiles) {
        if (tile)
            made.append(tile);
    }
    return made;
}

// Clears the press pointers so a later move, release or press never reaches a tile that was let
// go.
void MediaLibThumbnailView::forgetTile(MediaThumbnailObj *tile)
{
    if (m_pressedTile == tile)
        m_pressedTile = nullptr;
    if (m_lastPressedTile == tile)
        m_lastPressedTile = nullptr;
}

// Expects the entry's slot to be empty; the new tile overwrites it. Taking the selection from
// m_selectedRecord keeps a selected entry marked after its tile was let go and made again.
MediaThumbnailObj *MediaLibThumbnailView::makeTile(int entry)
{
    MediaImpl *media = m_records.at(entry);
    auto *tile = new MediaThumbnailObj(media, this);
    tile->setSelected(media == m_selectedRecord);
    if (media->mediaType() == MediaImpl::TYPE_VIDEO)
        tile->reloadVideoThumbnail();
    if (m_owner)
        connect(tile, &MediaThumbnailObj::requestShowMediaInfo, m_owner, &MediaLibraryImpl::showMediaInfo);
    m_tiles[entry] = tile;
    return tile;
}

// The slot is emptied before the tile is released, so no lookup over m_tiles finds it afterwards.
void MediaLibThumbnailView::dropTile(int entry)
{
    MediaThumbnailObj *tile = std::exchange(m_tiles[entry], nullptr);
    if (!tile)
        return;
    forgetTile(tile);
    // A tile with a pending second press outlives this by up to a second; it must not linger on screen.
    tile->hide();
    tile->release();
}

// Pending stamp answers are dropped first so none names an entry about to go; press and menu
// pointers are cleared before tiles are released, and records are released only after their tiles.
void MediaLibThumbnailView::clearThumbnails()
{
    m_stampWork.dropAll();
    m_pressedTile = nullptr;
    m_lastPressedTile = nullptr;
    forgetMenuEntry();
    m_selectedRecord = nullptr;
    for (int entry = 0; entry < m_tiles.size(); ++entry)
        dropTile(entry);
    m_tiles.clear();
    for (MediaImpl *media : std::as_const(m_records))
        media->release();
    m_records.clear();
    m_displayOrder.clear();
}

// Keeps the three lists the same length; the new entry's display position is its own index, last.
// The reference taken here is given back in clearThumbnails or removeEntries.
void MediaLibThumbnailView::appendRecord(MediaImpl *media)
{
    media->addRef();
    m_records.append(media);
    m_tiles.append(nullptr);
    m_displayOrder.append(int(m_displayOrder.size()));
}

// Half-open range of grid rows touched by the viewport; with a cell side of 100, offset 250 and
// height 400 it gives rows 2 up to 7, row 6 shown in part.
void MediaLibThumbnailView::visibleRows(int *first, int *end) const
{
    *first = m_yOffset / kCellSide;
    *end = int(std::ceil(double(m_yOffset + height()) / kCellSide));
}

void MediaLibThumbnailView::addThumbnail(MediaImpl *media)
{
    if (!media)
        return;
    appendRecord(media);
    scheduleRangeUpdate();
    // The new entry comes last until the sort model's order is taken; its tile is placed at once when that
    // cell is in sight or near it.
    const int c = columns();
    if (c == 0 || !isVisible())
        return;
    // The new entry's display position equals its index, so with 4 columns entry 10 lands in row
    // 2, column 2.
    const int n = entryCount() - 1;
    int first = 0, end = 0;
    visibleRows(&first, &end);
    // The window spans kMadePages pages of rows on each side of those in sight; a cell outside it
    // gets its tile from layoutThumbnails once scrolled near.
    const int made = kMadePages * qMax(1, end - first);
    if (n / c < first - made || n / c >= end + made)
        return;
    MediaThumbnailObj *tile = makeTile(n);
    tile->move((n % c) * kCellSide - m_xOffset, (n / c) * kCellSide - m_yOffset);
    tile->show();
}

// Null records are skipped. Tiles are not made here: the next layoutThumbnails makes those in
// sight.
void MediaLibThumbnailView::setMediaList(const QList<MediaImpl *> &list)
{
    clearThumbnails();
    m_records.reserve(list.size());
    m_tiles.reserve(list.size());
    m_displayOrder.reserve(list.size());
    for (MediaImpl *media : list) {
        if (media)
            appendRecord(media);
    }
    scheduleRangeUpdate();
}

// A path not in the list gives a negative index, which removeEntries ignores, so nothing changes.
void MediaLibThumbnailView::removeThumbnail(const QString &path)
{
    // The list view takes the same record, so row r and tile r keep naming one file.
    removeEntry(int(MediaImpl::indexOfPath(m_records, path)));
}

void MediaLibThumbnailView::removeEntry(int entry)
{
    removeEntries({entry});
}

// Out-of-range and repeated entries are ignored; the order of the kept entries does not change.
void MediaLibThumbnailView::removeEntries(const QList<int> &entries)
{
    // One pass over the entries however many go: thousands removed from a folder of tens of thousands at
    // once must not move the rest once per entry.
    QList<bool> going(m_records.size(), false);
    bool any = false;
    for (int entry : entries) {
        if (entry >= 0 && entry < m_records.size()) {
            going[entry] = true;
            any = true;
        }
    }
    if (!any)
        return;
    QList<MediaImpl *> gone;
    qsizetype kept = 0;
    // Survivors slide down in place: with 5 entries and {1, 3} going, entries 0, 2 and 4 become 0,
    // 1 and 2. A going slot is never overwritten before it is reached, so dropTile still finds its
    // tile.
    for (qsizetype entry = 0; entry < m_records.size(); ++entry) {
        if (!going.at(entry)) {
            m_records[kept] = m_records.at(entry);
            m_tiles[kept] = m_tiles.at(entry);
            ++kept;
            continue;
        }
        dropTile(int(entry));
        gone.append(m_records.at(entry));
    }
    m_records.resize(kept);
    m_tiles.resize(kept);
    // Records are released after the selection and menu pointers are compared with them, while
    // they are still alive.
    for (MediaImpl *media : std::as_const(gone)) {
        if (m_selectedRecord == media)
            m_selectedRecord = nullptr;
        if (m_contextRecord == media)
            forgetMenuEntry();
        media->release();
    }
    // The order keeps one entry per record; the caller rebuilds it from the sort model next.
    m_displayOrder.resize(m_records.size());
    for (int k = 0; k < m_displayOrder.size(); ++k)
        m_displayOrder[k] = k;
    scheduleRangeUpdate();
}

// Runs over every video in the folder, not only those with tiles; a new generator replaces any
// earlier one.
void MediaLibThumbnailView::createVideoThumbnails()
{
    QStringList videos;
    for (MediaImpl *media : std::as_const(m_records)) {
        if (media->mediaType() == MediaImpl::TYPE_VIDEO)
            videos.append(media->path());
    }
    if (videos.isEmpty())
        return;
    m_videoThumbnailGenerator = std::make_unique<VideoThumbnailGenerator>();
    connect(m_videoThumbnailGenerator.get(), &VideoThumbnailGenerator::createThumbnailComplete, this,
            &MediaLibThumbnailView::reloadVideoThumbnail);
    m_videoThumbnailGenerator->createThumbnails(videos);
    // Tiles already made reload at once; each video finished later arrives through
    // reloadVideoThumbnail.
    reloadVideoThumbnails();
}

void MediaLibThumbnailView::reloadVideoThumbnails()
{
    for (MediaThumbnailObj *tile : std::as_const(m_tiles)) {
        if (tile)
            tile->reloadVideoThumbnail();
    }
}

// The signal goes out even when the video's tile has not been made.
void MediaLibThumbnailView::reloadVideoThumbnail(const QString &video)
{
    for (int entry = 0; entry < m_records.size(); ++entry) {
        if (m_tiles.at(entry) && m_records.at(entry)->path() == video)
            m_tiles.at(entry)->reloadVideoThumbnail(true);
    }
    Q_EMIT videoThumbnailFinished(video);
}

// A tile is made only for a cell in sight; rows outside the kept band lose their tiles, and other
// rows not in sight keep their tiles hidden for reuse.
void MediaLibThumbnailView::layoutThumbnails()
{
    const int c = columns();
    const int count = entryCount();
    // Hidden or narrower than one cell, every tile is hidden but kept.
    if (c == 0 || !isVisible()) {
        for (MediaThumbnailObj *tile : std::as_const(m_tiles)) {
            if (tile)
                tile->hide();
        }
        scheduleRangeUpdate();
        update();
        return;
    }
    int firstRow = 0, endRow = 0;
    visibleRows(&firstRow, &endRow);
    const int page = qMax(1, endRow - firstRow);
    const int madeFirst = firstRow - kMadePages * page;
    const int madeEnd = endRow + kMadePages * page;
    const int keptFirst = firstRow - kKeptPages * page;
    const int keptEnd = endRow + kKeptPages * page;
    const int firstColumn = m_xOffset / kCellSide;
    // Counted inclusive below, which also covers a column cut by the right edge.
    const int lastColumn = int(std::ceil(double(width()) / kCellSide)) + firstColumn;
    for (int i = 0; i < count; ++i) {
        // Falls back to the entry's own index when the order is shorter than the records.
        const int entry = m_displayOrder.value(i, i);
        const int row = i / c;
        const int column = i % c;
        if (row < keptFirst || row >= keptEnd) {
            dropTile(entry);
            continue;
        }
        MediaThumbnailObj *tile = m_tiles.at(entry);
        if (row < madeFirst || row >= madeEnd) {
            if (tile)
                tile->hide();
            continue;
        }
        // Scrolled to the top, the columns in sight are shown; scrolled down, the rows in sight.
        const bool shown = m_yOffset == 0 ? column >= firstColumn && column <= lastColumn
                                          : row >= firstRow && row < endRow;
        if (!shown) {
            if (tile)
                tile->hide();
            continue;
        }
        if (!tile)
            tile = makeTile(entry);
        if (m_yOffset == 0)
            tile->move(column * kCellSide - m_xOffset, row * kCellSide);
        else
            tile->move(column * kCellSide, row * kCellSide - m_yOffset);
        tile->show();
    }
    scheduleRangeUpdate();
    update();
}

void MediaLibThumbnailView::scheduleRangeUpdate()
{
    // One report for a whole burst of placements (a folder of thousands of entries is added one by one).
    if (m_rangeUpdatePending)
        return;
    // The flag is cleared in emitUIRangeChanged, so at most one timer is pending.
    m_rangeUpdatePending = true;
    QTimer::singleShot(kRangeDelayMs, this, &MediaLibThumbnailView::emitUIRangeChanged);
}

void MediaLibThumbnailView::emitUIRangeChanged()
{
    m_rangeUpdatePending = false;
    // The maximum is negative when the rows fit: 10 records in 4 columns make 3 rows, and with a
    // cell side of 100 and a height of 400 it is -100.
    const int c = columns();
    const int rows = c > 0 ? int(std::ceil(double(m_records.size()) / c)) : 0;
    Q_EMIT uiRangeChanged(0, rows * kCellSide - height(), Qt::Vertical);
}

// Relies on source row r naming the same record as entry r; each source row's place in the proxy
// becomes its display position.
void MediaLibThumbnailView::changeOrderFromSortModel(QSortFilterProxyModel *proxy)
{
    m_displayOrder.resize(m_records.size());
    if (!proxy || !proxy->sourceModel()) {
        for (int i = 0; i < m_displayOrder.size(); ++i)
            m_displayOrder[i] = i;
        return;
    }
    // An unsorted proxy reports column -1, which would give invalid indexes.
    const int column = qMax(0, proxy->sortColumn());
    QAbstractItemModel *source = proxy->sourceModel();
    for (int r = 0; r < m_displayOrder.size(); ++r) {
        const QModelIndex mapped = proxy->mapFromSource(source->index(r, column));
        if (mapped.isValid() && mapped.row() < m_displayOrder.size())
            m_displayOrder[mapped.row()] = r;
    }
    // The tile whose name is being edited stays in sight while rows come or go around it: pushed far away it
    // would be let go, and the user's typing with it. The caller lays the tiles out next.
    if (const int edited = editedEntry(); edited >= 0)
        scrollToShow(edited);
}

// Without a proxy the order goes back to entry order.
void MediaLibThumbnailView::changeOrderFromSortModel()
{
    changeOrderFromSortModel(nullptr);
}

// While scrollToShow runs, the frame hands the value straight back; it is only recorded, since
// laying out then could let the edited tile go.
void MediaLibThumbnailView::setOffset(int value, Qt::Orientation o)
{
    if (o == Qt::Horizontal)
        m_xOffset = value;
    else if (o == Qt::Vertical)
        m_yOffset = value;
    if (!m_scrollingToShow)
        layoutThumbnails();
}

// The pair is vertical first, then horizontal.
void MediaLibThumbnailView::setOffset(const int offset[2])
{
    m_yOffset = offset[0];
    m_xOffset = offset[1];
    layoutThumbnails();
}

// Only visible tiles count; the first in entry order wins, in this widget's coordinates.
MediaThumbnailObj *MediaLibThumbnailView::thumbnailAt(const QPoint &point) const
{
    for (MediaThumbnailObj *tile : m_tiles) {
        if (tile && tile->isVisible() && tile->geometry().contains(point))
            return tile;
    }
    return nullptr;
}

void MediaLibThumbnailView::changeCurDir(const QString &path)
{
    m_operations->changeCurDir(path);
}

void MediaLibThumbnailView::appendProtectedPath(const QString &path)
{
    m_operations->appendProtectedPath(path);
}

void MediaLibThumbnailView::removeProtectedPath(const QString &path)
{
    m_operations->removeProtectedPath(path);
}

// An entry whose tile shows its name editor is being renamed; the first one found is returned.
int MediaLibThumbnailView::editedEntry() const
{
    for (int entry = 0; entry < m_tiles.size(); ++entry) {
        const MediaThumbnailObj *tile = m_tiles.at(entry);
        if (tile && !tile->nameEditor()->isHidden())
            return entry;
    }
    return -1;
}

// Scrolls as little as needed: with a cell side of 100, height 250, 4 columns and offset 0,
// position 9 is row 2 with top 200, whose bottom 300 is past 250, so the offset becomes 50,
// bounded by the range's maximum.
void MediaLibThumbnailView::scrollToShow(int entry)
{
    const int c = columns();
    const int position = int(m_displayOrder.indexOf(entry));
    if (c == 0 || position < 0)
        return;
    // The frame hands each value it takes on back at once; laid out at one on the way, the tile could be let go.
    const QScopedValueRollback<bool> quiet(m_scrollingToShow, true);
    // The frame's range must be today's before it is asked for a value in it.
    if (m_rangeUpdatePending)
        emitUIRangeChanged();
    const int top = (position / c) * kCellSide;
    int wanted = m_yOffset;
    if (top < m_yOffset)
        wanted = top;
    else if (top + kCellSide > m_yOffset + height())
        wanted = top + kCellSide - height();
    const int rows = int(std::ceil(double(m_records.size()) / c));
    wanted = qBound(0, wanted, qMax(0, rows * kCellSide - height()));
    if (wanted == m_yOffset)
        return;
    // Without a frame the view has scrolled itself; a frame's bar follows.
    m_yOffset = wanted;
    Q_EMIT scrollWanted(wanted, Qt::Vertical);
}

// The layout follows the scroll so the entry's tile exists when the caller asks for it.
void MediaLibThumbnailView::bringIntoSight(int entry)
{
    scrollToShow(entry);
    layoutThumbnails();
}

// Protected paths are not renamed. A record gone from the list gives entry -1, for which
// scrollToShow does nothing.
void MediaLibThumbnailView::renameCurObj()
{
    if (!m_contextRecord
        || m_operations->isProtected(m_contextRecord->path(), m_contextRecord->mediaType() == MediaImpl::TYPE_FOLDER))
        return;
    const int entry = int(m_records.indexOf(m_contextRecord));
    bringIntoSight(entry);
    if (MediaThumbnailObj *tile = tileOf(entry))
        tile->startEditing();
}

// The callback captures the owner and record by value; with no owner it does nothing.
void MediaLibThumbnailView::deleteCurObj()
{
    if (!m_contextRecord)
        return;
    MediaImpl *record = m_contextRecord;
    MediaLibraryImpl *owner = m_owner;
    m_operations->deleteRecord(record, [owner, record] {
        if (owner)
            owner->showMediaInfoForDelete(record);
    });
}

void MediaLibThumbnailView::requestToNewFolder()
{
    m_operations->requestToNewFolder();
}

void MediaLibThumbnailView::localCopyFile()
{
    m_operations->localCopyFile();
}

void MediaLibThumbnailView::localMoveFile()
{
    m_operations->localMoveFile();
}

void MediaLibThumbnailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Tiles made before the view was hidden show their files as they were then: another program may have
    // rewritten some since. One look at each file's stamp, off this thread; the changed ones are made again.
    m_stampWork.dropAll();
    for (MediaThumbnailObj *tile : std::as_const(m_tiles)) {
        if (tile && !tile->shownStamp().isEmpty()) {
            const QString path = tile->media()->path();
            m_stampWork.add(path, [path] { return QVariant(ThumbnailImage::stampOf(path)); });
        }
    }
    // Hidden (the list view shown instead), the view made no tiles.
    layoutThumbnails();
    // Stopped again in hideEvent.
    m_stampCheck->start();
}

void MediaLibThumbnailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_stampCheck->stop();
    // Tiles are kept; pending stamp answers would name tiles that may not exist when they arrive.
    m_stampWork.dropAll();
}

// Paths with no tile are ignored. When any video tile reports a change, the generator runs again
// over all the folder's videos.
void MediaLibThumbnailView::followFiles(const QHash<QString, QString> &stamps)
{
    bool videoChanged = false;
    for (MediaThumbnailObj *tile : std::as_const(m_tiles)) {
        if (!tile)
            continue;
        const auto stamp = stamps.constFind(tile->media()->path());
        if (stamp != stamps.constEnd() && tile->followFile(stamp.value()))
            videoChanged = videoChanged || tile->media()->mediaType() == MediaImpl::TYPE_VIDEO;
    }
    if (videoChanged)
        createVideoThumbnails();
}

void MediaLibThumbnailView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::OtherFocusReason);
    setMouseTracking(true);
    // Every tile is unselected first, so a press on empty space leaves nothing selected.
    for (MediaThumbnailObj *tile : std::as_const(m_tiles)) {
        if (tile && tile->isSelected()) {
            tile->setSelected(false);
            tile->update();
        }
    }
    m_pressedTile = thumbnailAt(event->position().toPoint());
    m_selectedRecord = m_pressedTile ? m_pressedTile->media() : nullptr;
    if (m_pressedTile) {
        // A press on another tile calls resetHittedCounter on the previously pressed one, so
        // presses on two tiles are not counted together.
        if (m_lastPressedTile && m_lastPressedTile != m_pressedTile)
            m_lastPressedTile->resetHittedCounter();
        m_pressedTile->setSelected(true);
        m_pressedTile->hit();
        m_pressedTile->update();
        if (event->button() == Qt::LeftButton)
            m_pressPosition = event->position().toPoint();
    }
    m_lastPressedTile = m_pressedTile;
}

void MediaLibThumbnailView::mouseReleaseEvent(QMouseEvent *)
{
    m_pressedTile = nullptr;
}

void MediaLibThumbnailView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    MediaThumbnailObj *tile = thumbnailAt(event->position().toPoint());
    if (!tile)
        return;
    tile->resetHittedCounter();
    MediaImpl *record = tile->media();
    if (!record)
        return;
    // The extra reference keeps the record alive through the owner's call, which may let every
    // tile and record go.
    record->addRef();
    switch (record->mediaType()) {
    case MediaImpl::TYPE_VIDEO:
        if (m_owner)
            m_owner->requestPlayVideo(record);
        break;
    // Returns before touching the tile, which the folder change may have released.
    case MediaImpl::TYPE_FOLDER:
        // The tile stays as it is: a folder entered lets every tile go, and one the user may not read is not
        // entered, its tile keeping its place.
        if (m_owner)
            m_owner->openFolder(record);
        record->release();
        return;
    case MediaImpl::TYPE_IMAGE:
        if (m_owner)
            m_owner->requestShowImage(record->path());
        break;
    default:
        break;
    }
    record->release();
    // Only for videos, images and other types, whose tile is still there.
    m_lastPressedTile = tile;
}

void MediaLibThumbnailView::mouseMoveEvent(QMouseEvent *event)
{
    // One drag per press: m_pressedTile is cleared once a drag starts, and a move no farther than
    // startDragDistance from the press starts none.
    if (!(event->buttons() & Qt::LeftButton) || !m_pressedTile)
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    MediaThumbnailObj *tile = m_pressedTile;
    const QPixmap picture = QPixmap::fromImage(tile->thumbnail().scaled(kDragPictureSide, kDragPictureSide,
                                                                        Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_operations->startDrag(tile->media()->path(), picture);
    m_pressedTile = nullptr;
}

// Only the background; the tiles are child widgets that paint themselves.
void MediaLibThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void MediaLibThumbnailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width change inside one column count keeps the layout: with a cell side of 100, going from
    // 350 to 380 still gives 3 columns.
    if (height() != m_lastHeight || width() / kCellSide != m_lastWidth / kCellSide)
        layoutThumbnails();
    m_lastWidth = width();
    m_lastHeight = height();
}

void MediaLibThumbnailView::forgetMenuEntry()
{
    // A menu still open for it (another program renamed or removed its file) would act on nothing: it closes.
    if (std::exchange(m_contextRecord, nullptr))
        m_operations->menu()->close();
}

// exec blocks until the menu closes; m_contextRecord stays set so actions triggered from it know
// their record. No menu opens over empty space.
void MediaLibThumbnailView::contextMenuEvent(QContextMenuEvent *event)
{
    MediaThumbnailObj *tile = thumbnailAt(event->pos());
    m_contextRecord = tile ? tile->media() : nullptr;
    if (!m_contextRecord || !m_operations->prepareMenu(m_contextRecord->path()))
        return;
    m_operations->menu()->exec(event->globalPos());
}

void MediaLibThumbnailView::dragEnterEvent(QDragEnterEvent *event)
{
    m_operations->dragEnter(event);
}

void MediaLibThumbnailView::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
    MediaThumbnailObj *under = thumbnailAt(event->position().toPoint());
    // The selection follows the tile under the pointer, and m_selectedRecord with it, so a tile
    // made again during the drag shows the same mark.
    m_selectedRecord = under ? under->media() : nullptr;
    for (MediaThumbnailObj *tile : std::as_const(m_tiles)) {
        if (tile && tile != under && tile->isSelected()) {
            tile->setSelected(false);
            tile->update();
        }
    }
    if (under) {
        under->setSelected(true);
        under->update();
    }
}

// A link is followed to its target when that exists; anything that is not a directory falls back
// to the current folder.
QString MediaLibThumbnailView::dropTarget(const QPoint &point) const
{
    const QString current = currentFolder().absolutePath();
    MediaThumbnailObj *tile = thumbnailAt(point);
    QString target = current;
    if (tile && tile->media()) {
        const QFileInfo info(tile->media()->path());
        if (info.exists() && !info.isSymLink())
            target = info.absoluteFilePath();
        else if (info.isSymLink() && QFileInfo::exists(info.symLinkTarget()))
            target = info.symLinkTarget();
    }
    return QFileInfo(target).isDir() ? target : current;
}

void MediaLibThumbnailView::dropEvent(QDropEvent *event)
{
    if (m_operations->transferBusy())
        return;
    const QString target = dropTarget(event->position().toPoint());
    // With no pressed tile, the path stays empty and the type TYPE_UNKNOWN.
    QString ownPath;
    int ownType = MediaImpl::TYPE_UNKNOWN;
    if (m_pressedTile && m_pressedTile->media()) {
        ownPath = m_pressedTile->media()->path();
        ownType = m_pressedTile->media()->mediaType();
    }
    m_operations->drop(event, target, ownPath, ownType);
}
