#include "ReadRestrictedApplication.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <utility>

// A settings file the program may not read, as a teacher's own account meets it: its mode (root reads any file,
// so the test gives up that right), or a folder standing at its name.
class TestSettingsFileUnreadable : public QObject
{
    Q_OBJECT

    using Told = QList<std::pair<SettingImpl::Notice, QString>>;

    static constexpr QFile::Permissions kOwnerReadWrite = QFile::ReadOwner | QFile::WriteOwner;

    static QString path() { return SettingImpl::settingsFilePath(); }

    static QStringList keptAside()
    {
        return QFileInfo(path()).dir().entryList({QStringLiteral("Settings.ini.*")}, QDir::AllEntries | QDir::Hidden);
    }

    static QByteArray contentOf(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Quillo"));
        if (!ReadRestrictedApplication::restricted())
            QSKIP("the capabilities that let root read any file cannot be given up here");
        QVERIFY(QDir().mkpath(QFileInfo(path()).path()));
    }

    void cleanup()
    {
        SettingImpl::setNoticeHandler({});
        if (QFileInfo(path()).isDir()) {
            QDir(path()).removeRecursively();
        } else {
            QFile::setPermissions(path(), kOwnerReadWrite);
            QFile::remove(path());
        }
    }

    void unreadableAtTheStart_data()
    {
        QTest::addColumn<bool>("folderAtItsName");
        QTest::addColumn<QString>("cause");
        QTest::newRow("mode 000") << false << qt_error_string(EACCES);
        QTest::newRow("a folder at its name") << true << qt_error_string(EISDIR);
    }

    // Told at the start, before any write; every setting at its default; the writes of the start and of the
    // user fail without a word more, and leave the file, or the folder and what it holds, as they were. Once
    // the file can be read again, the next write goes into it beside what it held.
    void unreadableAtTheStart()
    {
        QFETCH(bool, folderAtItsName);
        QFETCH(QString, cause);
        const QByteArray content("[General]\nlanguage=fra\n\n[recording]\nvideoQuality=5\n");
        const QString inFolder = path() + QStringLiteral("/notes.txt");
        if (folderAtItsName) {
            QVERIFY(QDir().mkpath(path()));
            QFile notes(inFolder);
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write(content);
        } else {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            QVERIFY(QFile::setPermissions(path(), {}));
        }

        SettingIntf *settings = SettingImpl::getInstance();
        const auto release = qScopeGuard([settings] { settings->release(); });
        Told told;
        SettingImpl::setNoticeHandler([&told](SettingImpl::Notice notice, const QString &where) {
            told.append({notice, where});
        });
        QCOMPARE(told, (Told{{SettingImpl::Notice::SettingsUnreadable, path()}}));
        QCOMPARE(settings->getVideoQuality(), 2);
        QVERIFY(!settings->value(QStringLiteral("language")).isValid());

        // As many writes as a start and a close make.
        for (int n = 0; n < 10; ++n)
            QVERIFY(!settings->setValue(QStringLiteral("probe"), n));
        QVERIFY(!settings->setVideoQuality(1));
        QCOMPARE(SettingImpl::lastWriteFailure(), cause);
        QCOMPARE(told.size(), 1);
        QCOMPARE(keptAside(), QStringList());
        if (folderAtItsName) {
            QVERIFY(QFileInfo(path()).isDir());
            QCOMPARE(contentOf(inFolder), content);
            return;
        }
        QCOMPARE(QFile::permissions(path()) & kOwnerReadWrite, QFile::Permissions());
        QVERIFY(QFile::setPermissions(path(), kOwnerReadWrite));
        QCOMPARE(contentOf(path()), content);

        QVERIFY(settings->setMute(true));
        QCOMPARE(settings->value(QStringLiteral("language")).toString(), QStringLiteral("fra"));
        QCOMPARE(settings->getMute(), true);
        QCOMPARE(told.size(), 1);
    }

    // A file that was read at the start and may no longer be written (its mode changed meanwhile): the first
    // failed write is told, the next ones are not, until a write has reached the file again. A write whose
    // caller tells the user itself (the settings dialog's Save) raises none.
    void aFailedSaveIsToldOnce()
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nlanguage=eng\n");
        file.close();
        SettingIntf *settings = SettingImpl::getInstance();
        const auto release = qScopeGuard([settings] { settings->release(); });
        Told told;
        SettingImpl::setNoticeHandler([&told](SettingImpl::Notice notice, const QString &where) {
            told.append({notice, where});
        });
        QVERIFY(settings->setMute(true));
        QVERIFY(told.isEmpty());

        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner));
        for (int n = 0; n < 5; ++n)
            QVERIFY(!settings->setMute(false));
        QCOMPARE(SettingImpl::lastWriteFailure(), qt_error_string(EACCES));
        QCOMPARE(told, (Told{{SettingImpl::Notice::SettingsNotSaved, path()}}));

        QVERIFY(QFile::setPermissions(path(), kOwnerReadWrite));
        QVERIFY(settings->setMute(false));
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner));
        SettingImpl::setFailuresToldByCaller(true);
        QVERIFY(!settings->setMute(true));
        SettingImpl::setFailuresToldByCaller(false);
        QCOMPARE(told.size(), 1);
        QVERIFY(!settings->setMute(true));
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.last().first, SettingImpl::Notice::SettingsNotSaved);
    }
};

QUILLO_TEST_MAIN_APP(TestSettingsFileUnreadable, ReadRestrictedApplication)
#include "tst_SettingsFileUnreadable.moc"
