#include "KeywordSearch.h"

#include "IndexRows.h"
#include "MountLook.h"

#include <QDir>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <memory>
#include <optional>

namespace {

// A search on an index kept in UTF-8 (every one this program makes) reads its hits' parts as their bytes: each
// value read through the driver as text costs SQLite a conversion to UTF-16, more than the index's own reading
// of the row.
const QString kSearchHead = QStringLiteral("select dirPath, fileName, suffix from 'files' where");
const QString kSearchBytesHead =
    QStringLiteral("select cast(dirPath as blob), cast(fileName as blob), cast(suffix as blob) from 'files' where");
const QString kSearchTerm = QStringLiteral(" keyword like ? escape '\\' and");

// Whether the name is one plain name and lower-cased, as the index keeps the names of its rows.
bool isPlainLowerName(const QString &name)
{
    if (!PathCaseResolver::isPlainName(name))
        return false;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return name == name.toLower();
    }
    return true;
}

// A value of a search's hit as UTF-8: bytes as the search reads them from an index kept in UTF-8, else text.
QByteArray bytesOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

// A search's hits in one folder.
struct FolderHits
{
    QByteArray dirPathBytes;
    QString dirPath;
    // The stored name and suffix of every row found in the folder, in the index's order.
    QList<std::pair<QByteArray, QByteArray>> rows;
    // Made by lookUp(): the names of the files, each once, with the row each was first met in and the
    // paths it was found at; each row's name, or -1 for a row of a file met before.
    QStringList names;
    QList<qsizetype> rowOfName;
    QList<QStringList> found;
    QList<qsizetype> nameOfRow;
    // Whether a name is not one plain lower-cased name (see KeywordSearch::run).
    bool mayRepeat = false;
    // On a mount that did not answer a look of the index's (MountLook::stalled): nothing of it is looked at,
    // as for a folder that cannot be read.
    bool unanswered = false;

    // Any thread. Names that are not plain names are left to the caller, unresolved.
    void lookUp(const PathCaseResolver::FolderLookup &lookup)
    {
        QHash<QString, qsizetype> seen;
        QStringList plain;
        QList<qsizetype> plainAt;
        QByteArray name;
        nameOfRow.reserve(rows.size());
        for (qsizetype row = 0; row < rows.size(); ++row) {
            // As IndexRows::File::name().
            name.resize(0);
            name.append(rows.at(row).first);
            if (!rows.at(row).second.isEmpty())
                name.append('.').append(rows.at(row).second);
            const QString decoded = QString::fromUtf8(name);
            const auto known = seen.constFind(decoded);
            if (known != seen.constEnd()) {
                nameOfRow.append(-1);
                continue;
            }
            seen.insert(decoded, names.size());
            nameOfRow.append(names.size());
            rowOfName.append(row);
            if (PathCaseResolver::isPlainName(decoded)) {
                plain.append(decoded);
                plainAt.append(names.size());
            }
            mayRepeat = mayRepeat || !isPlainLowerName(decoded);
            names.append(decoded);
        }
        found.resize(names.size());
        const QList<QStringList> inFolder = lookup.resolve(plain);
        for (qsizetype i = 0; i < plain.size(); ++i)
            found[plainAt.at(i)] = inFolder.at(i);
    }
};

} // namespace

KeywordSearch::Hits KeywordSearch::run(
    IndexRows &rows, const QStringList &patterns, const std::function<bool(const IndexRows::File &)> &heldBack,
    const std::function<std::optional<IndexRows::File>(const IndexRows::File &)> &movedTo)
{
    Hits hits;
    if (patterns.isEmpty())
        return hits;
    QString statement = rows.isUtf8() ? kSearchBytesHead : kSearchHead;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        statement += kSearchTerm;
    statement.chop(3);

    QSqlQuery query(rows.database());
    query.setForwardOnly(true);
    if (!rows.prepareAndRun(query, statement, QVariantList(patterns.cbegin(), patterns.cend()), "searchKeywords")) {
        hits.failed = true;
        return hits;
    }
    m_resolver.newBatch();
    // The hits grouped by folder, in the order the index gives them. This thread only reads the rows: the
    // folders are listed on the resolver's threads while the rest of the index is read (in a library of 100
    // folders of 1,000 files, listing them one after another took about as long as the reading), and each
    // folder's hits are then looked up there too, beside the others'.
    QList<FolderHits> folders;
    QHash<QByteArray, qsizetype> folderOf;
    // (folder, row in it) of every row, in the order the index gave them.
    QList<std::pair<qsizetype, qsizetype>> order;
    // Whether two hits may stand for one file on disk (found through folders or names that differ only in letter
    // case, or through one folder spelt two ways), so that the paths found must be told apart; the index's rows
    // are lower-cased, and then they cannot, which spares a search of thousands of hits a set of its paths.
    bool mayRepeat = false;
    QSet<QString> folderKeys;
    qsizetype current = -1;
    while (query.next()) {
        const QByteArray dirPath = bytesOf(query.value(0));
        // A file's rows, and the files of a folder, mostly come one after another.
        if (current < 0 || folders.at(current).dirPathBytes != dirPath) {
            const auto known = folderOf.constFind(dirPath);
            if (known != folderOf.constEnd()) {
                current = *known;
            } else {
                current = folders.size();
                FolderHits folder;
                folder.dirPathBytes = dirPath;
                folder.dirPath = QString::fromUtf8(dirPath);
                const qsizetype folderCount = folderKeys.size();
                folderKeys.insert(QDir::cleanPath(folder.dirPath.toLower()));
                mayRepeat = mayRepeat || folderKeys.size() == folderCount;
                folderOf.insert(dirPath, current);
                folder.unanswered = MountLook::stalledAnyCase(folder.dirPath);
                if (!folder.unanswered)
                    m_resolver.readAhead(folder.dirPath);
                folders.append(std::move(folder));
            }
        }
        FolderHits &folder = folders[current];
        order.append({current, folder.rows.size()});
        folder.rows.append({bytesOf(query.value(1)), bytesOf(query.value(2))});
    }
    query.finish();
    QList<QFuture<void>> lookUps;
    lookUps.reserve(folders.size());
    for (FolderHits &folder : folders) {
        if (folder.unanswered)
            continue;
        // Made here, as it may wait for the folder's listing; the hits are looked up on the resolver's threads.
        auto lookup = std::make_shared<PathCaseResolver::FolderLookup>(m_resolver.lookupIn(folder.dirPath));
        FolderHits *found = &folder;
        lookUps.append(m_resolver.runOnReaders([found, lookup] { found->lookUp(*lookup); }));
    }
    for (QFuture<void> &lookUp : lookUps)
        lookUp.waitForFinished();
    // Rows are purged only when a fresh look at the disk agrees: losing a user's keywords to a listing that
    // was out of date, or to a folder that could not be read for a moment, would be far worse than listing a
    // folder again.
    std::optional<PathCaseResolver> confirm;
    QHash<QString, QList<IndexRows::File>> stale;
    for (FolderHits &folder : folders) {
        if (folder.unanswered)
            continue;
        mayRepeat = mayRepeat || folder.mayRepeat;
        for (qsizetype i = 0; i < folder.names.size(); ++i) {
            if (!PathCaseResolver::isPlainName(folder.names.at(i)))
                folder.found[i] = m_resolver.resolveIn(folder.dirPath, folder.names.at(i));
            if (!folder.found.at(i).isEmpty())
                continue;
            if (!confirm)
                confirm.emplace();
            const PathCaseResolver::Found again = confirm->findIn(folder.dirPath, folder.names.at(i));
            folder.found[i] = again.paths;
            if (again.gone()) {
                const auto &[fileName, suffix] = folder.rows.at(folder.rowOfName.at(i));
                const IndexRows::File file{folder.dirPath, QString::fromUtf8(fileName), QString::fromUtf8(suffix)};
                if (!heldBack(file)) {
                    stale[file.dirPath].append(file);
                } else if (const std::optional<IndexRows::File> moved = movedTo(file)) {
                    // The window renamed it, and another program's lock keeps its rows at the old name for now:
                    // it is shown under the name the user gave it, which may also have rows of its own.
                    folder.found[i] = confirm->findIn(moved->dirPath, moved->name()).paths;
                    mayRepeat = true;
                }
            }
        }
    }
    hits.paths.reserve(order.size());
    QSet<QString> found;
    for (const auto &[folderAt, row] : std::as_const(order)) {
        const FolderHits &folder = folders.at(folderAt);
        if (folder.unanswered)
            continue;
        const qsizetype name = folder.nameOfRow.at(row);
        if (name < 0)
            continue;
        for (const QString &path : folder.found.at(name)) {
            if (mayRepeat) {
                const qsizetype before = found.size();
                found.insert(path);
                if (found.size() == before)
                    continue;
            }
            hits.paths.append(path);
        }
    }
    if (!stale.isEmpty() && rows.begin("searchKeywords")) {
        bool ok = true;
        for (auto it = stale.cbegin(); ok && it != stale.cend(); ++it)
            ok = rows.deleteFilesIn(it.key(), it.value(), "searchKeywords");
        rows.finish(ok, "searchKeywords");
    }
    return hits;
}
