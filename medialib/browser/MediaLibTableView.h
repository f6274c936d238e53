#pragma once

#include <QDir>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTableView>

#include <memory>

class FileStampCheck;
class MediaImpl;
class MediaLibSortFilterModel;
class MediaLibTableItemDelegate;
class MediaLibTableModel;
class MediaViewOperations;

// The list mode of the media library: a table over the list model, seen through the sort model that keeps
// folders first and names in natural order. The column and order of the user's last header click survive a
// change of folder. While shown, it looks every second whether the files of the rows in sight changed since
// their sizes and dates were read (FileStampCheck), and has their rows take the new ones. The file operations
// are shared with the thumbnail view.
class MediaLibTableView : public QTableView
{
    Q_OBJECT

public:
    explicit MediaLibTableView(QWidget *parent = nullptr);
    ~MediaLibTableView() override;

    void setModel(QAbstractItemModel *model) override;
    MediaLibTableModel *mediaModel() const { return m_model; }
    MediaLibSortFilterModel *sortModel() const { return m_sortModel; }
    MediaLibTableItemDelegate *nameDelegate() const { return m_delegate; }
    void setMenuEnabled(bool enabled) { m_menuEnabled = enabled; }
    bool menuEnabled() const { return m_menuEnabled; }
    void removeMediaRow(const QString &path);
    void appendProtectedPath(const QString &path);
    void removeProtectedPath(const QString &path);
    MediaViewOperations *operations() const { return m_operations; }
    QDir currentFolder() const;
    int storedSortColumn() const { return m_sortColumn; }
    Qt::SortOrder storedSortOrder() const { return m_sortOrder; }
    // The record of the row the left button was pressed on, while the button is held and the row is there.
    MediaImpl *pressedRecord() const;
    // While the user points at a row, through its menu or its name editor, nobody else moves the selection.
    bool isBusyWithRow() const { return m_menuOpen || state() == QAbstractItemView::EditingState; }

Q_SIGNALS:
    void fileContentChanged(QString folder);
    void newFolderRequest(QDir folder);
    void fileRemoved(QString path);

public Q_SLOTS:
    void changeCurDir(const QString &path);
    void doubleClickedOnMediaLib(const QModelIndex &index);
    void clickedOnInfoCol(const QModelIndex &index);
    void onDeleteFile(const QString &path);
    void storeSortingInfo(int column);
    void doSorting();
    void renameCurObj();
    void deleteCurObj();
    void requestToNewFolder();
    void localCopyFile();
    void localMoveFile();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The row the user works on through its menu or its name editor, in the sorted list; invalid when none.
    QModelIndex busyRow() const;
    // Rows that come or go around a row the user works on, or a new order, would move it away from its menu or
    // its editor: its place in the viewport is noted before the sorted list changes and taken again after. A
    // menu whose own row went is closed.
    void noteBusyRowPlace();
    void keepBusyRowInPlace();
    // The source row under a point of the viewport; -1 outside the rows.
    int sourceRowAt(const QPoint &point) const;
    MediaImpl *recordOfRow(int row) const;
    // The source rows in sight.
    QList<int> sourceRowsInSight() const;

    MediaLibTableModel *m_model = nullptr;
    // The row the left button was pressed on; it turns invalid when the row goes (a mount change, a reload)
    // while the button is held, and the press with it.
    QPersistentModelIndex m_pressedIndex;
    QPoint m_pressPosition;
    // The row the menu was opened on follows its record while the folder changes under the open menu, and
    // turns invalid when that record's row goes.
    QPersistentModelIndex m_contextIndex;
    MediaLibSortFilterModel *m_sortModel;
    MediaLibTableItemDelegate *m_delegate;
    // Where the top of the row the user works on was before the sorted list's change under way; -1 when none.
    int m_busyRowTop = -1;
    bool m_menuEnabled = true;
    bool m_menuOpen = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    MediaViewOperations *m_operations;
    std::unique_ptr<FileStampCheck> m_stampCheck;
};
