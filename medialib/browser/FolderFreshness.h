#pragma once

#include "FolderListing.h"
#include "FolderWatch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class MediaImpl;
class MediaLibTableModel;

// Keeps the rows of the folder shown in the media library in step with the disk, without widgets: it
// watches and polls the folder (FolderWatch), adds a row for a name that appeared and takes out the row of a
// name that went, and brings the keyword index in step with the folder. The views take their tiles from the
// signals. Nothing here reads the folder on the GUI thread, and every change of the rows goes in slices of a
// few milliseconds, the window's own changes (a Delete, a Rename) as much as another program's.
//
// Only the user's Delete removes a media file. A name that leaves the listing may still be on disk (hidden
// through the folder's hidden list, or missed by a reading): it loses its row and nothing else. What the
// store keeps for a file (information file, thumbnail, index rows) goes only once the file is gone from the
// disk, off the GUI thread, and what it keeps below a sub-folder once the sub-folder is gone; each entry into a
// folder looks for what is left of files and sub-folders gone meanwhile.
class FolderFreshness : public QObject
{
    Q_OBJECT

public:
    // rows: the folder's list model, which outlives this object.
    explicit FolderFreshness(MediaLibTableModel *rows, QObject *parent = nullptr);
    ~FolderFreshness() override;

    // Follows the folder from now on, as this listing of it found it: watches and polls it, brings the index
    // in step with it and has the store clear the companions of its files that are gone.
    void follow(const QString &folder, const FolderListing &listing);
    // Follows no folder: one is being entered, or the drive list is shown. A reading under way is dropped.
    void stop();
    bool isFollowing() const { return m_following; }
    bool isWatching() const { return m_watch.isWatching(); }
    bool isPolling() const { return m_watch.isPolling(); }
    FolderWatch *watch() { return &m_watch; }
    // No change seen is waiting for its rows.
    bool inStep() const;

    // The window changed the folder itself (a Delete): it is read again on the worker, and the rows follow in
    // slices as for any change.
    void refresh();
    // One tick of the poll.
    void poll();
    // A rename drops the watcher while it runs. When it is over the folder is watched again, the renamed
    // record's row takes its place in the sorted list, and the listing takes the new name, so that a reading
    // that misses it removes the row. A row that now names the renamed record's file as well (a file renamed
    // over another) goes; the record keeps its own.
    void renameStarting(const MediaImpl *record);
    void renameFinished(const MediaImpl *renamed);

    // Files the index found missing: clearMissingFiles has the store clear what it keeps for them, and for
    // any other file of their folders that is gone, off the GUI thread; a file back on the disk keeps all.
    void addMissingFile(const QString &path);
    void clearMissingFiles();
    void clearMediaFile(const QString &path);

Q_SIGNALS:
    // Names that appeared have their rows, count of them from the given row of the model on: the views add
    // their tiles.
    void rowsAdded(int first, int count);
    // The rows of names that went are gone; rows are their numbers before, in no particular order. The tiles
    // share the rows' order: the views drop the tiles of those numbers.
    void rowsRemoved(const QList<int> &rows);
    // The rows changed: the tiles take the list's order again.
    void rowsChanged();
    // The followed folder itself is gone.
    void folderGone();

private:
    // Keeps a reading's changes for the slices.
    void apply(const QStringList &added, const QStringList &removed, const QList<int> &addedTypes);
    // Many names may come or go at once (a camera card copied in, a folder cleared out by another program),
    // and each row put into or taken from a sorted list of tens of thousands costs: the rows change in slices
    // of a few milliseconds, one slice per turn of the event loop, until the rows match the folder. A slice
    // notes the names that came and went, goes on with a pass over the rows that removes those of names that
    // went and finds those of names that came, and adds the rows of new names; each of the three makes some
    // progress in every slice it has work in, however large the folder.
    void putInStep();
    // What a reading reported, path by path: the latest report of a path wins.
    void noteChanges(const QElapsedTimer &clock);
    void noteAdded(const QString &path, int type);
    void noteRemoved(const QString &path);
    // One slice of the pass over the rows; returns whether the rows changed, and the rows removed.
    bool scanRows(const QElapsedTimer &clock, QList<int> &removed);
    // Takes the rows out of the list together and adds their numbers to removed.
    void removeRowsAt(const QList<int> &rows, QList<int> &removed);
    void endPass();
    bool insertRows(const QElapsedTimer &clock);
    // Follows the model's rows that others remove or insert below the pass's next row.
    void rowsRemovedFromModel(int first, int last);
    void rowsCompactedInModel(const QList<int> &removed);
    void rowsInsertedIntoModel(int first, int last);
    void dropPending();
    // One batch for the store of the files that came or went: a few transactions of the index however many
    // slices the rows took.
    void handOverToStore();
    // Adds the rows of the entries that appeared, as their readings found them, but no row for what is no
    // folder, image or video; returns the files among them.
    QStringList addEntries(const QStringList &paths);
    void syncIndex(const QString &folder);

    MediaLibTableModel *m_rows;
    // Readings' changes not yet noted, oldest first, and how far the first one is noted.
    QList<FolderWatch::Changes> m_changes;
    qsizetype m_notedRemoved = 0;
    qsizetype m_notedAdded = 0;
    // Paths noted since the pass under way began, true for one that came, false for one that went: the next
    // pass takes them. The paths that came, in the order they came (some more than once).
    QHash<QString, bool> m_noted;
    QStringList m_notedOrder;
    // What the latest reading that reported each path come found it to be (FolderListing::typeOf): its row is
    // made from that, without a look at the disk on this thread.
    QHash<QString, int> m_addedTypes;
    // The pass under way: the paths it looks for among the rows (each dropped once its row is met), and the
    // next row it looks at, going from the last row up, so that removing rows keeps the numbers of those still
    // to come.
    QHash<QString, bool> m_scan;
    QStringList m_scanOrder;
    int m_nextRow = -1;
    bool m_scanning = false;
    // How long the last removal of rows took: the next slice leaves that much of its time for its own.
    qint64 m_removalMs = 0;
    // Paths that appeared, found without a row, in the order they came; a path no longer in the set was
    // removed again before its row was made.
    QStringList m_pendingAdded;
    QSet<QString> m_pendingAddedPaths;
    // The files whose rows came and went since the store was last told, and whether a folder's row went.
    QStringList m_addedFiles;
    QStringList m_goneFiles;
    bool m_folderWent = false;
    // A renamed row took its place anew: the tiles take the list's order again with the next slice.
    bool m_reordered = false;
    QTimer m_nextSlice;
    FolderWatch m_watch;
    bool m_following = false;
    // The path of the record being renamed, before the rename.
    QString m_renamedFrom;
    QStringList m_missingFiles;
};
