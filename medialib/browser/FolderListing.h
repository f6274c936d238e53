#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class MediaImpl;

// What one reading of a folder found: every visible name (the folder's hidden list left out), which the
// freshness checks compare, and the entries the library shows with their types, folders first, then images,
// then videos, each group in the list's name order so that the first rows handed to the views are the first
// ones shown. Reading touches only the disk, so it may run on any thread.
class FolderListing
{
public:
    struct Entry
    {
        QString path;
        int type = 0;
    };

    // The folder's time stamp, taken before the names are read: a change during the reading moves it again.
    QDateTime stamp;
    QStringList names;
    QList<Entry> entries;
    // The folder could not be read (no right to, gone, a disk that fails): the names and entries are empty and
    // say nothing of its files.
    bool unreadable = false;
    // The entries the library would show (folders, images and videos) whose names are not valid UTF-8. No
    // text names them: a path made of such a name with stand-in characters names another file or none. They
    // are in neither the names nor the entries; the folder says it holds them.
    int unshown = 0;
    // The finest step in which the folder's time stamp moves (FolderWatch::stampResolutionMs), looked up with
    // the reading, off the GUI thread as that is: a stalled share holds the look-up too. 0 when not looked up
    // (a folder that could not be read).
    int stampStepMs = 0;

    // Reads the folder; the typed entries too when withEntries is set.
    static FolderListing read(const QString &folder, bool withEntries);
    // Whether a lower-case path names a file the library shows as an image, or as a video.
    static bool isImagePath(const QString &lowerPath);
    static bool isVideoPath(const QString &lowerPath);
    // What the library shows the entry at path as (MediaImpl::TYPE_FOLDER, TYPE_IMAGE or TYPE_VIDEO), looked up
    // on the disk, a link as what it leads to; kNotShown for anything else and for an entry that is not there.
    static constexpr int kNotShown = -1;
    static int typeOf(const QString &path);
    // A record for the row of a listed entry, whose reference the caller holds: a file's date and size are
    // left to be read when the row is first shown.
    static MediaImpl *newRecord(const QString &path, int type);
};
