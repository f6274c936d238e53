#pragma once

#include <QList>
#include <QSortFilterProxyModel>

#include <memory>
#include <vector>

// The order of the media list: folders ahead of files in every column, names compared with their digit
// runs as numbers (img9 before img10), the size column by the number its text shows and the duration column
// by the list model's known milliseconds (never measuring a video).
class MediaLibSortFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // A name's place in the name column's order, worked out once: a sort compares each of tens of thousands of
    // names many times, and reading their digit runs again at every comparison cost most of a large folder's
    // entry.
    struct NameKey
    {
        // One digit run of the lower-cased name and the text between it and the run before (or the start).
        struct Run
        {
            QString before;
            qint64 value = 0;
        };
        QString name;
        QList<Run> runs;

        static NameKey of(const QString &name);
    };

    explicit MediaLibSortFilterModel(QObject *parent = nullptr);

    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    void setSourceModel(QAbstractItemModel *model) override;

    // -1 when only the left type is "Folder", +1 when only the right one is, else 0; case ignored.
    static int compareType(const QString &a, const QString &b);
    // -1 or +1 when the digit runs decide, 0 when they do not (the caller then compares the whole texts).
    static int naturalCompare(const QString &a, const QString &b);
    // The first run of number characters in s: its start, its end (one past) and its value, 0 when it does
    // not convert. False when s holds none.
    static bool findNumber(const QString &s, int &start, int &end, qint64 &value);
    // The name column's order of two names of the same kind: digit runs as numbers, then the whole texts
    // without regard to case.
    static bool nameLessThan(const QString &a, const QString &b);
    static bool nameLessThan(const NameKey &a, const NameKey &b);
    // Puts names in nameLessThan's order, making each name's key once.
    static void sortNames(QStringList &names);
    // A size text ("1,024KB", "900Bytes") as kilobytes; a byte count counts 0.
    quint64 sizeValue(const QVariant &text) const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // What the name column's order reads of a source row, kept until the row changes.
    struct RowKey
    {
        // The kind that leads the order: folders come first.
        bool folder = false;
        // The name is a text: ties between names are then settled by the text kept here.
        bool textName = false;
        NameKey name;
    };

    static QList<NameKey::Run> runsOf(const QString &text);
    static int compareRuns(const QList<NameKey::Run> &a, const QList<NameKey::Run> &b);
    const RowKey &rowKey(int sourceRow) const;
    void forgetKeys(int first, int last);
    // The list model took these rows (ascending) out in a new layout.
    void compactKeys(const QList<int> &removed);

    // By source row (the source is a list, its rows have no children), null until made, following rows
    // inserted and removed, and the list model's rows taken out in a new layout; rows moved, a reset or any
    // other new layout drop them all. Held through pointers: a row taken from a list of tens of thousands moves
    // the keys after it.
    mutable std::vector<std::unique_ptr<RowKey>> m_rowKeys;
    // The layout change under way took rows out, and the keys followed.
    bool m_keysCompacted = false;
    QList<QMetaObject::Connection> m_sourceConnections;
};
