#include "MediaLibTableModel.h"

#include "DriveRoot.h"
#include "FolderListing.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibraryImpl.h"
#include "OsHelpers.h"
#include "RunningBound.h"
#include "ThumbnailImage.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <utility>

namespace {

// Up to this many runs of neighbouring rows go one removal each (a few files another program removed); more
// go as one new layout. Each removal costs the sorted list and the views a pass over all their rows (about
// 0.3 ms at 20,000 rows on a loaded machine, more the more rows), a new layout one sort of the rows left (about
// 8 ms there): thousands of rows spread over the list, as a clean-up by date leaves them, go at the cost of a
// few dozen removals.
constexpr qsizetype kMostRunsRemovedApart = 8;
// A duration of 0 or 1 ms means "not known yet"; 1 is what a thumbnail run stores for a video whose length
// it could not learn, and 2 what the list stores once it could not measure it either.
constexpr qint64 kDurationUnknown = 1;
constexpr qint64 kDurationUnmeasurable = 2;
constexpr qint64 kSizeUnknown = -1;

// A fresh record of the path with what its information file says; the caller releases it.
MediaImpl *recordFromInfoFile(const QString &path)
{
    auto *record = new MediaImpl(path);
    MediaFileStore::getInstance()->readInfo(record);
    return record;
}

// Every model's measurements share it; never destroyed, as a measurement a share holds may outlive the program's
// statics.
RunningBound &lengthBound()
{
    static RunningBound *const bound = new RunningBound(MediaLibTableModel::kLengthsAtOnce,
                                                        MediaLibTableModel::kLengthStuckMs);
    return *bound;
}

} // namespace

MediaLibTableModel::Facts MediaLibTableModel::Facts::read(const QString &path)
{
    QFileInfo info(path);
    info.stat();
    return of(info);
}

MediaLibTableModel::Facts MediaLibTableModel::Facts::of(const QFileInfo &info)
{
    Facts facts;
    facts.exists = info.exists();
    if (!facts.exists)
        return facts;
    // Not every file system keeps a birth time.
    const QDateTime born = info.birthTime();
    facts.date = born.isValid() ? born : info.lastModified();
    facts.size = info.size();
    facts.stamp = ThumbnailImage::stampOf(info);
    return facts;
}

MediaLibTableModel::MediaLibTableModel(MediaLibraryImpl *owner, QObject *parent)
    : QAbstractTableModel(parent)
    , m_owner(owner)
{
    qRegisterMetaType<MediaLibTableModel::Facts>();
    connect(&m_factsWork, &VolumeLanes::answered, this, &MediaLibTableModel::takeFacts);
    connect(&m_lengthWork, &VolumeLanes::answered, this, &MediaLibTableModel::takeLengths);
}

MediaLibTableModel::~MediaLibTableModel()
{
    for (MediaImpl *record : std::as_const(m_records))
        record->release();
}

void MediaLibTableModel::clear()
{
    if (m_records.isEmpty())
        return;
    // All rows in one step: taking them one by one from the front moves the rest each time, seconds for a
    // folder of tens of thousands.
    beginRemoveRows(QModelIndex(), 0, int(m_records.size()) - 1);
    const QList<MediaImpl *> gone = std::exchange(m_records, {});
    for (MediaImpl *record : gone)
        record->release();
    m_readStamps.clear();
    // What was asked of the files left is answered to no one.
    m_factsWork.dropAll();
    m_lengthWork.dropAll();
    m_factsAsked.clear();
    m_stampsKept.clear();
    m_lengthsAsked.clear();
    endRemoveRows();
}

void MediaLibTableModel::appendRecords(const QList<MediaImpl *> &records)
{
    if (records.isEmpty())
        return;
    const int first = int(m_records.size());
    beginInsertRows(QModelIndex(), first, first + int(records.size()) - 1);
    m_records.reserve(first + records.size());
    for (MediaImpl *record : records) {
        record->addRef();
        m_records.append(record);
    }
    endInsertRows();
}

int MediaLibTableModel::rowCount(const QModelIndex &) const
{
    return int(m_records.size());
}

int MediaLibTableModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

MediaImpl *MediaLibTableModel::recordAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size())
        return nullptr;
    return m_records.at(index.row());
}

QString MediaLibTableModel::sizeText(qint64 bytes)
{
    const qint64 kilobytes = bytes / 1024;
    if (kilobytes > 1) {
        QString digits = QString::number(kilobytes);
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char(','));
        return digits + QStringLiteral("KB");
    }
    return QString::number(bytes) + QStringLiteral("Bytes");
}

QString MediaLibTableModel::durationText(qint64 milliseconds)
{
    const int hours = int(milliseconds / 3600000);
    const int minutes = int((milliseconds / 60000) % 60);
    const int seconds = int((milliseconds / 1000) % 60);
    // A day or more is no time of day: the text stays empty, as it always did.
    return QTime(hours, minutes, seconds).toString(QStringLiteral("hh:mm:ss"));
}

bool MediaLibTableModel::isDriveRootFolder(MediaImpl *record) const
{
    if (record->mediaType() != MediaImpl::TYPE_FOLDER)
        return false;
    const QString path = record->path();
    auto known = m_driveRoots.constFind(path);
    if (known == m_driveRoots.constEnd())
        known = m_driveRoots.insert(path, isDriveRoot(path));
    return known.value();
}

QString MediaLibTableModel::nameOf(MediaImpl *record, int role) const
{
    const QString path = record->path();
    if (isDriveRootFolder(record))
        return driveRootName(path);
    // The record's type stands for "a folder exists there": it was taken from the disk when the row was
    // listed, and the sort asks for every row's name many times over.
    if (record->mediaType() == MediaImpl::TYPE_FOLDER)
        return QDir(path).dirName();
    // Cut from the path rather than through QFileInfo: the sort asks for every name many times over.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (role != Qt::EditRole)
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? fileName.left(dot) : fileName;
}

qint64 MediaLibTableModel::durationOf(MediaImpl *record) const
{
    const qint64 known = knownDuration(record);
    if (known == 0)
        askLength(record);
    return known;
}

void MediaLibTableModel::askLength(MediaImpl *record) const
{
    const QString path = record->path();
    if (path.isEmpty() || m_lengthsAsked.contains(path))
        return;
    m_lengthsAsked.insert(path);
    m_lengthWork.add(path, [path] {
        const RunningBound::Turn turn = lengthBound().take();
        return QVariant(mediaDuration(path));
    });
}

void MediaLibTableModel::takeLengths(const VolumeLanes::Answers &answers)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    QHash<QString, qint64> measured;
    for (const auto &[path, value] : answers) {
        MediaImpl *stored = recordFromInfoFile(path);
        qint64 length = value.toLongLong();
        if (length == 0 && stored->duration() == kDurationUnknown)
            length = kDurationUnmeasurable;
        if (length != 0) {
            // The row's record may never have read its information file (a search result): the measurement is
            // written into what the file holds, so titles, keywords and upload state stay as they are.
            stored->setDuration(length);
            store->writeInfo(stored);
        }
        // Nothing to store of a video that could not be measured, but its row says so, as one marked does.
        measured.insert(path, length == 0 ? kDurationUnmeasurable : length);
        stored->release();
    }
    for (int row = 0; row < m_records.size(); ++row) {
        MediaImpl *record = m_records.at(row);
        const auto length = measured.constFind(record->path());
        if (length == measured.constEnd())
            continue;
        record->setDuration(length.value());
        Q_EMIT dataChanged(index(row, ColumnDuration), index(row, ColumnDuration));
    }
}

qint64 MediaLibTableModel::knownDuration(MediaImpl *record) const
{
    if (record->duration() <= kDurationUnknown && !m_durationsLookedUp.contains(record->path())) {
        m_durationsLookedUp.insert(record->path());
        MediaImpl *stored = recordFromInfoFile(record->path());
        if (stored->duration() > kDurationUnknown)
            record->setDuration(stored->duration());
        stored->release();
    }
    return record->duration() > kDurationUnknown ? record->duration() : 0;
}

QVariant MediaLibTableModel::data(const QModelIndex &index, int role) const
{
    MediaImpl *record = recordAt(index);
    if (!record)
        return QVariant();
    const int type = record->mediaType();
    if (role == KnownDurationRole) {
        if (index.column() != ColumnDuration || type != MediaImpl::TYPE_VIDEO)
            return QVariant();
        return knownDuration(record);
    }
    if (role == Qt::DecorationRole) {
        if (index.column() == ColumnInfo && type != MediaImpl::TYPE_FOLDER)
            return QIcon(QStringLiteral(":/Image/pics/info.png"));
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();

    switch (index.column()) {
    case ColumnName:
        return nameOf(record, role);
    case ColumnType:
        switch (type) {
        case MediaImpl::TYPE_IMAGE:
            return QStringLiteral("Image");
        case MediaImpl::TYPE_VIDEO:
            return QStringLiteral("Video");
        case MediaImpl::TYPE_FOLDER:
            return QStringLiteral("Folder");
        default:
            return type;
        }
    // A fact not known yet shows as an empty cell, filled when the file's lane answers.
    case ColumnDate:
        if (record->lastModified().isNull()) {
            askFacts(record);
            return QVariant();
        }
        return record->lastModified();
    case ColumnSize:
        if (type == MediaImpl::TYPE_FOLDER)
            return QVariant();
        if (record->size() == kSizeUnknown) {
            askFacts(record);
            return QVariant();
        }
        return sizeText(record->size());
    case ColumnDuration: {
        if (type != MediaImpl::TYPE_VIDEO)
            return QVariant();
        const qint64 length = durationOf(record);
        return length == 0 ? QVariant() : QVariant(durationText(length));
    }
    default:
        return QVariant();
    }
}

bool MediaLibTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    MediaImpl *record = recordAt(index);
    if (!record || role != Qt::EditRole)
        return false;
    switch (index.column()) {
    case ColumnName:
        if (record->path().isEmpty())
            record->setPath(value.toString());
        else
            MediaFileStore::getInstance()->renameMediaFile(record, value.toString(), true);
        break;
    case ColumnType:
        record->setType(value.toInt());
        // The type places the row before any column's order (folders first): the whole row has changed for
        // the sort, whichever column it sorts by.
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
        return true;
    case ColumnDate:
        record->setLastModified(value.toDateTime());
        break;
    case ColumnSize:
        record->setSize(value.toLongLong());
        break;
    case ColumnDuration:
        record->setDuration(value.toLongLong());
        break;
    default:
        return false;
    }
    Q_EMIT dataChanged(index, index);
    return true;
}

QVariant MediaLibTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    switch (section) {
    case ColumnName:
        return tr("Media Name");
    case ColumnType:
        return tr("Type");
    case ColumnDate:
        return tr("Date");
    case ColumnSize:
        return tr("Size");
    case ColumnInfo:
        return tr("Info");
    case ColumnDuration:
        return tr("Duration");
    default:
        return QVariant();
    }
}

QMimeData *MediaLibTableModel::mimeData(const QModelIndexList &) const
{
    return nullptr;
}

bool MediaLibTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (count < 1 || row < 0 || row > m_records.size())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_records.insert(row + i, new MediaImpl(QString()));
    endInsertRows();
    return true;
}

bool MediaLibTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (count < 1 || row < 0 || row + count > m_records.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    const QList<MediaImpl *> gone = m_records.mid(row, count);
    m_records.remove(row, count);
    for (MediaImpl *record : gone)
        forgetRecord(record);
    endRemoveRows();
    return true;
}

void MediaLibTableModel::removeRowsAt(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || row >= m_records.size(); });
    if (rows.isEmpty())
        return;
    // The runs of neighbouring rows, as [first, end) from the last one up.
    QList<std::pair<int, int>> runs;
    for (qsizetype at = rows.size(); at > 0 && runs.size() <= kMostRunsRemovedApart;) {
        const int end = rows.at(--at) + 1;
        while (at > 0 && rows.at(at - 1) == rows.at(at) - 1)
            --at;
        runs.append({rows.at(at), end});
    }
    if (runs.size() <= kMostRunsRemovedApart) {
        for (const auto &[first, end] : std::as_const(runs))
            removeRows(first, end - first);
        return;
    }
    Q_EMIT layoutAboutToBeChanged();
    QList<int> newRows(m_records.size(), -1);
    QList<MediaImpl *> kept;
    kept.reserve(m_records.size() - rows.size());
    QList<MediaImpl *> gone;
    gone.reserve(rows.size());
    qsizetype next = 0;
    for (int row = 0; row < m_records.size(); ++row) {
        if (next < rows.size() && rows.at(next) == row) {
            ++next;
            gone.append(m_records.at(row));
            continue;
        }
        newRows[row] = int(kept.size());
        kept.append(m_records.at(row));
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &held : before) {
        const int row = newRows.at(held.row());
        after.append(row < 0 ? QModelIndex() : index(row, held.column()));
    }
    changePersistentIndexList(before, after);
    m_records = std::move(kept);
    Q_EMIT rowsCompacted(rows);
    Q_EMIT layoutChanged();
    for (MediaImpl *record : std::as_const(gone))
        forgetRecord(record);
}

void MediaLibTableModel::forgetRecord(MediaImpl *record)
{
    // A file of that name listed again later (written anew) has its facts read anew.
    const QString path = record->path();
    m_readStamps.remove(path);
    m_factsAsked.remove(path);
    m_stampsKept.remove(path);
    m_lengthsAsked.remove(path);
    record->release();
}

Qt::ItemFlags MediaLibTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags result = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    if (index.column() == ColumnName)
        result |= Qt::ItemIsEditable;
    return result;
}

void MediaLibTableModel::recordChanged(int row)
{
    if (row >= 0 && row < m_records.size())
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void MediaLibTableModel::loadFiles(const QList<QString> &paths)
{
    m_dropsGoneFiles = true;
    int row = 0;
    for (const QString &path : paths) {
        const QString absolute = QDir::cleanPath(path);
        const QString lower = absolute.toLower();
        const int type = FolderListing::isImagePath(lower)   ? MediaImpl::TYPE_IMAGE
                         : FolderListing::isVideoPath(lower) ? MediaImpl::TYPE_VIDEO
                                                             : MediaImpl::TYPE_OTHER;
        if (type == MediaImpl::TYPE_OTHER)
            continue;
        insertRows(row, 1);
        setData(index(row, ColumnName), absolute);
        setData(index(row, ColumnType), type);
        setData(index(row, ColumnDate), QDateTime());
        setData(index(row, ColumnSize), kSizeUnknown);
        if (type == MediaImpl::TYPE_VIDEO) {
            MediaImpl *stored = recordFromInfoFile(absolute);
            setData(index(row, ColumnDuration), stored->duration());
            stored->release();
        }
        // Whether it is still there, with its size and date, is read off the GUI thread.
        askFacts(m_records.at(row));
        ++row;
    }
}

void MediaLibTableModel::askFacts(MediaImpl *record, bool keepStamp) const
{
    const QString path = record->path();
    if (path.isEmpty() || m_factsAsked.contains(path))
        return;
    m_factsAsked.insert(path);
    if (keepStamp)
        m_stampsKept.insert(path, m_readStamps.value(path));
    m_factsWork.add(path, [path] { return QVariant::fromValue(Facts::read(path)); });
}

void MediaLibTableModel::refreshFacts(MediaImpl *record, bool keepStamp) const
{
    m_factsAsked.remove(record->path());
    askFacts(record, keepStamp);
}

void MediaLibTableModel::applyFacts(MediaImpl *record, const Facts &facts) const
{
    record->setLastModified(facts.date);
    if (record->mediaType() == MediaImpl::TYPE_FOLDER)
        return;
    record->setSize(facts.size);
    if (facts.stamp.isEmpty())
        m_readStamps.remove(record->path());
    else
        m_readStamps.insert(record->path(), facts.stamp);
}

void MediaLibTableModel::takeFacts(const VolumeLanes::Answers &answers)
{
    QHash<QString, Facts> read;
    for (const auto &[path, value] : answers)
        read.insert(path, value.value<Facts>());
    QList<int> gone;
    for (int row = 0; row < m_records.size(); ++row) {
        MediaImpl *record = m_records.at(row);
        const QString path = record->path();
        const auto facts = read.constFind(path);
        if (facts == read.constEnd())
            continue;
        applyFacts(record, facts.value());
        const auto kept = m_stampsKept.constFind(path);
        if (kept != m_stampsKept.constEnd()) {
            // The thumbnail run may have measured a video another program has replaced since, which the list's
            // look then finds changed.
            if (!kept.value().isEmpty())
                m_readStamps.insert(path, kept.value());
            m_stampsKept.erase(kept);
        }
        if (!facts->exists && m_dropsGoneFiles)
            gone.append(row);
        Q_EMIT dataChanged(index(row, ColumnDate), index(row, ColumnSize));
    }
    if (gone.isEmpty())
        return;
    QStringList paths;
    for (int row : std::as_const(gone))
        paths.append(m_records.at(row)->path());
    removeRowsAt(gone);
    for (const QString &path : std::as_const(paths))
        Q_EMIT fileDoesNotExist(path);
}

int MediaLibTableModel::workThreads() const
{
    return m_factsWork.threads() + m_lengthWork.threads();
}

void MediaLibTableModel::forgetDuration(MediaImpl *record) const
{
    MediaImpl *stored = recordFromInfoFile(record->path());
    if (stored->duration() != 0) {
        stored->setDuration(0);
        MediaFileStore::getInstance()->writeInfo(stored);
    }
    stored->release();
    record->setDuration(0);
    m_durationsLookedUp.remove(record->path());
    m_lengthsAsked.remove(record->path());
}

QHash<QString, QString> MediaLibTableModel::readStamps(const QList<int> &rows) const
{
    QHash<QString, QString> stamps;
    for (int row : rows) {
        if (row < 0 || row >= m_records.size())
            continue;
        const QString path = m_records.at(row)->path();
        const auto stamp = m_readStamps.constFind(path);
        if (stamp != m_readStamps.constEnd())
            stamps.insert(path, stamp.value());
    }
    return stamps;
}

void MediaLibTableModel::followFiles(const QList<QFileInfo> &files)
{
    QHash<QString, QFileInfo> changed;
    for (const QFileInfo &file : files)
        changed.insert(file.filePath(), file);
    MediaFileStore *store = MediaFileStore::getInstance();
    for (int row = 0; row < m_records.size(); ++row) {
        MediaImpl *record = m_records.at(row);
        const auto file = changed.constFind(record->path());
        if (file == changed.constEnd() || record->mediaType() == MediaImpl::TYPE_FOLDER)
            continue;
        store->readInfo(record);
        // Another video may be there now, or the same one longer: the length known is the old file's.
        if (record->mediaType() == MediaImpl::TYPE_VIDEO)
            forgetDuration(record);
        applyFacts(record, Facts::of(file.value()));
        // Every column: the sort may go by the date, the size or the length.
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void MediaLibTableModel::reloadMediaObj()
{
    MediaFileStore *store = MediaFileStore::getInstance();
    for (MediaImpl *record : std::as_const(m_records)) {
        store->readInfo(record);
        if (record->mediaType() != MediaImpl::TYPE_FOLDER)
            refreshFacts(record);
    }
}

void MediaLibTableModel::reloadVideoRecord(const QString &video)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    for (int row = 0; row < m_records.size(); ++row) {
        MediaImpl *record = m_records.at(row);
        if (record->mediaType() != MediaImpl::TYPE_VIDEO || record->path() != video)
            continue;
        store->readInfo(record);
        // The stamp the row was read with stays: the run may have measured the video another program has
        // replaced since, which the list's look then finds changed.
        refreshFacts(record, true);
        Q_EMIT dataChanged(index(row, ColumnDate), index(row, ColumnDuration));
    }
}

void MediaLibTableModel::doubleClickedOnMediaLib(const QModelIndex &index)
{
    MediaImpl *record = recordAt(index);
    if (!record || !m_owner)
        return;
    switch (record->mediaType()) {
    case MediaImpl::TYPE_IMAGE:
        m_owner->requestShowImage(record->path());
        break;
    case MediaImpl::TYPE_VIDEO:
        m_owner->requestPlayVideo(record);
        break;
    case MediaImpl::TYPE_FOLDER:
        m_owner->openFolder(record);
        break;
    default:
        break;
    }
}

void MediaLibTableModel::clickedOnInfoCol(const QModelIndex &index)
{
    MediaImpl *record = recordAt(index);
    if (record && m_owner && index.column() == ColumnInfo && record->mediaType() != MediaImpl::TYPE_FOLDER)
        m_owner->showMediaInfo(record);
}

void MediaLibTableModel::deleteInfoCol(const QModelIndex &index)
{
    MediaImpl *record = recordAt(index);
    if (record && m_owner && index.column() == ColumnInfo && record->mediaType() != MediaImpl::TYPE_FOLDER)
        m_owner->showMediaInfoForDelete(record);
}
