#pragma once

#include "IndexRows.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <optional>

class PathCaseResolver;

// One change of the window's that the keyword index follows: a file indexed or given new keywords, a file or
// folder removed or renamed on disk by the window. Made on the GUI thread, applied by the index's writer inside
// a transaction of its own choosing, later and in the order the writes were made: each is applied as the disk was
// when it was made (whoever makes one checks that its file is there), and the ones after it take the rows on.
//
// Files (and folders) whose names differ only in letter case share one set of rows: a removal or rename
// leaves the shared rows alone while another spelling is still there, which the write looks up on the disk as
// it is applied. A spelling that cannot be looked at (its folder unreadable) counts as there: rows kept for a
// file that went cost a search nothing, rows dropped for one that stays lose what the user wrote about it.
class IndexWrite
{
public:
    enum Kind { AddFile, RemoveFile, RenameFile, RenameFolder, RemoveFolder };
    // How applying a write went: changed the rows, had nothing to change (the file is gone, or shares its rows),
    // or a statement failed (the caller's transaction is to be undone).
    enum Outcome { Applied, Unchanged, Failed };

    // The file's rows replaced by its name row and one row per keyword; operation names it in the log.
    static IndexWrite addFile(const QFileInfo &file, const QStringList &keywords, const char *operation);
    // A file's keywords saved: as addFile, but when the look finds the file gone (a record's information written
    // for a file removed meanwhile) and another spelling of its name there, the rows are that one's and stay as
    // they are.
    static IndexWrite updateKeywords(const QFileInfo &file, const QStringList &keywords);
    static IndexWrite removeFile(const QFileInfo &file);
    // After the rename on disk. When another spelling of the old name is still there, the rows it shares stay,
    // and the new name gets rows of its own: its name and newKeywords (the keywords of the renamed file's own
    // information).
    static IndexWrite renameFile(const QString &newPath, const QString &oldPath, const QStringList &newKeywords);
    // The rows of the folder and of everything below it move, or are copied while another spelling of the
    // folder is still there.
    static IndexWrite renameFolder(const QString &newPath, const QString &oldPath);
    static IndexWrite removeFolder(const QString &path);

    Kind kind() const { return m_kind; }
    // Looks on the disk for the other spellings the write needs to know of (for a file's keywords: whether the
    // file is gone and another spelling holds its rows), before the caller's transaction begins: the resolver (one for all the
    // writes of a transaction) lists each folder once. Made off the GUI thread, so the window hands its writes
    // over without a look.
    void look(PathCaseResolver &resolver);
    // The look did not answer in time (a share that stalls): as for a folder that cannot be read, other spellings
    // may be there.
    // Saved keywords are then applied as handed over.
    void lookUnanswered() { m_oldShared = m_newShared = m_kind != AddFile; }
    // The path whose mount the look asks.
    const QString &lookPath() const { return m_path; }

    // Changes the rows on the writer's connection, inside the caller's transaction, as the look found the disk.
    Outcome apply(IndexRows &rows) const;
    // A file's removal: whether its rows are to go (no other spelling of its name may be there), and the stored
    // form whose rows go, so that the caller drops a run of removals in one folder with one statement.
    bool dropsRows() const { return !m_oldShared; }
    const IndexRows::File &file() const { return m_from; }
    // "removeFile of <path>", for the log.
    QString describe() const;
    // IndexRows::File::path() of the files and the lower-cased folders whose rows the write changes: a folder
    // sync or batch whose reading of the disk is older than the write leaves them alone.
    const QStringList &files() const { return m_files; }
    const QStringList &folders() const { return m_folders; }
    // Where a rename puts the file's rows (the stored form of its new name, its folder's real spelling up to the
    // folder renamed); none when the write does not move them.
    std::optional<IndexRows::File> movedTo(const IndexRows::File &file) const;

private:
    IndexWrite(Kind kind, const char *operation, QString path);

    Outcome applyRenameFile(IndexRows &rows) const;

    Kind m_kind;
    const char *m_operation;
    // The absolute path (the new one of a rename) and, for a rename, the old one.
    QString m_path;
    QString m_oldPath;
    QStringList m_keywords;
    // The stored form of the file (the old name's, for a rename) or the lower-cased folder (the old one).
    IndexRows::File m_from;
    QString m_folderFrom;
    QStringList m_files;
    QStringList m_folders;
    // What the look found: another spelling of the old (or only) name, other than the new one, may be there (a
    // file's saved keywords: the file is gone and another spelling is there); or of the new name.
    bool m_oldShared = false;
    bool m_newShared = false;
    // Saved keywords (updateKeywords): a twin's rows are not replaced for a file gone.
    bool m_twinKeepsRows = false;
};
