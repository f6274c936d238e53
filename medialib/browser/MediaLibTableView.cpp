#include "MediaLibTableView.h"

#include "FileStampCheck.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableItemDelegate.h"
#include "MediaLibTableModel.h"
#include "MediaViewOperations.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <iterator>
#include <utility>

namespace {

constexpr int kDragPictureSide = 50;

// Starting widths of the columns, wide enough for a typical name, the locale's short date and time, and a
// size in megabytes; the header's uniform default cuts most names and every date. The user may change them.
constexpr int kColumnWidths[] = {170, 60, 170, 80, 40, 80};

} // namespace

MediaLibTableView::MediaLibTableView(QWidget *parent)
    : QTableView(parent)
    , m_sortModel(new MediaLibSortFilterModel(nullptr))
    , m_delegate(new MediaLibTableItemDelegate(this))
    , m_operations(new MediaViewOperations(this, MediaViewOperations::SurveyRule::List))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegateForColumn(MediaLibTableModel::ColumnName, m_delegate);
    setAcceptDrops(true);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSortingEnabled(true);
    QFont headerFont = horizontalHeader()->font();
    headerFont.setWeight(QFont::Bold);
    horizontalHeader()->setFont(headerFont);
    // The sections get a border of their own so that the style sheet draws them: left to the base style, each
    // paint of a section would put a picture under a new name into the process's pixmap cache (the style sheet
    // hands it a palette altered afresh each time), filling the cache with pictures never used again and pushing
    // out those that are.
    setStyleSheet(QStringLiteral("QHeaderView{background-color:black; color: white;}"
                                 "QHeaderView::section{background-color:black; color: white; border: none;"
                                 " border-right: 1px solid #505050; padding-left: 4px;}"));
    horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
    horizontalHeader()->setSortIndicatorShown(true);
    m_sortModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    connect(m_operations->deleteAction(), &QAction::triggered, this, &MediaLibTableView::deleteCurObj);
    connect(m_operations->renameAction(), &QAction::triggered, this, &MediaLibTableView::renameCurObj);
    connect(m_operations, &MediaViewOperations::fileContentChanged, this, &MediaLibTableView::fileContentChanged);
    connect(m_operations, &MediaViewOperations::newFolderRequest, this, &MediaLibTableView::newFolderRequest);
    connect(m_operations, &MediaViewOperations::fileRemoved, this, &MediaLibTableView::fileRemoved);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &MediaLibTableView::storeSortingInfo);
    m_stampCheck = std::make_unique<FileStampCheck>([this] {
        return m_model ? m_model->readStamps(sourceRowsInSight()) : QHash<QString, QString>();
    });
    connect(m_stampCheck.get(), &FileStampCheck::changed, this, [this](const QList<QFileInfo> &files) {
        if (m_model)
            m_model->followFiles(files);
    });
}

MediaLibTableView::~MediaLibTableView()
{
    QTableView::setModel(nullptr);
    delete m_sortModel;
}

void MediaLibTableView::setModel(QAbstractItemModel *model)
{
    m_pressedIndex = QModelIndex();
    m_contextIndex = QModelIndex();
    // Another listing (a drive unplugged): the menu's row is no longer shown.
    if (m_menuOpen)
        m_operations->menu()->close();
    m_model = qobject_cast<MediaLibTableModel *>(model);
    m_sortModel->setSourceModel(model);
    const bool first = !QTableView::model();
    QTableView::setModel(m_sortModel);
    if (first) {
        for (int column = 0; column < int(std::size(kColumnWidths)); ++column)
            setColumnWidth(column, kColumnWidths[column]);
        // After the view's and its headers' own connections, so that the rows' places are today's when taken
        // again.
        for (const auto before :
             {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
            connect(m_sortModel, before, this, &MediaLibTableView::noteBusyRowPlace);
        for (const auto after : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(m_sortModel, after, this, &MediaLibTableView::keepBusyRowInPlace);
        connect(m_sortModel, &QAbstractItemModel::layoutAboutToBeChanged, this, &MediaLibTableView::noteBusyRowPlace);
        connect(m_sortModel, &QAbstractItemModel::layoutChanged, this, &MediaLibTableView::keepBusyRowInPlace);
    }
    doSorting();
}

void MediaLibTableView::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    m_stampCheck->start();
}

void MediaLibTableView::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    m_stampCheck->stop();
}

QList<int> MediaLibTableView::sourceRowsInSight() const
{
    QList<int> rows;
    const int count = m_sortModel->rowCount();
    if (count == 0)
        return rows;
    const int first = qMax(0, rowAt(0));
    const int last = rowAt(viewport()->height() - 1);
    for (int row = first; row <= (last < 0 ? count - 1 : last); ++row)
        rows.append(m_sortModel->mapToSource(m_sortModel->index(row, 0)).row());
    return rows;
}

QDir MediaLibTableView::currentFolder() const
{
    return m_operations->currentFolder();
}

void MediaLibTableView::doSorting()
{
    m_sortModel->sort(m_sortColumn, m_sortOrder);
    horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
}

void MediaLibTableView::storeSortingInfo(int column)
{
    m_sortOrder = horizontalHeader()->sortIndicatorOrder();
    m_sortColumn = column;
}

void MediaLibTableView::changeCurDir(const QString &path)
{
    doSorting();
    m_operations->changeCurDir(path);
    m_delegate->setFolderPath(currentFolder().absolutePath());
}

void MediaLibTableView::doubleClickedOnMediaLib(const QModelIndex &index)
{
    if (m_model)
        m_model->doubleClickedOnMediaLib(m_sortModel->mapToSource(index));
}

void MediaLibTableView::clickedOnInfoCol(const QModelIndex &index)
{
    if (m_model)
        m_model->clickedOnInfoCol(m_sortModel->mapToSource(index));
}

void MediaLibTableView::removeMediaRow(const QString &path)
{
    if (!m_model)
        return;
    const qsizetype row = MediaImpl::indexOfPath(m_model->mediaList(), path);
    if (row < 0)
        return;
    // The row gives its record back itself; the rows left keep their order, so nothing is sorted again.
    m_model->removeRows(int(row), 1, QModelIndex());
}

void MediaLibTableView::onDeleteFile(const QString &path)
{
    auto *record = new MediaImpl(path);
    MediaFileStore::getInstance()->readInfo(record);
    MediaFileStore::getInstance()->removeMediaFile(record);
    record->release();
}

void MediaLibTableView::appendProtectedPath(const QString &path)
{
    m_operations->appendProtectedPath(path);
}

void MediaLibTableView::removeProtectedPath(const QString &path)
{
    m_operations->removeProtectedPath(path);
}

QModelIndex MediaLibTableView::busyRow() const
{
    if (m_menuOpen && m_model && m_contextIndex.isValid())
        return m_sortModel->mapFromSource(m_model->index(m_contextIndex.row(), MediaLibTableModel::ColumnName));
    if (state() == QAbstractItemView::EditingState)
        return currentIndex();
    return {};
}

void MediaLibTableView::noteBusyRowPlace()
{
    const QModelIndex row = busyRow();
    m_busyRowTop = row.isValid() ? visualRect(row).top() : -1;
}

void MediaLibTableView::keepBusyRowInPlace()
{
    // The menu's own row went (another program renamed or removed its file): left open beside another row, it
    // would act on nothing. Looked at once the list model is done: the sorted list takes rows out while the
    // list model is still about to, its rows' indexes not yet moved.
    if (m_menuOpen)
        QTimer::singleShot(0, this, [this] {
            if (m_menuOpen && !m_contextIndex.isValid())
                m_operations->menu()->close();
        });
    const int wasTop = std::exchange(m_busyRowTop, -1);
    const QModelIndex row = busyRow();
    if (wasTop < 0 || !row.isValid())
        return;
    // The scroll range grows with the rows only once the view is laid out; a value past the old range would be
    // cut back to it.
    executeDelayedItemsLayout();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + visualRect(row).top() - wasTop);
    if (!viewport()->rect().contains(visualRect(row)))
        scrollTo(row);
}

MediaImpl *MediaLibTableView::pressedRecord() const
{
    return m_pressedIndex.isValid() ? recordOfRow(m_pressedIndex.row()) : nullptr;
}

MediaImpl *MediaLibTableView::recordOfRow(int row) const
{
    if (!m_model || row < 0)
        return nullptr;
    const QList<MediaImpl *> records = m_model->mediaList();
    return row < records.size() ? records.at(row) : nullptr;
}

int MediaLibTableView::sourceRowAt(const QPoint &point) const
{
    if (!m_model)
        return -1;
    const QModelIndex source = m_sortModel->mapToSource(indexAt(point));
    return source.isValid() && source.row() < m_model->rowCount() ? source.row() : -1;
}

void MediaLibTableView::renameCurObj()
{
    if (!m_model || !m_contextIndex.isValid())
        return;
    MediaImpl *record = recordOfRow(m_contextIndex.row());
    if (!record || m_operations->isProtected(record->path(), record->mediaType() == MediaImpl::TYPE_FOLDER))
        return;
    // Rows that came or went while the menu was open moved the row: it is selected again and shown, so that the
    // editor opens where the user looks.
    const QModelIndex shown =
        m_sortModel->mapFromSource(m_model->index(m_contextIndex.row(), MediaLibTableModel::ColumnName));
    setCurrentIndex(shown);
    scrollTo(shown);
    edit(shown);
}

void MediaLibTableView::deleteCurObj()
{
    if (!m_model || !m_contextIndex.isValid())
        return;
    MediaImpl *record = recordOfRow(m_contextIndex.row());
    // Shown once the file has been looked at: its row may have moved, or the list shown another model by then.
    const QPointer<MediaLibTableModel> model(m_model);
    const QPersistentModelIndex info(m_model->index(m_contextIndex.row(), MediaLibTableModel::ColumnInfo));
    m_operations->deleteRecord(record, [model, info] {
        if (model && info.isValid())
            model->deleteInfoCol(info);
    });
}

void MediaLibTableView::requestToNewFolder()
{
    m_operations->requestToNewFolder();
}

void MediaLibTableView::localCopyFile()
{
    m_operations->localCopyFile();
}

void MediaLibTableView::localMoveFile()
{
    m_operations->localMoveFile();
}

void MediaLibTableView::mousePressEvent(QMouseEvent *event)
{
    setMouseTracking(true);
    if (!m_model)
        return;
    const int row = sourceRowAt(event->position().toPoint());
    if (row < 0)
        return;
    if (event->button() == Qt::LeftButton) {
        m_pressedIndex = m_model->index(row, MediaLibTableModel::ColumnName);
        m_pressPosition = event->position().toPoint();
    }
    QTableView::mousePressEvent(event);
}

void MediaLibTableView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedIndex = QModelIndex();
    QTableView::mouseReleaseEvent(event);
}

void MediaLibTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    MediaImpl *pressed = pressedRecord();
    if (!pressed
        || (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance()) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    const QString path = pressed->path();
    QPixmap picture(MediaFileStore::getInstance()->thumbnailPath(path));
    if (!picture.isNull())
        picture = picture.scaled(kDragPictureSide, kDragPictureSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_operations->startDrag(path, picture);
    m_pressedIndex = QModelIndex();
}

void MediaLibTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_menuEnabled || !m_model)
        return;
    m_contextIndex = m_sortModel->mapToSource(indexAt(event->pos()));
    if (!m_contextIndex.isValid())
        return;
    m_contextIndex = m_model->index(m_contextIndex.row(), MediaLibTableModel::ColumnName);
    MediaImpl *record = recordOfRow(m_contextIndex.row());
    if (!record || !m_operations->prepareMenu(record->path()))
        return;
    m_menuOpen = true;
    m_operations->menu()->exec(event->globalPos());
    m_menuOpen = false;
}

void MediaLibTableView::dragEnterEvent(QDragEnterEvent *event)
{
    m_operations->dragEnter(event);
}

void MediaLibTableView::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.column() != MediaLibTableModel::ColumnName)
        return;
    selectRow(index.row());
    scrollTo(index, QAbstractItemView::EnsureVisible);
    if (index.row() > 0)
        scrollTo(index.siblingAtRow(index.row() - 1), QAbstractItemView::EnsureVisible);
    if (index.row() + 1 < m_sortModel->rowCount())
        scrollTo(index.siblingAtRow(index.row() + 1), QAbstractItemView::EnsureVisible);
}

void MediaLibTableView::dropEvent(QDropEvent *event)
{
    if (m_operations->transferBusy() || !m_model)
        return;
    const QString current = currentFolder().absolutePath();
    QString target = current;
    const int row = sourceRowAt(event->position().toPoint());
    if (MediaImpl *record = recordOfRow(row)) {
        target = record->path();
        const QFileInfo info(target);
        if (info.isSymLink()) {
            const QString linked = info.symLinkTarget();
            if (!QFileInfo(linked).isDir())
                return;
            target = linked;
        }
    }
    if (!QFileInfo(target).isDir())
        target = current;
    QString ownPath;
    int ownType = MediaImpl::TYPE_UNKNOWN;
    if (MediaImpl *pressed = pressedRecord()) {
        ownPath = pressed->path();
        ownType = pressed->mediaType();
    }
    m_operations->drop(event, target, ownPath, ownType);
}
