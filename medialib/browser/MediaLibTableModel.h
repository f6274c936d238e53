#pragma once

#include "VolumeLanes.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class MediaImpl;
class MediaLibraryImpl;

// The rows of the media list: one media record each, shown as name, type, date, size, an info icon and a
// video's duration. Size, date and duration are worked out when a cell is first shown and kept in the
// record: read off the GUI thread (VolumeLanes, one lane per mount, so that a share that stalls holds only its
// own rows' cells), the cell empty until the answer comes. Editing a name renames the file through the media
// store; clicks become requests to the media-library service.
//
// Each row owns one reference on its record: removing the row (removeRows, clear, the model's end) gives
// it back. Whoever keeps a record longer than the row takes a reference of its own.
class MediaLibTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        ColumnName = 0,
        ColumnType = 1,
        ColumnDate = 2,
        ColumnSize = 3,
        ColumnInfo = 4,
        ColumnDuration = 5,
        ColumnCount = 6
    };
    // The duration column's milliseconds as far as they are known, 0 while not: what the sort reads. It never
    // has a video measured; the thumbnail run and the shown rows' measurements bring each result in.
    static constexpr int KnownDurationRole = Qt::UserRole + 1;
    // A length measurement reads a video's headers, and of an uncompressed video one picture (up to 127 MiB for
    // an 8K frame): two at a time in the whole program, not a pool's worth.
    static constexpr int kLengthsAtOnce = 2;
    // A measurement that has run this long is taken for one a stalled share holds, and no longer counts towards
    // kLengthsAtOnce: a local file's headers take milliseconds, its largest picture well under a second.
    static constexpr int kLengthStuckMs = 2000;

    // What a file's row shows of it beside its name, read on a lane's thread.
    struct Facts
    {
        bool exists = false;
        QDateTime date;
        qint64 size = 0;
        // ThumbnailImage::stampOf's, empty for a file that could not be looked at.
        QString stamp;

        // Reads the file, on a lane's thread.
        static Facts read(const QString &path);
        // What an info read elsewhere holds, reading nothing more.
        static Facts of(const QFileInfo &info);
    };

    explicit MediaLibTableModel(MediaLibraryImpl *owner, QObject *parent = nullptr);
    ~MediaLibTableModel() override;

    // The records in row order; the row keeps its reference.
    QList<MediaImpl *> mediaList() const { return m_records; }
    void clear();
    // Appends rows for the records in one insertion; each row takes a reference of its own.
    void appendRecords(const QList<MediaImpl *> &records);
    // Takes these rows out (their numbers, in any order) so that the sorted list and the views follow once
    // however many go: a few runs of neighbouring rows as one removal each, rows spread over the list as one
    // new layout in which the rows left keep their order. Persistent indexes follow their rows; those of the
    // rows taken out turn invalid.
    void removeRowsAt(QList<int> rows);
    // Tells the views that the row's record changed under it (renamed through a tile or a dialog), so the
    // sort puts the row in its place again.
    void recordChanged(int row);
    // The stamps the rows' files were shown with, for those rows (source rows) whose size and date were read:
    // what the list's FileStampCheck looks at.
    QHash<QString, QString> readStamps(const QList<int> &rows) const;
    // Files another program changed in place or replaced (read on a worker by FileStampCheck): their rows take
    // their size and date from the info, their information files are read again, and a video's length is
    // measured anew when its row is next shown.
    void followFiles(const QList<QFileInfo> &files);
    // Fills an empty model with the search's files, images and videos by their names: the index found them on
    // the disk. One found gone when its row's facts are read leaves the list, told by fileDoesNotExist.
    void loadFiles(const QList<QString> &paths);
    // Workers now reading the rows' facts and measuring their videos (or waiting for a thread), those left to a
    // share that stalls included.
    int workThreads() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The list view starts its drags itself: no drag data here.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // "2047Bytes", "2KB", "1,234,567KB": the texts the list's sort order reads back.
    static QString sizeText(qint64 bytes);
    // "hh:mm:ss"; empty from 24 hours on.
    static QString durationText(qint64 milliseconds);

Q_SIGNALS:
    void fileDoesNotExist(QString path);
    // Within the layout change of removeRowsAt, once the rows are out: their numbers before, ascending. Whoever
    // keeps something by row number compacts it, rather than dropping it all at the layout change.
    void rowsCompacted(const QList<int> &removed);

public Q_SLOTS:
    void doubleClickedOnMediaLib(const QModelIndex &index);
    void clickedOnInfoCol(const QModelIndex &index);
    void deleteInfoCol(const QModelIndex &index);
    void reloadMediaObj();
    // Reads the information file of the video's rows again (its thumbnail run has stored its length) and
    // reports their cells changed, so a sort by duration puts them in their places. The other rows are left
    // alone: a folder's runs finish one per video.
    void reloadVideoRecord(const QString &video);

private:
    MediaImpl *recordAt(const QModelIndex &index) const;
    QString nameOf(MediaImpl *record, int role) const;
    qint64 durationOf(MediaImpl *record) const;
    qint64 knownDuration(MediaImpl *record) const;
    bool isDriveRootFolder(MediaImpl *record) const;
    // Has the file's date, and a file's size, read off the GUI thread, once; keepStamp: the stamp the row
    // was read with stays when they come.
    void askFacts(MediaImpl *record, bool keepStamp = false) const;
    // The same read again.
    void refreshFacts(MediaImpl *record, bool keepStamp = false) const;
    void askLength(MediaImpl *record) const;
    void takeFacts(const VolumeLanes::Answers &answers);
    void takeLengths(const VolumeLanes::Answers &answers);
    // Puts the facts into the record, noting the stamp they were read with.
    void applyFacts(MediaImpl *record, const Facts &facts) const;
    // The video's length, in its row and its information file, is measured again when the row is next shown.
    void forgetDuration(MediaImpl *record) const;
    // Gives a row's record back as its row goes.
    void forgetRecord(MediaImpl *record);

    QList<MediaImpl *> m_records;
    MediaLibraryImpl *m_owner;
    // Folders known to be (or not be) drive roots: asking the mount table on every paint would cost.
    mutable QHash<QString, bool> m_driveRoots;
    // Videos whose information file the sort has read for a duration: it is read once, not per comparison.
    mutable QSet<QString> m_durationsLookedUp;
    // Per file, the stamp (ThumbnailImage::stampOf) its row's size and date were read with.
    mutable QHash<QString, QString> m_readStamps;
    // Files whose facts were asked for, and of those the stamps kept through their reading; videos whose length
    // was: each once until it is to be read again, whatever the answer.
    mutable QSet<QString> m_factsAsked;
    mutable QHash<QString, QString> m_stampsKept;
    mutable QSet<QString> m_lengthsAsked;
    mutable VolumeLanes m_factsWork;
    mutable VolumeLanes m_lengthWork;
    // Search results: a file found gone leaves the list, where a folder's watch takes care of its own rows.
    bool m_dropsGoneFiles = false;
};

Q_DECLARE_METATYPE(MediaLibTableModel::Facts)
