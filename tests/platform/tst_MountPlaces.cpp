#include "FolderEntries.h"
#include "MountPlaces.h"
#include "MountTable.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

namespace {

const QByteArray kRootLine = "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

} // namespace

// A drive that went away is told from a folder whose files were removed: the places a drive was seen mounted
// at are remembered, and the readings of a folder on one that has nothing mounted now say so.
class TestMountPlaces : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    QString m_drive;
    QString m_memory;
    QByteArray m_table;

    // As at a new start: the places are those the file holds.
    void restart()
    {
        MountPlaces::waitForFile();
        MountPlaces::setMemoryFile(QString());
        MountPlaces::forget(QStringLiteral("/"));
        MountPlaces::setMemoryFile(m_memory);
    }

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_drive = m_dir->filePath(QStringLiteral("Media Library/Stick"));
        QVERIFY(QDir().mkpath(m_drive));
        m_memory = m_dir->filePath(QStringLiteral("places"));
        m_table = kRootLine + MountTable::line(m_drive);
        MountPlaces::setTableSource([this] { return m_table; });
        restart();
    }

    void cleanup()
    {
        MountPlaces::setTableSource(nullptr);
        MountPlaces::setMemoryFile(QString());
        MountPlaces::forget(QStringLiteral("/"));
        m_dir.reset();
    }

    // A path belongs to the mount whose point is the longest on its way, by the text alone, the later of two at
    // one place (which hides the other); blanks and backslashes in the table are unescaped, and a mount's type
    // and device are read past its optional fields, however many.
    void aPathBelongsToTheLongestMountOnItsWay()
    {
        const QString share = QStringLiteral("/mnt/class notes\\x");
        const QList<MountPlaces::Mount> mounts =
            MountPlaces::parseMountInfo(kRootLine + MountTable::line(share, "cifs", "//school/class\\040notes")
                                        + "40 25 0:50 / /media/stick rw - vfat /dev/sdc1 rw\nnot a mount\n");
        QCOMPARE(mounts.size(), 3);
        const auto fields = [](const MountPlaces::Mount &mount) {
            return QStringList{mount.point, QString::fromUtf8(mount.fileSystemType), QString::fromUtf8(mount.device)};
        };
        QCOMPARE(fields(mounts.at(0)), QStringList({"/", "ext4", "/dev/sda1"}));
        QCOMPARE(fields(mounts.at(1)), QStringList({share, "cifs", "//school/class notes"}));
        QCOMPARE(fields(mounts.at(2)), QStringList({"/media/stick", "vfat", "/dev/sdc1"}));

        QCOMPARE(MountPlaces::mountOf(m_drive + QStringLiteral("/Unit 1/a.jpg")).point, m_drive);
        QCOMPARE(MountPlaces::mountOf(m_drive).point, m_drive);
        QCOMPARE(MountPlaces::mountOf(m_drive + QStringLiteral("2/a.jpg")).point, QStringLiteral("/"));
        QCOMPARE(MountPlaces::mountOf(m_dir->path()).fileSystemType, QByteArray("ext4"));
        QCOMPARE(MountPlaces::mountOf(m_dir->path()).device, QByteArray("/dev/sda1"));
        m_table += MountTable::line(m_drive, "nfs4", "school:/class");
        QCOMPARE(MountPlaces::mountOf(m_drive + QStringLiteral("/a.jpg")).device, QByteArray("school:/class"));
        m_table.clear();
        QCOMPARE(MountPlaces::mountOf(m_drive).point, QStringLiteral("/"));
    }

    // A drive seen mounted and then gone is away for its place and everything below it, also after a restart
    // (the places are kept in their file), until the user deletes its folder; a drive back is there again.
    void aDriveSeenMountedIsAwayOnceItsMountWent()
    {
        const QString photo = m_drive + QStringLiteral("/Unit 1/photo.jpg");
        QVERIFY(!MountPlaces::isAway(photo));
        QCOMPARE(MountPlaces::remembered(), QStringList{m_drive});

        m_table = kRootLine;
        QVERIFY(MountPlaces::isAway(photo));
        QVERIFY(MountPlaces::isAway(m_drive));
        QVERIFY(!MountPlaces::isAway(m_dir->filePath(QStringLiteral("Media Library"))));
        QVERIFY(!MountPlaces::isAway(m_drive + QStringLiteral("2/photo.jpg")));

        restart();
        QCOMPARE(MountPlaces::remembered(), QStringList{m_drive});
        QVERIFY(MountPlaces::isAway(photo));
        // Whatever its folder holds meanwhile: files put into the empty place are no drive's.
        QFile stray(m_drive + QStringLiteral("/stray.jpg"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        QVERIFY(MountPlaces::isAway(photo));

        m_table = kRootLine + MountTable::line(m_drive);
        QVERIFY(!MountPlaces::isAway(photo));

        m_table = kRootLine;
        MountPlaces::forget(m_dir->filePath(QStringLiteral("Media Library")));
        QVERIFY(!MountPlaces::isAway(photo));
        restart();
        QVERIFY(MountPlaces::remembered().isEmpty());
    }

    // The readings of a folder on a drive that is away fail as a drive without its medium does, and a file on
    // it is never gone; the place the mount left is read as such too, however it is looked at.
    void aFolderOnADriveAwayCannotBeRead()
    {
        const QString unit = m_drive + QStringLiteral("/Unit 1");
        QVERIFY(QDir().mkpath(unit));
        QList<FolderEntries::Entry> entries;
        int error = -1;
        QVERIFY(FolderEntries::read(unit, entries, &error));
        QCOMPARE(FolderEntries::probe(m_drive), 0);

        m_table = kRootLine;
        for (const QString &folder : {m_drive, unit, m_drive + QStringLiteral("/Missing")}) {
            QVERIFY2(!FolderEntries::read(folder, entries, &error), qPrintable(folder));
            QCOMPARE(error, ENOMEDIUM);
            QCOMPARE(FolderEntries::probe(folder), ENOMEDIUM);
            QVERIFY(!FolderEntries::isGone(folder + QStringLiteral("/photo.jpg")));
        }
        QVERIFY(FolderEntries::isGone(m_dir->filePath(QStringLiteral("Media Library/photo.jpg"))));
    }
};

QUILLO_TEST_MAIN(TestMountPlaces)
#include "tst_MountPlaces.moc"
