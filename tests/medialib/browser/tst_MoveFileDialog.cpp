/*
 * Tests MoveFileDialog::start(source, destination, mode), where mode 0 copies and leaves the
 * source and mode 1 moves it, so the source is gone after success. Each test gets a fresh fixture
 * folder from init() and writes its files with the helpers. It then runs the dialog and checks the
 * outcome: the return value, the text of the last message box caught by MessageBoxScript, the
 * progress values, the file contents and the folder listings. Some tests stall a folder with
 * UserFolders::hold and use ModalAnswerer to act inside the running modal dialog. cleanup() drops
 * any hold before the fixture goes.
 */
#include "DialogTestFixture.h"
#include "FileTransfer.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "MoveFileDialog.h"
#include "PrivateMount.h"
#include "Screenshot.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>

#include <optional>

class TestMoveFileDialog : public QObject
{
    Q_OBJECT

private:
    // Optional, so init() can build a new fixture for every test function and cleanup() can
    // destroy it.
    std::optional<DialogTestFixture> m_fixture;

    // Resolves a path inside the current fixture's folder, so it is valid only between init() and
    // cleanup().
    QString path(const QString &relative) const { return m_fixture->filePath(relative); }
    // Builds content whose bytes depend on their position. The i/256 term breaks the 256-byte
    // period of i*7: byte 0 is 0, but byte 256 is 1793 truncated to 1. A slice written at the
    // wrong offset therefore shows up as a mismatch.
    static QByteArray content(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 256);
        return bytes;
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        // A failed or short write aborts the whole run, because every later check would rest on a
        // bad setup.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
    }
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        // The marker keeps a missing file from comparing equal to expected empty content, as in
        // the zero-size rows.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    // Everything in the folder, so a temporary copy left behind shows.
    static QStringList entries(const QString &folder)
    {
        // Sorted by name so the result can be compared with a fixed list. It lists files only, not
        // folders.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private Q_SLOTS:
    void init() { m_fixture.emplace(QStringLiteral("Media")); }
    void cleanup()
    {
        // Drops any hold a test left in place before the fixture folder is destroyed.
        UserFolders::releaseAll();
        m_fixture.reset();
    }

    // The expected chunk is a hundredth of the size rounded up, with a minimum of 1 byte. For
    // example, 150 gives 2, 1005 gives 11 and 0 gives 1.
    void copiesInSlices_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("chunk");
        QTest::newRow("empty copy") << qint64(0) << 0 << qint64(1);
        QTest::newRow("empty move") << qint64(0) << 1 << qint64(1);
        QTest::newRow("1000 bytes") << qint64(1000) << 0 << qint64(10);
        QTest::newRow("150 bytes") << qint64(150) << 1 << qint64(2);
        // 91 slices of 11 bytes make 1001 bytes, which leaves a last slice of 4.
        QTest::newRow("1005 bytes, short last slice") << qint64(1005) << 1 << qint64(11);
    }
    void copiesInSlices()
    {
        QFETCH(qint64, size);
        QFETCH(int, mode);
        const QString source = path(QStringLiteral("Pictures/photo.jpg"));
        const QString destination = path(QStringLiteral("Backup/photo.jpg"));
        write(source, content(size));
        // The existing destination holds other, longer bytes, so the content check also shows it
        // was fully replaced and, for size 0, truncated.
        write(destination, "an older copy the user agreed to replace");
        MessageBoxScript boxes;
        MoveFileDialog dialog;
        QList<int> values;
        // Records every progress value. They must never go down and must end at 100.
        connect(dialog.findChild<QProgressBar *>(), &QProgressBar::valueChanged,
                [&](int value) { values.append(value); });
        QVERIFY(dialog.start(source, destination, mode));
        QTEST(dialog.chunkSize(), "chunk");
        QCOMPARE(read(destination), content(size));
        QCOMPARE(QFile::exists(source), mode == 0);
        // Only the final name remains, so no temporary file is left beside it.
        QCOMPARE(entries(path(QStringLiteral("Backup"))), QStringList{"photo.jpg"});
        QCOMPARE(boxes.lastText(), QStringLiteral("Completed"));
        QCOMPARE(values.last(), 100);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
    }

    // A slice of a large recording moves a few MiB, not a hundredth of the file.
    void largeFilesMoveBoundedSlices()
    {
        const QString source = path(QStringLiteral("big.avi"));
        QFile big(source);
        // 2 GiB divided by 100 exceeds FileTransfer::kMaxChunkBytes, so the slice size must be
        // capped at that constant.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(2) * 1024 * 1024 * 1024));
        big.close();
        MessageBoxScript boxes;
        MoveFileDialog dialog;
        // The destination folder does not exist, so start fails without a 2 GiB copy.
        QVERIFY(!dialog.start(source, path(QStringLiteral("missing/big.avi")), 0));
        QCOMPARE(dialog.chunkSize(), FileTransfer::kMaxChunkBytes);
        QCOMPARE(boxes.lastText(), QStringLiteral("Copy file failed"));
    }

    void refusedBeforeShowing_data()
    {
        QTest::addColumn<int>("destinationLength");
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("239 characters") << 239 << true << "Completed";
        // The whole destination path is counted: 239 characters is accepted and 240 is refused.
        QTest::newRow("240 characters") << 240 << true << "Path is invalid";
        // The source is never written, so opening it fails.
        QTest::newRow("unreadable source") << 60 << false << "Open file failed";
    }
    void refusedBeforeShowing()
    {
        QFETCH(int, destinationLength);
        QFETCH(bool, sourceExists);
        const QString source = path(QStringLiteral("photo.jpg"));
        if (sourceExists)
            write(source, "picture");
        QString destination = path(QStringLiteral("d"));
        // Pads the destination so its full length is exactly destinationLength.
        destination += QString(destinationLength - destination.size(), QLatin1Char('x'));
        MessageBoxScript boxes;
        MoveFileDialog dialog;
        QFETCH(QString, message);
        QCOMPARE(dialog.start(source, destination, 1), message == QLatin1String("Completed"));
        QCOMPARE(boxes.lastText(), message);
        QCOMPARE(QFile::exists(destination), message == QLatin1String("Completed"));
        // This is a move, so the source survives only when the transfer was refused.
        QCOMPARE(QFile::exists(source), sourceExists && message != QLatin1String("Completed"));
    }

    void statusLines_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("destinationName");
        QTest::addColumn<QString>("text");
        const QString fortyFour(44, QLatin1Char('a'));
        QTest::newRow("short") << "photo.jpg"
                               << "photo.jpg"
                               << "From Pictures/photo.jpg\nTo Backup/photo.jpg";
        // "Pictures/" is 9 characters: 41 more make 50, 42 more make 51.
        QTest::newRow("exactly 50 kept whole") << QString(41, QLatin1Char('p')) << "x"
                                               << "From Pictures/" + QString(41, QLatin1Char('p')) + "\nTo Backup/x";
        // The source part, which excludes "From ", is capped at 50 characters: 9 + 42 = 51 is cut
        // to 47 and "..." is added.
        QTest::newRow("51 cut to 47 and dots") << QString(42, QLatin1Char('p')) << "x"
                                               << "From Pictures/" + QString(38, QLatin1Char('p')) + "...\nTo Backup/x";
        // The destination line includes "To ": 3 + 7 + 44 = 54 is over 50, so it becomes "Backup/"
        // plus 37 characters plus "...", and with "To " that makes 50.
        QTest::newRow("destination part counts its To")
            << "x" << fortyFour << "From Pictures/x\nTo Backup/" + fortyFour.left(37) + "...";
    }
    void statusLines()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, destinationName);
        QFETCH(QString, text);
        const QString source = path("Pictures/" + sourceName);
        write(source, "picture");
        QDir().mkpath(path(QStringLiteral("Backup")));
        MessageBoxScript boxes;
        MoveFileDialog dialog;
        QString shown;
        // The source's share stalls, so that the dialog is still copying when it is read and closed.
        UserFolders::hold(path(QStringLiteral("Pictures")), FileCallGuard::Open);
        // This runs while the modal dialog is open. It captures the label, then rejects, which
        // makes start return false.
        ModalAnswerer answerer([&](QWidget *) {
            shown = dialog.findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
            dialog.reject();
        });
        const bool copied = dialog.start(source, path("Backup/" + destinationName), 0);
        // Lets the stalled open finish now that the dialog has returned.
        UserFolders::releaseAll();
        QVERIFY(!copied);
        QVERIFY(answerer.answered());
        // The label shows native separators, so the expected '/' are converted.
        QCOMPARE(shown, text.replace(QLatin1Char('/'), QDir::separator()));
        // Mode 0 gives the copy title.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Copy file..."));
    }

    // A share that stalls while the file is read or its copy written holds the dialog's bar, not the window:
    // the dialog closes at once, and once the share answers the transfer stops with the source and the
    // destination as the user had them and no temporary copy left.
    void closedWhileAShareStalls_data()
    {
        QTest::addColumn<QString>("stalled");
        QTest::addColumn<int>("mode");
        QTest::newRow("source, copy") << "Video" << 0;
        QTest::newRow("source, move") << "Video" << 1;
        QTest::newRow("destination, copy") << "Backup" << 0;
        QTest::newRow("destination, move") << "Backup" << 1;
    }
    void closedWhileAShareStalls()
    {
        QFETCH(QString, stalled);
        QFETCH(int, mode);
        const QString source = path(QStringLiteral("Video/lesson.avi"));
        const QString destination = path(QStringLiteral("Backup/lesson.avi"));
        write(source, content(1000000));
        write(destination, "the older lesson");
        // Either the source's folder or the destination's folder is stalled, depending on the row.
        const QString share = path(stalled);
        MessageBoxScript boxes;
        MoveFileDialog dialog;
        UserFolders::hold(share, FileCallGuard::Open);
        QString picture;
        bool held = false;
        ModalAnswerer answerer([&](QWidget *modal) {
            // Waits until the transfer is actually blocked on the share, so Escape arrives while
            // it is stalled.
            held = QTest::qWaitFor([&] { return UserFolders::waiting(share) > 0; });
            picture = Screenshot::save(modal, QStringLiteral("move-file"));
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        const bool done = dialog.start(source, destination, mode);
        // Checked before the release, which proves start returned while the share call was still
        // waiting.
        const bool closedWhileHeld = UserFolders::waiting(share) > 0;
        UserFolders::releaseAll();
        // The transfer finishes on FileTransfer's pool after the release, so the files are checked
        // only once it is done, within a limit of 10 s.
        QVERIFY(FileTransfer::threads()->waitForDone(10000));
        QVERIFY(!done);
        QVERIFY(answerer.answered());
        QVERIFY(held);
        QVERIFY(closedWhileHeld);
        QVERIFY(!picture.isEmpty());
        QCOMPARE(read(source), content(1000000));
        QCOMPARE(read(destination), QByteArray("the older lesson"));
        QCOMPARE(entries(path(QStringLiteral("Backup"))), QStringList{"lesson.avi"});
        // A cancel by the user shows no message box.
        QVERIFY(boxes.shown().isEmpty());
    }

    // The same file reached by another path is neither truncated nor, when moved, removed.
    void sameFileByAnotherPath_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("copy") << 0;
        QTest::newRow("move") << 1;
    }
    void sameFileByAnotherPath()
    {
        QFETCH(int, mode);
        const QString source = path(QStringLiteral("Pictures/photo.jpg"));
        write(source, "the only copy");
        // Creates a symlink, so Alias/photo.jpg is the very file being moved.
        QVERIFY(QFile::link(path(QStringLiteral("Pictures")), path(QStringLiteral("Alias"))));
        MessageBoxScript boxes;
        MoveFileDialog dialog;
        QVERIFY(dialog.start(source, path(QStringLiteral("Alias/photo.jpg")), mode));
        QCOMPARE(read(source), QByteArray("the only copy"));
    }

    // A read that fails ends the copy with the reason; nothing unread is written.
    void failedReadEndsTheCopy()
    {
        const QString destination = path(QStringLiteral("memory.bin"));
        write(destination, "kept");
        MessageBoxScript boxes;
        MoveFileDialog dialog;
        // Reading a process's memory at address 0 fails with an input/output error.
        QVERIFY(!dialog.start(QStringLiteral("/proc/self/mem"), destination, 0));
        QCOMPARE(boxes.lastText(), QStringLiteral("Copy file failed"));
        QVERIFY(!boxes.shown().last().informativeText.isEmpty());
        QCOMPARE(read(destination), QByteArray("kept"));
        // Only the kept destination remains, so nothing was written beside it.
        QCOMPARE(entries(m_fixture->folder()), QStringList{"memory.bin"});
    }

    // A full disk fails the copy (while writing, or only when the last bytes are flushed): the move keeps
    // its source, the old destination stays and no partial copy is left.
    void fullDiskKeepsEverything_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("fails while writing") << qint64(200 * 1024);
        QTest::newRow("fails on the last flush") << qint64(10 * 1024);
    }
    void fullDiskKeepsEverything()
    {
        QFETCH(qint64, size);
        const QString small = path(QStringLiteral("Small"));
        QVERIFY(QDir().mkpath(small));
        PrivateMount disk = PrivateMount::smallDisk(small, 64 * 1024);
        // Where the small disk cannot be mounted, the test returns early and checks nothing.
        if (!disk.isMounted())
            return;
        const QString destination = small + QStringLiteral("/lesson.avi");
        write(destination, "the older lesson");
        // Leave a few KiB free, less than either copy needs.
        QFile filler(small + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // Fills the disk until a write or a flush fails.
        while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {}
        filler.close();
        // Frees about 8 KiB. The 10 KiB row then exceeds the space only slightly, so the failure
        // can first appear at the final flush.
        QFile::resize(filler.fileName(), filler.size() - 8 * 1024);
        const QString source = path(QStringLiteral("lesson.avi"));
        write(source, content(size));

        MessageBoxScript boxes;
        MoveFileDialog dialog;
        const bool moved = dialog.start(source, destination, 1);
        // Read before unmounting, because these files vanish with the mount.
        const QByteArray left = read(destination);
        const QStringList names = entries(small);
        disk.unmount();
        QVERIFY(!moved);
        // Mode 1 puts "Move" before the copy failure text.
        QCOMPARE(boxes.lastText(), QStringLiteral("Move Copy file failed"));
        QCOMPARE(read(source), content(size));
        QCOMPARE(left, QByteArray("the older lesson"));
        // Only the filler and the old destination remain, so no partial copy was left.
        QCOMPARE(names, (QStringList{"filler", "lesson.avi"}));
    }
};

QUILLO_TEST_MAIN_PRIVATE_MOUNTS(TestMoveFileDialog)
#include "tst_MoveFileDialog.moc"
