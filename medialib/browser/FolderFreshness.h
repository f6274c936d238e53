#pragma once

#include "FolderListing.h"
#include "FolderWatch.h"

#include <QElapsedTimer>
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
// signals.
//
// Only the user's Delete removes a media file. A name that leaves the listing may still be on disk (hidden
// through the folder's hidden list, or missed by a reading): it loses its row and nothing else. What the
// store keeps for a file (information file, thumbnail, index rows) goes only once the file is gone from the
// disk, as does that of a file the index reports missing.
class FolderFreshness : public QObject
{
    Q_OBJECT

public:
    // rows: the folder's list model, which outlives this object.
    explicit FolderFreshness(MediaLibTableModel *rows, QObject *parent = nullptr);
    ~FolderFreshness() override;

    // Follows the folder from now on, as this listing of it found it: watches and polls it and brings the
    // index in step with it.
    void follow(const QString &folder, const FolderListing &listing);
    // Follows no folder: one is being entered, or the drive list is shown. A reading under way is dropped.
    void stop();
    bool isFollowing() const { return m_following; }
    bool isWatching() const { return m_watch.isWatching(); }
    bool isPolling() const { return m_watch.isPolling(); }
    FolderWatch *watch() { return &m_watch; }

    // Reads the followed folder now and brings the rows in step.
    void refresh();
    // One tick of the poll.
    void poll();
    // A rename drops the watcher while it runs. When it is over the folder is watched again, and a row that
    // now names the renamed record's file as well (a file renamed over another) goes; the record keeps its own.
    void renameStarting();
    void renameFinished(const MediaImpl *renamed);

    // A file the index listed for the folder but found missing; clearMissingFiles deals with each in turn.
    void addMissingFile(const QString &path);
    void clearMissingFiles();
    // Drops what the store keeps for a file the index found missing, unless the file is back on the disk.
    // The index names it in lower case, while its companions carry the name it had.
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
    // Notes the names that came and went, and brings the rows in step in slices (putInStep).
    void apply(const QStringList &added, const QStringList &removed);
    // Many names may come or go at once (a camera card copied in, a folder cleared out by another program),
    // and each row put into or taken from a sorted list of tens of thousands costs: the rows change in slices
    // of a few milliseconds, one slice per turn of the event loop, until the rows match the folder. The
    // names noted meanwhile join the slices still to come.
    void putInStep();
    bool inStep() const { return m_pendingAdded.isEmpty() && m_pendingRemoved.isEmpty(); }
    void dropPending();
    // One batch for the store of the files that came or went: a few transactions of the index however many
    // slices the rows took.
    void handOverToStore();
    // Adds the rows of the entries that appeared, but no row for what is no folder, image or video; returns
    // the files among them.
    QStringList addEntries(const QStringList &paths);
    // Removes rows, a run of neighbouring rows at a time, until the clock (when given) passes a slice;
    // returns the rows removed, as numbered before.
    QList<int> removeRows(QList<int> rows, const QElapsedTimer *clock = nullptr);
    void syncIndex(const QString &folder);

    MediaLibTableModel *m_rows;
    // Paths that appeared and have no row yet, in the order they came.
    QStringList m_pendingAdded;
    QSet<QString> m_pendingAddedPaths;
    // The records of rows whose names went, each with a reference of its own until its row is gone.
    QSet<MediaImpl *> m_pendingRemoved;
    // The files whose rows came and went since the store was last told.
    QStringList m_addedFiles;
    QStringList m_goneFiles;
    // A renamed row took its place anew: the tiles take the list's order again with the next slice.
    bool m_reordered = false;
    QTimer m_nextSlice;
    FolderWatch m_watch;
    bool m_following = false;
    QStringList m_missingFiles;
};
