#include "IndexWrite.h"

#include "PathCaseResolver.h"

#include <QDir>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Whether a file or folder other than path (and other than besides) may exist whose path equals path when
// letter case is ignored: it shares path's rows. One that cannot be looked at may.
bool mayHaveOtherSpelling(PathCaseResolver &resolver, const QString &path, const QString &besides = QString())
{
    const QString clean = QDir::cleanPath(path);
    const PathCaseResolver::Found found = resolver.find(clean);
    return found.unsure || std::any_of(found.paths.cbegin(), found.paths.cend(), [&](const QString &spelling) {
               return spelling != clean && spelling != besides;
           });
}

} // namespace

IndexWrite::IndexWrite(Kind kind, const char *operation, QString path)
    : m_kind(kind)
    , m_operation(operation)
    , m_path(std::move(path))
{
}

IndexWrite IndexWrite::addFile(const QFileInfo &file, const QStringList &keywords, const char *operation)
{
    IndexWrite write(AddFile, operation, file.absoluteFilePath());
    write.m_keywords = keywords;
    write.m_from = IndexRows::File::of(file);
    write.m_files = {write.m_from.path()};
    return write;
}

IndexWrite IndexWrite::updateKeywords(const QFileInfo &file, const QStringList &keywords)
{
    IndexWrite write = addFile(file, keywords, "updateKeywords");
    write.m_twinKeepsRows = true;
    return write;
}

IndexWrite IndexWrite::removeFile(const QFileInfo &file)
{
    IndexWrite write(RemoveFile, "removeFile", file.absoluteFilePath());
    write.m_from = IndexRows::File::of(file);
    write.m_files = {write.m_from.path()};
    return write;
}

IndexWrite IndexWrite::renameFile(const QString &newPath, const QString &oldPath, const QStringList &newKeywords)
{
    IndexWrite write(RenameFile, "renameFile", QFileInfo(newPath).absoluteFilePath());
    write.m_oldPath = QFileInfo(oldPath).absoluteFilePath();
    write.m_keywords = newKeywords;
    write.m_from = IndexRows::File::of(QFileInfo(oldPath));
    write.m_files = {IndexRows::File::of(QFileInfo(newPath)).path(), write.m_from.path()};
    return write;
}

IndexWrite IndexWrite::renameFolder(const QString &newPath, const QString &oldPath)
{
    IndexWrite write(RenameFolder, "renameFolder", QDir(newPath).absolutePath());
    write.m_oldPath = QDir(oldPath).absolutePath();
    write.m_folderFrom = write.m_oldPath.toLower();
    write.m_folders = {write.m_path.toLower(), write.m_folderFrom};
    return write;
}

IndexWrite IndexWrite::removeFolder(const QString &path)
{
    IndexWrite write(RemoveFolder, "removeFolder", QDir(path).absolutePath());
    write.m_folderFrom = write.m_path.toLower();
    write.m_folders = {write.m_folderFrom};
    return write;
}

std::optional<IndexRows::File> IndexWrite::movedTo(const IndexRows::File &file) const
{
    if (m_kind == RenameFile && file == m_from)
        return IndexRows::File::of(QFileInfo(m_path));
    if (m_kind == RenameFolder
        && (file.dirPath == m_folderFrom
            || (file.dirPath.startsWith(m_folderFrom) && file.dirPath.at(m_folderFrom.size()) == QLatin1Char('/'))))
        return IndexRows::File{m_path.toLower() + file.dirPath.mid(m_folderFrom.size()), file.fileName, file.suffix};
    return std::nullopt;
}

QString IndexWrite::describe() const
{
    const QString what = QString::fromLatin1(m_operation) + QStringLiteral(" of ");
    return m_oldPath.isEmpty() ? what + m_path : what + m_oldPath + QStringLiteral(" -> ") + m_path;
}

void IndexWrite::look(PathCaseResolver &resolver)
{
    switch (m_kind) {
    case AddFile: {
        // Looked at again when a lock held the write back: the disk may have changed meanwhile.
        m_oldShared = false;
        if (!m_twinKeepsRows)
            return;
        const QString clean = QDir::cleanPath(m_path);
        const PathCaseResolver::Found found = resolver.find(clean);
        m_oldShared = !found.unsure && !found.paths.isEmpty() && !found.paths.contains(clean);
        return;
    }
    case RemoveFile:
    case RemoveFolder:
        m_oldShared = mayHaveOtherSpelling(resolver, m_path);
        return;
    case RenameFile:
        m_oldShared = mayHaveOtherSpelling(resolver, m_oldPath, m_path);
        m_newShared = mayHaveOtherSpelling(resolver, m_path);
        return;
    case RenameFolder:
        m_oldShared = mayHaveOtherSpelling(resolver, m_oldPath, m_path);
        return;
    }
}

IndexWrite::Outcome IndexWrite::apply(IndexRows &rows) const
{
    switch (m_kind) {
    case AddFile: {
        // Saved keywords of a file that is gone while another spelling of its name is there: the rows are that
        // one's.
        if (m_oldShared)
            return Unchanged;
        // Otherwise applied as it was handed over, even for a file gone since: the writes that follow it (its
        // removal or rename, or a batch of another program's changes) take the rows on from there, as they would
        // have had it been applied at once.
        const QFileInfo file(m_path);
        // One transaction replaces the rows, so the old rows are never lost without the new ones.
        QSqlQuery insert(rows.database());
        const bool ok = rows.deleteFile(m_from, m_operation) && rows.prepareInsert(insert)
                        && rows.insertFileRows(insert, file, m_keywords);
        return ok ? Applied : Failed;
    }
    case RemoveFile:
        if (m_oldShared)
            return Unchanged;
        return rows.deleteFile(m_from, m_operation) ? Applied : Failed;
    case RenameFile:
        return applyRenameFile(rows);
    case RenameFolder: {
        // A folder left under another spelling of the old name keeps the rows it shares; the renamed one gets a
        // copy, and rows of files that only the other folder holds are purged from it by its next sync or search.
        const QString to = m_path.toLower();
        const bool ok = m_oldShared ? rows.copyFolder(to, m_folderFrom, m_operation)
                                    : rows.moveFolder(to, m_folderFrom, m_operation);
        return ok ? Applied : Failed;
    }
    case RemoveFolder:
        if (m_oldShared)
            return Unchanged;
        return rows.deleteFolder(m_folderFrom, m_operation) ? Applied : Failed;
    }
    return Unchanged;
}

IndexWrite::Outcome IndexWrite::applyRenameFile(IndexRows &rows) const
{
    const QFileInfo newFile(m_path);
    const bool oldShared = m_oldShared;
    const bool newShared = m_newShared;
    const IndexRows::File to = IndexRows::File::of(newFile);
    const bool sameRows = to == m_from;
    // Rows at the new name belong either to a file that is gone, and are dropped rather than inherited, or
    // to a file under another spelling of the new name, which shares them and keeps them.
    bool ok = sameRows || newShared || rows.deleteFile(to, m_operation);
    // A file left under another spelling of the old name keeps the rows it shares.
    if (!sameRows && oldShared) {
        QSqlQuery insert(rows.database());
        ok = ok && rows.prepareInsert(insert);
        if (!newShared)
            ok = ok && rows.insertRow(insert, to, newFile.fileName().toLower(), IndexRows::ROLE_NAME);
        for (const QString &keyword : m_keywords)
            ok = ok && rows.insertRow(insert, to, keyword.toLower(), IndexRows::ROLE_KEYWORD);
        return ok ? Applied : Failed;
    }
    ok = ok && rows.moveFile(to, m_from, newFile.fileName().toLower(), m_operation);
    return ok ? Applied : Failed;
}
