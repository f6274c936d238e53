/*
 * Orders the media list. In the name column it compares keys kept per source row in m_rowKeys; in
 * the other columns it compares type first, then known duration, the number a size text shows, or
 * the base class's order. rowKey makes a row's key the first time a sort asks for it. The
 * connections made in setSourceModel shift, drop or clear those keys as the source inserts,
 * removes, changes or re-lays out rows. Static helpers split names into digit runs for this order,
 * and sortNames applies it to a plain list.
 */
#include "MediaLibSortFilterModel.h"

#include "MediaLibTableModel.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// Column numbers of the list model that the order depends on.
constexpr int kNameColumn = 0;
constexpr int kTypeColumn = 1;
constexpr int kSizeColumn = 3;
constexpr int kDurationColumn = 5;

const QString kFolderType = QStringLiteral("Folder");

} // namespace

MediaLibSortFilterModel::MediaLibSortFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void MediaLibSortFilterModel::setSourceModel(QAbstractItemModel *model)
{
    // The old source's signals must no longer reach the keys, which were made from its rows.
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    m_rowKeys.clear();
    // Connected before the base class connects its own: the keys of changed rows must be gone before it sorts
    // those rows again.
    if (model) {
        const auto forgetAll = [this] { m_rowKeys.clear(); };
        m_sourceConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex &, int first, int last) {
                        // New rows get empty keys at their place so later keys move with their
                        // rows: with ten keys, inserting rows 3 and 4 puts the old row 3's key at
                        // 5. Rows past the kept keys need nothing, as rowKey grows the list.
                        if (size_t(first) < m_rowKeys.size()) {
                            std::vector<std::unique_ptr<RowKey>> unmade(size_t(last - first + 1));
                            m_rowKeys.insert(m_rowKeys.begin() + first, std::make_move_iterator(unmade.begin()),
                                             std::make_move_iterator(unmade.end()));
                        }
                    }),
            connect(model, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex &, int first, int last) {
                        // The erase stops at the kept keys' end: with five keys, removing rows 3
                        // to 7 takes keys 3 and 4.
                        if (size_t(first) < m_rowKeys.size())
                            m_rowKeys.erase(m_rowKeys.begin() + first,
                                            m_rowKeys.begin() + qMin(qsizetype(last) + 1, qsizetype(m_rowKeys.size())));
                    }),
            connect(model, &QAbstractItemModel::rowsMoved, this, forgetAll),
            connect(model, &QAbstractItemModel::modelReset, this, forgetAll),
            connect(model, &QAbstractItemModel::layoutChanged, this,
                    [this] {
                        // A layout change that compactKeys already followed keeps the keys, and
                        // the flag is cleared so that the next layout change drops them.
                        if (!std::exchange(m_keysCompacted, false))
                            m_rowKeys.clear();
                    }),
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                        // Only a change touching the name or type column resets the keys of its
                        // rows; a change in columns 3 to 5 leaves them.
                        if (topLeft.column() <= qMax(kNameColumn, kTypeColumn)
                            && bottomRight.column() >= qMin(kNameColumn, kTypeColumn))
                            forgetKeys(topLeft.row(), bottomRight.row());
                    }),
        };
        // Only the list model announces rows taken out in a new layout; with any other source such
        // a change drops all keys.
        if (auto *list = qobject_cast<MediaLibTableModel *>(model))
            m_sourceConnections.append(connect(list, &MediaLibTableModel::rowsCompacted, this,
                                               &MediaLibSortFilterModel::compactKeys));
    }
    QSortFilterProxyModel::setSourceModel(model);
}

void MediaLibSortFilterModel::compactKeys(const QList<int> &removed)
{
    // The keys of the rows left stay, in the rows' new places: the layout change that follows keeps them.
    size_t kept = 0;
    qsizetype next = 0;
    for (size_t row = 0; row < m_rowKeys.size(); ++row) {
        // One index walks the ascending removed rows alongside the keys: with keys for rows 0 to 4
        // and rows 1 and 3 removed, the keys of rows 0, 2 and 4 end at 0, 1 and 2.
        if (next < removed.size() && size_t(removed.at(next)) == row) {
            ++next;
            continue;
        }
        if (kept != row)
            m_rowKeys[kept] = std::move(m_rowKeys[row]);
        ++kept;
    }
    m_rowKeys.resize(kept);
    m_keysCompacted = true;
}

void MediaLibSortFilterModel::forgetKeys(int first, int last)
{
    for (int row = qMax(first, 0); row <= last && row < int(m_rowKeys.size()); ++row)
        m_rowKeys[size_t(row)].reset();
}

const MediaLibSortFilterModel::RowKey &MediaLibSortFilterModel::rowKey(int sourceRow) const
{
    if (m_rowKeys.size() <= size_t(sourceRow))
        m_rowKeys.resize(size_t(qMax(sourceRow + 1, sourceModel()->rowCount())));
    // The key lives on the heap, so the reference returned stays good when a second rowKey call
    // grows the vector, as lessThan makes one for each side.
    std::unique_ptr<RowKey> &key = m_rowKeys[size_t(sourceRow)];
    if (!key) {
        const QAbstractItemModel *source = sourceModel();
        const QVariant name = source->data(source->index(sourceRow, kNameColumn), Qt::DisplayRole);
        const QString type = source->data(source->index(sourceRow, kTypeColumn), Qt::DisplayRole).toString();
        key = std::make_unique<RowKey>();
        key->folder = type.compare(kFolderType, Qt::CaseInsensitive) == 0;
        key->textName = name.userType() == QMetaType::QString;
        key->name = NameKey::of(name.toString());
    }
    return *key;
}

QMimeData *MediaLibSortFilterModel::mimeData(const QModelIndexList &indexes) const
{
    if (!sourceModel())
        return nullptr;
    QModelIndexList mapped;
    mapped.reserve(indexes.size());
    for (const QModelIndex &index : indexes)
        mapped.append(mapToSource(index));
    return sourceModel()->mimeData(mapped);
}

int MediaLibSortFilterModel::compareType(const QString &a, const QString &b)
{
    // Equal types, folders included, give 0, and so do two different types that are not folders:
    // only folder against non-folder is ordered.
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return 0;
    if (a.compare(kFolderType, Qt::CaseInsensitive) == 0)
        return -1;
    if (b.compare(kFolderType, Qt::CaseInsensitive) == 0)
        return 1;
    return 0;
}

bool MediaLibSortFilterModel::findNumber(const QString &s, int &start, int &end, qint64 &value)
{
    start = -1;
    end = -1;
    for (int i = 0; i < s.size(); ++i) {
        // QChar::isNumber takes more than ASCII digits; a run that does not convert counts as 0.
        const bool number = s.at(i).isNumber();
        if (start < 0 && number) {
            start = i;
        } else if (start >= 0 && !number) {
            end = i;
            break;
        }
    }
    if (start < 0)
        return false;
    if (end < 0)
        end = int(s.size());
    bool ok = false;
    value = s.mid(start, end - start).toLongLong(&ok, 10);
    if (!ok)
        value = 0;
    return true;
}

QList<MediaLibSortFilterModel::NameKey::Run> MediaLibSortFilterModel::runsOf(const QString &text)
{
    QList<NameKey::Run> runs;
    QString rest = text;
    int start = 0, end = 0;
    qint64 value = 0;
    while (findNumber(rest, start, end, value)) {
        runs.append({rest.left(start), value});
        // The search goes on after the run, and text after the last run is not kept: a1b22 gives
        // (a, 1) and (b, 22).
        rest = rest.mid(end);
    }
    return runs;
}

// Runs are compared in step while the text before them is the same; the first values that differ decide,
// and anything else (a side without more runs, different texts) leaves it to the whole names.
int MediaLibSortFilterModel::compareRuns(const QList<NameKey::Run> &a, const QList<NameKey::Run> &b)
{
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        // img9 against img10 share img, and 9 is less than 10, so the result is -1; a1 against b2
        // differ before their runs, so the result is 0.
        if (a.at(i).before != b.at(i).before)
            return 0;
        if (a.at(i).value != b.at(i).value)
            return a.at(i).value < b.at(i).value ? -1 : 1;
    }
    return 0;
}

MediaLibSortFilterModel::NameKey MediaLibSortFilterModel::NameKey::of(const QString &name)
{
    // Runs come from the lower-cased name, so the text before them matches regardless of case; the
    // name keeps its own case for the tie.
    return {name, runsOf(name.toLower())};
}

int MediaLibSortFilterModel::naturalCompare(const QString &a, const QString &b)
{
    // Unlike NameKey::of, the texts are not lower-cased here: IMG9 against img10 differ before
    // their runs and give 0.
    return compareRuns(runsOf(a), runsOf(b));
}

bool MediaLibSortFilterModel::nameLessThan(const QString &a, const QString &b)
{
    return nameLessThan(NameKey::of(a), NameKey::of(b));
}

bool MediaLibSortFilterModel::nameLessThan(const NameKey &a, const NameKey &b)
{
    const int natural = compareRuns(a.runs, b.runs);
    if (natural != 0)
        return natural < 0;
    // A tie in the runs goes to the whole text: img2 and img02 both hold 2, and img02 comes first
    // because 0 sorts before 2.
    return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
}

void MediaLibSortFilterModel::sortNames(QStringList &names)
{
    std::vector<NameKey> keys;
    keys.reserve(size_t(names.size()));
    for (const QString &name : std::as_const(names))
        keys.push_back(NameKey::of(name));
    std::sort(keys.begin(), keys.end(), [](const NameKey &a, const NameKey &b) { return nameLessThan(a, b); });
    for (size_t i = 0; i < keys.size(); ++i)
        names[qsizetype(i)] = keys[i].name;
}

quint64 MediaLibSortFilterModel::sizeValue(const QVariant &text) const
{
    QString value = text.toString();
    // Commas and KB are dropped, so 1,024KB reads as 1024. A text with MB counts 1024 per unit and
    // one with GB counts 1048576, so 2MB is 2048. Leftover text that is not a number, as in
    // 900Bytes, makes 0.
    value.remove(QStringLiteral("kb"), Qt::CaseInsensitive);
    value.remove(QLatin1Char(','));
    quint64 multiplier = 1;
    if (value.contains(QStringLiteral("mb"), Qt::CaseInsensitive)) {
        value.remove(QStringLiteral("mb"), Qt::CaseInsensitive);
        multiplier = 1024;
    }
    if (value.contains(QStringLiteral("gb"), Qt::CaseInsensitive)) {
        value.remove(QStringLiteral("gb"), Qt::CaseInsensitive);
        multiplier = 1048576;
    }
    return value.toULongLong(nullptr, 10) * multiplier;
}

bool MediaLibSortFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (!left.isValid() || !right.isValid())
        return false;
    const QAbstractItemModel *source = sourceModel();
    if (left.column() == kNameColumn) {
        const RowKey &a = rowKey(left.row());
        const RowKey &b = rowKey(right.row());
        // A folder comes before a file whichever side it is on: the result is true when only the
        // left row is a folder.
        if (a.folder != b.folder)
            return a.folder;
        const int natural = compareRuns(a.name.runs, b.name.runs);
        if (natural != 0)
            return natural < 0;
        if (!a.textName || !b.textName || sortRole() != Qt::DisplayRole)
            return QSortFilterProxyModel::lessThan(left, right);
        // As the base class compares two texts.
        if (isSortLocaleAware())
            return a.name.name.localeAwareCompare(b.name.name) < 0;
        return a.name.name.compare(b.name.name, sortCaseSensitivity()) < 0;
    }
    const QString leftType = source->data(source->index(left.row(), kTypeColumn), Qt::DisplayRole).toString();
    const QString rightType = source->data(source->index(right.row(), kTypeColumn), Qt::DisplayRole).toString();

    const int byType = compareType(leftType, rightType);
    if (byType != 0)
        return byType < 0;

    // The duration's display text would have the list model measure the video. Rows without a duration
    // come after the videos, as the display texts' order had them.
    if (left.column() == kDurationColumn) {
        const QVariant leftMs = source->data(left, MediaLibTableModel::KnownDurationRole);
        const QVariant rightMs = source->data(right, MediaLibTableModel::KnownDurationRole);
        // A row with a known duration comes first: 90000 ms against none is true, and two rows
        // without one are equal.
        if (leftMs.isValid() != rightMs.isValid())
            return leftMs.isValid();
        return leftMs.toLongLong() < rightMs.toLongLong();
    }
    const QVariant leftText = source->data(left, Qt::DisplayRole);
    const QVariant rightText = source->data(right, Qt::DisplayRole);
    if (left.column() == kSizeColumn)
        return qint64(sizeValue(leftText)) < qint64(sizeValue(rightText));
    return QSortFilterProxyModel::lessThan(left, right);
}
