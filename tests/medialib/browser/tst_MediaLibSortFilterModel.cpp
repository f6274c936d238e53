/*
 * Checks how the media list's sorting proxy orders rows and how its delegate limits a renamed
 * file's path length. The static helpers are tested directly: naturalCompare, findNumber,
 * sizeValue and sortNames. The proxy is then tested over a six-column QStandardItemModel built by
 * listOf, with namesInOrder reading column 0 back in proxy order. comparedEachTime and
 * lessComparedEachTime rebuild the name order by rereading the digit runs at each comparison, and
 * serve as the reference that the kept per-name keys must match.
 */
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableItemDelegate.h"
#include "TestEnvironment.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Rows of name, type and size text, in the list model's column places (date and info left empty).
std::unique_ptr<QStandardItemModel> listOf(const QList<QStringList> &rows)
{
    // Every one of the six cells gets an item, so the date and info columns exist but are empty;
    // row.value() returns an empty string for a missing entry, which gives a folder row such as
    // {"Zeta", "Folder"} an empty size.
    auto model = std::make_unique<QStandardItemModel>(0, 6);
    for (const QStringList &row : rows) {
        QList<QStandardItem *> items;
        for (int column = 0; column < 6; ++column)
            items.append(new QStandardItem);
        items[0]->setText(row.value(0));
        items[1]->setText(row.value(1));
        // The third text goes to column 3, not 2, because column 2 holds the date.
        items[3]->setText(row.value(2));
        model->appendRow(items);
    }
    return model;
}

QStringList namesInOrder(const QSortFilterProxyModel &proxy)
{
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row)
        names.append(proxy.index(row, 0).data().toString());
    return names;
}

// The name order as it was worked out at every comparison, reading the digit runs of both names each time:
// the keys made once per name must give exactly its answers.
int comparedEachTime(QString a, QString b)
{
    // Each pass compares one digit run from each name and then drops everything up to the end of
    // that run. Example "s1e10" against "s1e9": both first runs sit at 1 after "s" with value 1,
    // leaving "e10" and "e9"; next both runs sit at 1 after "e", and 10 > 9 gives 1.
    while (!a.isEmpty()) {
        int startA = 0, endA = 0, startB = 0, endB = 0;
        qint64 valueA = 0, valueB = 0;
        // If either side has no digit run left, the names are natural-equal, so "file" against
        // "file2" gives 0.
        if (!MediaLibSortFilterModel::findNumber(a, startA, endA, valueA)
            || !MediaLibSortFilterModel::findNumber(b, startB, endB, valueB))
            return 0;
        // The start positions are compared first, so the two left() prefixes have the same length
        // and only their text can differ; "ab1" against "a12" stops here with 0.
        if (startA != startB || QStringView(a).left(startA) != QStringView(b).left(startB))
            return 0;
        if (valueA != valueB)
            return valueA < valueB ? -1 : 1;
        // end is one past the run's last digit ("ab12cd" gives start 2, end 4), so the rest starts
        // right after the run. When a runs out, as with "x01" against "x1" (equal values), the
        // result is 0.
        a = a.mid(endA);
        b = b.mid(endB);
    }
    return 0;
}

bool lessComparedEachTime(const QString &a, const QString &b)
{
    // Both names are lowercased before the natural comparison, and only a natural tie falls back
    // to case-blind text order. Names differing only in case are therefore never less than each
    // other, and a stable sort keeps them in listing order.
    const int natural = comparedEachTime(a.toLower(), b.toLower());
    return natural != 0 ? natural < 0 : QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

class TestMediaLibSortFilterModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void naturalCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("img9 < img10") << "img9"
                                      << "img10" << -1;
        QTest::newRow("img10 > img9") << "img10"
                                      << "img9" << 1;
        QTest::newRow("second run decides") << "s1e10"
                                            << "s1e9" << 1;
        QTest::newRow("equal runs, rests without digits") << "a2b"
                                                          << "a2c" << 0;
        QTest::newRow("no digits on one side") << "file"
                                               << "file2" << 0;
        QTest::newRow("equal values, leading zero") << "x01"
                                                    << "x1" << 0;
        QTest::newRow("different prefixes") << "a10"
                                            << "b2" << 0;
        QTest::newRow("runs at different places") << "ab1"
                                                  << "a12" << 0;
        QTest::newRow("empty") << ""
                               << "1" << 0;
        // By the row's expectation, the over-long run counts as 0, which puts it before n1.
        QTest::newRow("too long to convert counts 0") << "n99999999999999999999"
                                                      << "n1" << -1;
    }
    void naturalCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(MediaLibSortFilterModel::naturalCompare(a, b), result);
    }

    void findNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<qint64>("value");
        QTest::newRow("middle") << "ab12cd" << true << 2 << 4 << qint64(12);
        QTest::newRow("at the end") << "img10" << true << 3 << 5 << qint64(10);
        // With no run the positions are expected to be -1, and the value is not checked.
        QTest::newRow("none") << "abc" << false << -1 << -1 << qint64(0);
        // A number character that is not an ASCII digit ends up as 0.
        QTest::newRow("superscript") << QStringLiteral("a\u00B2") << true << 1 << 2 << qint64(0);
    }
    void findNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        int start = 0, end = 0;
        qint64 value = 0;
        QCOMPARE(MediaLibSortFilterModel::findNumber(text, start, end, value), found);
        QTEST(start, "start");
        QTEST(end, "end");
        // value is only meaningful when a run was found.
        if (found)
            QTEST(value, "value");
    }

    void sizeValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("kilobytes");
        QTest::newRow("KB with commas") << "1,234,567KB" << quint64(1234567);
        QTest::newRow("small KB") << "2KB" << quint64(2);
        QTest::newRow("bytes count 0") << "2047Bytes" << quint64(0);
        // The results are in kilobytes: MB is multiplied by 1024 (3 × 1024 = 3072), GB by 1024² (2
        // × 1048576 = 2097152), and a byte count gives 0.
        QTest::newRow("MB") << "3MB" << quint64(3072);
        QTest::newRow("GB") << "2GB" << quint64(2097152);
        QTest::newRow("empty (a folder)") << "" << quint64(0);
    }
    void sizeValue()
    {
        QFETCH(QString, text);
        // sizeValue is called on a proxy with no source model, so it depends only on the text.
        MediaLibSortFilterModel proxy;
        QTEST(proxy.sizeValue(text), "kilobytes");
    }

    // Folders lead in ascending order whatever the column; names sort naturally and case-blind; sizes by
    // value, with byte counts all equal and kept in their listing order.
    void sortsRowsByColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name ascending") << 0 << int(Qt::AscendingOrder)
                                        << QStringList{"alpha2",    "Zeta",     "IMG9.jpg", "img10.jpg",
                                                       "small.jpg", "tiny.jpg", "video.avi"};
        // Descending reverses the whole order, folders included, so the folders come last here.
        QTest::newRow("name descending") << 0 << int(Qt::DescendingOrder)
                                         << QStringList{"video.avi", "tiny.jpg", "small.jpg", "img10.jpg",
                                                        "IMG9.jpg",  "Zeta",     "alpha2"};
        // The folders' empty sizes and the byte counts 900Bytes and 1500Bytes all give 0, so
        // small.jpg and tiny.jpg stay in listing order. Then come 980, 990 and 1,024 KB.
        QTest::newRow("size ascending") << 3 << int(Qt::AscendingOrder)
                                        << QStringList{"Zeta",      "alpha2",   "small.jpg", "tiny.jpg",
                                                       "img10.jpg", "IMG9.jpg", "video.avi"};
        // Equal types keep listing order: Zeta before alpha2, and the four Image rows in the order
        // they were listed (small, img10, tiny, IMG9).
        QTest::newRow("type ascending") << 1 << int(Qt::AscendingOrder)
                                        << QStringList{"Zeta",     "alpha2",   "small.jpg", "img10.jpg",
                                                       "tiny.jpg", "IMG9.jpg", "video.avi"};
    }
    void sortsRowsByColumn()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        auto source = listOf({{"video.avi", "Video", "1,024KB"},
                              {"small.jpg", "Image", "900Bytes"},
                              {"Zeta", "Folder", ""},
                              {"img10.jpg", "Image", "980KB"},
                              {"tiny.jpg", "Image", "1500Bytes"},
                              {"IMG9.jpg", "Image", "990KB"},
                              {"alpha2", "Folder", ""}});
        MediaLibSortFilterModel proxy;
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.setSourceModel(source.get());
        proxy.sort(column, Qt::SortOrder(order));
        QCOMPARE(namesInOrder(proxy), expected);
    }

    // Awkward names in the order the list had before each name's key was kept: the listing's sort and the
    // list's (a stable sort of the rows as they came) give the same order as comparing the texts every time.
    void keptKeysGiveTheOrderOfComparingEachTime_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("numbers and case")
            << QStringList{"img9.jpg", "IMG10.jpg", "img010.jpg", "img1.jpg", "Img2.JPG", "img10.jpg", "IMG9.jpg"};
        QTest::newRow("several runs") << QStringList{"s1e10", "s1e9", "s01e9x", "S1E9", "s1e9b", "s2", "s1"};
        QTest::newRow("runs that do not decide")
            << QStringList{"a2b", "a2c", "A2B", "a10", "b2", "ab1", "a12", "a2", "ab", "file", "File1"};
        QTest::newRow("leading zeros and empty")
            << QStringList{"x01", "x1", "x001", "X1", "", "1", "10", "9", "01", "x"};
        QTest::newRow("too long to convert") << QStringList{"n99999999999999999999", "n1", "n2", "n0", "N1"};
        QTest::newRow("numbers that are not ASCII digits") << QStringList{QStringLiteral("a\u00B2"),
                                                                          "a1",
                                                                          QStringLiteral("a\u00BD"),
                                                                          QStringLiteral("\u03B110"),
                                                                          QStringLiteral("\u03919"),
                                                                          QStringLiteral("\u00C42"),
                                                                          QStringLiteral("\u00E410"),
                                                                          QStringLiteral("a\u0663"),
                                                                          "a0"};
        QTest::newRow("dates and captures") << QStringList{"2024-05-01 10.jpg", "2024-05-01 9.jpg", "2024-5-1 1.jpg",
                                                           "Snapshot_10.jpg",   "Snapshot_9.jpg",   "snapshot_9.JPG",
                                                           "Lesson 1.avi",      "Lesson 12.avi",    "Lesson 2.avi"};
    }
    void keptKeysGiveTheOrderOfComparingEachTime()
    {
        QFETCH(QStringList, names);
        QStringList listed = names;
        // The reference order comes from the rebuilt comparison; sortNames on a copy must match it
        // exactly.
        std::sort(listed.begin(), listed.end(), lessComparedEachTime);
        QStringList sorted = names;
        MediaLibSortFilterModel::sortNames(sorted);
        QCOMPARE(sorted, listed);

        QList<QStringList> rows;
        for (const QString &name : std::as_const(names))
            rows.append({name, "Image", ""});
        auto source = listOf(rows);
        MediaLibSortFilterModel proxy;
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.setSourceModel(source.get());
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QStringList expected = names;
            std::stable_sort(expected.begin(), expected.end(), [order](const QString &a, const QString &b) {
                // For descending the arguments are swapped rather than the result negated, so ties
                // stay in listing order in both directions, as the stable sort requires.
                return order == Qt::AscendingOrder ? lessComparedEachTime(a, b) : lessComparedEachTime(b, a);
            });
            proxy.sort(0, order);
            QCOMPARE(namesInOrder(proxy), expected);
        }
    }

    // A row renamed, added or taken away while the list is sorted by name: each name's kept key follows its
    // row, and a renamed row takes the place of its new name.
    void keptKeysFollowTheRows()
    {
        auto source = listOf({{"img1.jpg", "Image", ""}, {"img5.jpg", "Image", ""}, {"img9.jpg", "Image", ""}});
        MediaLibSortFilterModel proxy;
        proxy.setSourceModel(source.get());
        // After this single sort call, the proxy's dynamic sorting keeps rows in place as the
        // source model changes.
        proxy.sort(0, Qt::AscendingOrder);
        QCOMPARE(namesInOrder(proxy), QStringList({"img1.jpg", "img5.jpg", "img9.jpg"}));

        // Renaming source row 0 from img1 to img7 moves it between img5 and img9.
        source->item(0, 0)->setText(QStringLiteral("img7.jpg"));
        QCOMPARE(namesInOrder(proxy), QStringList({"img5.jpg", "img7.jpg", "img9.jpg"}));
        // The row is inserted at source row 0, so every kept key must shift down one row along
        // with its row.
        source->insertRow(0,
                          {new QStandardItem(QStringLiteral("img8.jpg")), new QStandardItem(QStringLiteral("Image"))});
        QCOMPARE(namesInOrder(proxy), QStringList({"img5.jpg", "img7.jpg", "img8.jpg", "img9.jpg"}));
        // Because of the insert, source row 1 is now img7, and it is removed. The renamed img8
        // then becomes img10 and sorts naturally after img9.
        source->removeRow(1);
        source->item(0, 0)->setText(QStringLiteral("img10.jpg"));
        QCOMPARE(namesInOrder(proxy), QStringList({"img5.jpg", "img9.jpg", "img10.jpg"}));
        // The kind leads the order too: a row that became a folder goes first once the list is sorted again.
        source->item(2, 1)->setText(QStringLiteral("Folder"));
        // This changes column 1, not the sort column, so the proxy is resorted explicitly before
        // the folder can lead.
        proxy.invalidate();
        QCOMPARE(namesInOrder(proxy), QStringList({"img9.jpg", "img5.jpg", "img10.jpg"}));
    }

    void delegateKeepsPathsWithinTheLimit_data()
    {
        QTest::addColumn<int>("folderLength");
        QTest::addColumn<int>("maxLength");
        // The editor's limit works out to 240 minus the folder path length, for example 240 − 200
        // = 40; at 241 no editor is created.
        QTest::newRow("short folder") << 200 << 40;
        QTest::newRow("230 characters") << 230 << 10;
        QTest::newRow("exactly the limit") << 240 << 0;
        QTest::newRow("over the limit: no editor") << 241 << -1;
    }
    void delegateKeepsPathsWithinTheLimit()
    {
        QFETCH(int, folderLength);
        QFETCH(int, maxLength);
        MediaLibTableItemDelegate delegate;
        // A slash plus folderLength − 1 characters makes the path exactly folderLength long.
        delegate.setFolderPath(QLatin1Char('/') + QString(folderLength - 1, QLatin1Char('d')));
        QWidget parent;
        // The unique_ptr is declared after parent, so it is destroyed first and deletes the editor
        // while the parent is still alive, avoiding a double delete.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
        if (maxLength < 0) {
            // Past the limit, createEditor is expected to return null instead of an editor.
            QVERIFY(!editor);
            return;
        }
        auto *line = qobject_cast<QLineEdit *>(editor.get());
        QVERIFY(line);
        // The editor must be parented to the widget passed in.
        QCOMPARE(line->parent(), &parent);
        QCOMPARE(line->maxLength(), maxLength);
    }
};

QUILLO_TEST_MAIN(TestMediaLibSortFilterModel)
#include "tst_MediaLibSortFilterModel.moc"
