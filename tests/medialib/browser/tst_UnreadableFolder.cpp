#include "DialogWatchdog.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "MessageBoxScript.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kDenied = QStringLiteral("This folder cannot be opened: you may not read it.");

// Root reads a folder whatever its mode. The test process gives up the two capabilities that let it, so that a
// folder's mode stops it as it stops a teacher's own account. Given up before the application object and any
// thread exist: each thread starts with the capabilities of the one that made it.
bool dropReadOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const __u32 kept = ~(1u << (capability % 32));
        __user_cap_data_struct &word = data[capability / 32];
        word.effective &= kept;
        word.permitted &= kept;
        word.inheritable &= kept;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

bool readOverrideDropped = false;

// The override goes before the application object is made: a base class listed first is made first.
struct ReadOverrideDrop
{
    ReadOverrideDrop() { readOverrideDropped = dropReadOverride(); }
};

class ReadRestrictedApplication : private ReadOverrideDrop, public QApplication
{
public:
    ReadRestrictedApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {
    }
};

QStringList rowNames(const MediaLibTableModel *model)
{
    QStringList names;
    for (MediaImpl *record : model->mediaList())
        names.append(QFileInfo(record->path()).fileName());
    return names;
}

} // namespace

// A folder the user may not read is told, not shown as an empty folder.
class TestUnreadableFolder : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_root;
    std::optional<DialogWatchdog> m_watchdog;
    QString m_media;
    QString m_locked;
    MediaLibraryImpl *m_service = nullptr;

    void makeFile(const QString &path)
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
        file.write("media");
    }

    void openLibrary() { m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr)); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!readOverrideDropped)
            QSKIP("the capabilities that let root read any folder cannot be given up here");
    }

    void init()
    {
        m_watchdog.emplace();
        m_root.emplace();
        QVERIFY(m_root->isValid());
        m_media = m_root->filePath(QStringLiteral("Media Library"));
        m_locked = QDir(m_media).filePath(QStringLiteral("Locked"));
        QVERIFY(QDir().mkpath(m_locked));
        makeFile(QDir(m_media).filePath(QStringLiteral("board.jpg")));
        makeFile(QDir(m_locked).filePath(QStringLiteral("exam.jpg")));
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(m_media);
        settings->release();
    }

    void cleanup()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        // The owner may always give the rights back, so that the folder can be removed.
        QFile::setPermissions(m_locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(m_media, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_root.reset();
        m_watchdog.reset();
    }

    void aFolderThatCannotBeReadIsToldAndNotEntered_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("denied");
        QTest::newRow("no rights") << 0 << true;
        QTest::newRow("names but not the entries") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner) << true;
        QTest::newRow("entries but not the names") << int(QFileDevice::ExeOwner | QFileDevice::WriteOwner) << true;
        QTest::newRow("readable") << int(QFileDevice::ReadOwner | QFileDevice::ExeOwner) << false;
    }
    void aFolderThatCannotBeReadIsToldAndNotEntered()
    {
        QFETCH(int, permissions);
        QFETCH(bool, denied);
        openLibrary();
        MediaLibraryPanel *panel = m_service->panel();
        QCOMPARE(rowNames(panel->folderModel()), QStringList({"Locked", "board.jpg"}));
        QVERIFY(QFile::setPermissions(m_locked, QFileDevice::Permissions(permissions)));

        MessageBoxScript boxes;
        panel->changeDirectory(QDir(m_locked));
        if (!denied) {
            QVERIFY(boxes.shown().isEmpty());
            QCOMPARE(panel->currentFolder().absolutePath(), m_locked);
            QCOMPARE(rowNames(panel->folderModel()), QStringList({"exam.jpg"}));
            return;
        }
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.lastText(), kDenied);
        QCOMPARE(boxes.shown().first().informativeText, QDir::toNativeSeparators(m_locked));
        // The folder shown before stays, with its rows and tiles.
        QCOMPARE(panel->currentFolder().absolutePath(), m_media);
        QCOMPARE(panel->shownPath(), m_media);
        QCOMPARE(rowNames(panel->folderModel()), QStringList({"Locked", "board.jpg"}));
        QCOMPARE(panel->thumbnailView()->entryCount(), 2);
    }

    // The media folder itself cannot be read when the library starts: there is nothing else to show, so it is
    // shown empty, and the user is told why.
    void anUnreadableMediaFolderIsToldAtTheStart()
    {
        QVERIFY(QFile::setPermissions(m_media, QFileDevice::WriteOwner));
        MessageBoxScript boxes;
        openLibrary();
        QCOMPARE(boxes.lastText(), kDenied);
        MediaLibraryPanel *panel = m_service->panel();
        QCOMPARE(panel->currentFolder().absolutePath(), m_media);
        QVERIFY(panel->folderModel()->mediaList().isEmpty());
    }
};

QUILLO_TEST_MAIN_APP(TestUnreadableFolder, ReadRestrictedApplication)
#include "tst_UnreadableFolder.moc"
