#pragma once

#include "DeleteCounts.h"
#include "FileTransfer.h"
#include "ProtectedPaths.h"
#include "VolumeLanes.h"

#include <QDir>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class MediaImpl;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class QPixmap;
class QWidget;

// The file operations both media views offer on the item the user points at: the context menu, protection
// of paths in use, deleting with its confirmations, dragging one item onto a folder to move it, dropping
// one file from outside to copy it in, and the new-folder request. Each view owns one and forwards to it;
// the view supplies only what differs (which item is under the pointer, how a file's deletion is shown).
class MediaViewOperations : public QObject
{
    Q_OBJECT

public:
    // Which suffixes count as media when a folder is surveyed: the list view knows all ten the library
    // takes, the thumbnail view only seven (it calls a ".tif" a non-media file).
    enum class SurveyRule { List, Thumbnail };
    // Queued transfers start this long after the drop, once the drag has fully ended.
    static constexpr int kTransferDelayMs = 100;
    // The delete question is cut to this length, keeping a shorter head with "..." and the closing quote.
    static constexpr int kQuestionLimit = 73;
    static constexpr int kQuestionKeep = 70;

    MediaViewOperations(QWidget *view, SurveyRule rule);
    ~MediaViewOperations() override;

    QDir currentFolder() const { return m_currentFolder; }
    // The folder becomes current; the caller has looked at it off the GUI thread (the panel's look at the folder
    // it enters).
    void changeCurDir(const QString &path);
    QStringList protectedPaths() const { return m_protected.paths(); }
    void appendProtectedPath(const QString &path);
    void removeProtectedPath(const QString &path);
    // True, after telling the user, when the path (a folder or a file, as the caller knows) is protected (see
    // ProtectedPaths::isProtected).
    bool isProtected(const QString &path, bool folder) const;

    QMenu *menu() const { return m_menu; }
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *renameAction() const { return m_renameAction; }
    QAction *newFolderAction() const { return m_newFolderAction; }
    // Enables the menu's entries for an item; false (no menu) for a drive root.
    bool prepareMenu(const QString &itemPath);

    // Deletes the record's entry: a link at once, a folder after the survey's questions, a file through
    // showFileDelete (the information dialog's delete view), after which fileRemoved tells when it is gone.
    // Nothing of the entry is looked at on the GUI thread: a folder's survey (whether it is a link included) is
    // read on DeleteFolderDialog::treeReader and its questions come when it arrives, none if the folder has
    // gone meanwhile; a file is looked at on its volume's lane, and so is whether it is gone after its view.
    // Until then (and until a folder's deletion ends) a Delete is ignored.
    void deleteRecord(MediaImpl *record, const std::function<void()> &showFileDelete);
    // A folder's Delete is under way: its survey being read, its questions or its deletion.
    bool folderDeletePending() const { return !m_pendingFolder.isEmpty(); }
    // A file's Delete is under way: the look at it, its delete view or the look whether it has gone.
    bool fileDeletePending() const { return m_pendingFile != nullptr; }
    // The survey a folder's Delete reads on the tree reader, here on the calling thread: true when the folder
    // holds something that needs the user's attention.
    bool countFolderContents(const QString &path, DeleteCounts &counts) const;
    // 2 without an information file, else the fold of the services' states (1 queued, 3 uploaded, 0 chosen).
    static int uploadStatusOfFile(const QString &path);
    // "Do you want to delete "name"", cut to its limit.
    static QString deleteQuestion(const QString &name);

    // The file a drag carries: its local path, or the URL's text for a URL without a scheme.
    static QString draggedPath(const QMimeData *mime);
    // Whether a drag may come in: not during a transfer, and exactly one URL of a media file.
    bool acceptsDrag(const QMimeData *mime) const;
    void dragEnter(QDragEnterEvent *event) const;
    // Starts the drag of an item (blocks until it ends). The URL is a proper file URL, so other programs
    // read it as the file and names with '%' or '#' survive.
    void startDrag(const QString &path, const QPixmap &pixmap);
    static QMimeData *dragData(const QString &path);

    // A drop: onto the target folder (already resolved by the view); ownItemPath is the view's pressed item
    // (empty for a drop from outside). Queues the copy or move and answers whether the drop is accepted. Nothing
    // is looked at on the GUI thread: the view's own item is moved once a transfer thread has looked at its
    // destination (and the user agreed to replace what stands there), the copy and the move run behind
    // MoveFileDialog, and a transfer is busy until then.
    bool drop(QDropEvent *event, const QString &target, const QString &ownItemPath, int ownItemType);

    bool transferBusy() const { return m_transferBusy; }
    QString dragSourcePath() const { return m_dragSourcePath; }
    QString dropTargetFolder() const { return m_dropTargetFolder; }
    // Sets up a transfer as a drop would, without the event; for the views' own use and tests.
    void queueTransfer(const QString &source, const QString &targetFolder);

public Q_SLOTS:
    bool localCopyFile();
    bool localMoveFile();
    void requestToNewFolder();

Q_SIGNALS:
    void fileContentChanged(QString folder);
    void newFolderRequest(QDir folder);
    void fileRemoved(QString path);

private:
    struct FolderSurvey
    {
        DeleteCounts counts;
        bool needsAttention = false;
        // A folder (no link) stood at the path when it was read.
        bool realFolder = false;
        // A link stood there: it was removed as a link, and there is nothing to ask.
        bool wasLink = false;
    };
    // What a look at a file to delete found, on its lane.
    enum class FileLook { File, LinkRemoved, LinkKept, Gone, Still };
    using StopFlag = std::shared_ptr<std::atomic_bool>;
    // Touches no view and no operations object: it runs on treeReader, and a set stop flag ends it early.
    static FolderSurvey surveyFolder(const QString &path, SurveyRule rule, const StopFlag &stop);
    static bool countInto(const QString &path, SurveyRule rule, DeleteCounts &counts, const std::atomic_bool &stop);
    void folderSurveyed();
    void fileLooked(const VolumeLanes::Answers &answers);
    void confirmFolderDelete(const QString &path, const FolderSurvey &survey);
    // Runs the queued copy or move; transferBusy holds while its dialog runs, so no second one starts.
    bool runTransfer(bool move);
    bool dropOwnItem(const QString &target, const QString &itemPath, int itemType);
    // The look at a dropped item's destination has answered: the move is asked about, queued or refused.
    void dropLooked();
    bool copyFile(const QString &source, const QString &target);
    bool moveFile(const QString &source, const QString &target);

    QWidget *m_view;
    SurveyRule m_rule;
    QDir m_currentFolder;
    ProtectedPaths m_protected;
    QMenu *m_menu;
    QAction *m_deleteAction;
    QAction *m_renameAction;
    QAction *m_newFolderAction;
    QString m_dragSourcePath;
    QString m_dropTargetFolder;
    bool m_transferBusy = false;
    QFutureWatcher<FileTransfer::Place> m_dropLook;
    QString m_pendingFolder;
    QFutureWatcher<FolderSurvey> m_survey;
    StopFlag m_stopSurvey;
    // The file whose Delete is under way (one reference held), and how its delete view is shown.
    MediaImpl *m_pendingFile = nullptr;
    std::function<void()> m_showFileDelete;
    VolumeLanes m_fileLooks;
};
