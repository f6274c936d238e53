/*
 * Tests the startup helpers that read and repair the logging and language settings, load a
 * translation and keep the log folder. Before every test function and every data row, init deletes
 * the INI settings file and the default log folder, so each case starts as a first start unless it
 * stores keys itself; initTestCase sets the application name once beforehand. The tests call the
 * helpers as free functions, then read the INI file back through a fresh QSettings to see what was
 * written. The language tests switch the working folder around loadLanguage, restore it right
 * after, and take the translator back out of the application.
 */
#include "SettingImpl.h"
#include "StartupHelpers.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

class TestStartupHelpers : public QObject
{
    Q_OBJECT

private:
    // Each call returns a new QSettings on the same INI path the helpers use; a value set through
    // the temporary, as in file().setValue(...), is written when the temporary is destroyed at the
    // end of that statement, before any helper runs.
    static QSettings file() { return QSettings(SettingImpl::settingsFilePath(), QSettings::IniFormat); }
    static QString defaultLogFolder()
    {
        // The folder the helpers fall back to when no location is stored: the documents folder
        // with a fixed subpath appended, recomputed on each call.
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quillo/logs");
    }
    // Creates or truncates a file holding one byte and sets its modification time daysOld days
    // back; with daysOld 8 the file looks eight days old to the expiry check.
    static void writeFileAged(const QString &path, int daysOld)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        // Flushed before the time is set, so the buffered byte is not written afterwards, which
        // would move the modification time back to now.
        f.flush();
        const QDateTime when = QDateTime::currentDateTime().addDays(-daysOld);
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quillo")); }

    // Runs before each test function and each data row, so no row sees keys or log files left by
    // another.
    void init()
    {
        QFile::remove(SettingImpl::settingsFilePath());
        QDir(defaultLogFolder()).removeRecursively();
    }

    void firstStartWritesTheStartupKeys()
    {
        QTranslator translator;
        // loadLanguage runs first, as at startup; with no settings file, the language key checked
        // below comes from this first start.
        loadLanguage(&translator);
        const int days = logFilesExpiryDays();
        const QString folder = logFilesLocation();
        const int level = logLevelSetting();

        QCOMPARE(days, 30);
        QCOMPARE(folder, defaultLogFolder());
        // Reading the settings looks at no folder: the log's thread makes it.
        QVERIFY(!QDir(folder).exists());
        // makeLogFolder is what creates the folder that logFilesLocation only names.
        makeLogFolder(folder);
        QVERIFY(QDir(folder).exists());
        QCOMPARE(level, 5);
        // Besides being returned, every default is stored under its key, read here through a fresh
        // reader of the INI file.
        QSettings settings = file();
        QCOMPARE(settings.value(QStringLiteral("language")).toString(), QStringLiteral("eng"));
        QCOMPARE(settings.value(QStringLiteral("logs/logLevel")).toInt(), 5);
        QCOMPARE(settings.value(QStringLiteral("logs/logFilesExpiryDate")).toInt(), 30);
        QCOMPARE(settings.value(QStringLiteral("logs/logFilesLocation")).toString(), defaultLogFolder());
    }

    // The source texts keep their misspellings (a translation finds its texts by them); the English translation
    // spells them right, and an English user has it from the first start on, as at every later one.
    void theEnglishUserReadsTheRightSpelling_data()
    {
        // The first-start row relies on init having deleted the settings file, so no language is
        // stored when loadLanguage runs; the later-start row stores "eng" beforehand.
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("first start") << true;
        QTest::newRow("later start") << false;
    }

    void theEnglishUserReadsTheRightSpelling()
    {
        QFETCH(bool, firstStart);
        const QString work = QDir::homePath() + QStringLiteral("/english");
        QVERIFY(QDir().mkpath(work + QStringLiteral("/language")));
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier row is
        // removed first.
        QFile::remove(work + QStringLiteral("/language/Lang_eng.qm"));
        QVERIFY(QFile::copy(TestEnvironment::inputPath("ENGLISH_QM_FILE"),
                            work + QStringLiteral("/language/Lang_eng.qm")));
        if (!firstStart)
            file().setValue(QStringLiteral("language"), QStringLiteral("eng"));
        const QString previous = QDir::currentPath();
        // loadLanguage runs with the working folder at the copy, whose language subfolder holds
        // the English .qm; the old folder is restored at once so later code resolves paths as
        // before.
        QDir::setCurrent(work);
        QTranslator translator;
        loadLanguage(&translator);
        QDir::setCurrent(previous);

        QCOMPARE(QCoreApplication::translate("VideoImpl", "This video file is invaild"),
                 QStringLiteral("This video file is invalid"));
        QCOMPARE(QCoreApplication::translate("CaptureImpl", "Time Lapse Capture is on going!"),
                 QStringLiteral("Time Lapse Capture is ongoing!"));
        // Texts spelt right are read as they stand.
        QCOMPARE(QCoreApplication::translate("VideoImpl", "Can't Play Video!"), QStringLiteral("Can't Play Video!"));
        QCoreApplication::removeTranslator(&translator);
        // Both rows end with "eng" stored: the first start writes it, the later start keeps it.
        QCOMPARE(file().value(QStringLiteral("language")).toString(), QStringLiteral("eng"));
    }

    void storedValuesAreKeptOrMended_data()
    {
        // The rows set out the repair rules: a negative or non-numeric expiry becomes 30, a
        // positive one is kept, the log level is written back as read whether 0 or 12, and an
        // empty folder string is kept rather than replaced by the default.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("negative expiry becomes 30")
            << QStringLiteral("logs/logFilesExpiryDate") << QVariant(-3) << QVariant(30);
        QTest::newRow("text expiry becomes 30")
            << QStringLiteral("logs/logFilesExpiryDate") << QVariant(QStringLiteral("soon")) << QVariant(30);
        QTest::newRow("expiry 7 is kept") << QStringLiteral("logs/logFilesExpiryDate") << QVariant(7) << QVariant(7);
        QTest::newRow("level 0 is kept") << QStringLiteral("logs/logLevel") << QVariant(0) << QVariant(0);
        QTest::newRow("level 12 is written back as read")
            << QStringLiteral("logs/logLevel") << QVariant(12) << QVariant(12);
        QTest::newRow("empty log folder counts as present")
            << QStringLiteral("logs/logFilesLocation") << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
    }

    void storedValuesAreKeptOrMended()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, after);
        // Only the row's key is stored; the other keys are absent, so the readers also write their
        // defaults, which this row does not check.
        file().setValue(key, stored);
        // All three readers run, so whichever key the row stored is read and, where the rules say
        // so, rewritten.
        logFilesExpiryDays();
        logFilesLocation();
        logLevelSetting();
        // Compared as text so that an int in the row matches the stored value whatever type the
        // settings file gives back.
        QCOMPARE(file().value(key).toString(), after.toString());
    }

    void onlyExpiredLogFilesAreRemoved()
    {
        // With an expiry of 7 days, the file aged 8 days is the only log removed; those aged 7 and
        // 0 days stay.
        file().setValue(QStringLiteral("logs/logFilesExpiryDate"), 7);
        const QString folder = logFilesLocation();
        makeLogFolder(folder);
        writeFileAged(folder + QStringLiteral("/Quillo261101-0001.log"), 8);
        writeFileAged(folder + QStringLiteral("/Quillo261102-0001.log"), 7);
        writeFileAged(folder + QStringLiteral("/Quillo261203-0002.log"), 0);
        // The folder is the user's to choose: their own files stay, however old.
        writeFileAged(folder + QStringLiteral("/lesson-plan.docx"), 400);
        // Entries that only resemble a log, a .log.txt ending or a directory named like a log file
        // with a log inside it, are not removed either.
        writeFileAged(folder + QStringLiteral("/Quillo261101-0001.log.txt"), 400);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("Quillo261101-0009.log")));
        writeFileAged(folder + QStringLiteral("/Quillo261101-0009.log/inside.log"), 400);

        removeExpiredLogs(folder, logFilesExpiryDays());

        // QDir::Name without IgnoreCase compares case-sensitively, so the capitalized log names
        // sort before lesson-plan.docx.
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(left, QStringList({QStringLiteral("Quillo261101-0001.log.txt"),
                                    QStringLiteral("Quillo261101-0009.log"), QStringLiteral("Quillo261102-0001.log"),
                                    QStringLiteral("Quillo261203-0002.log"), QStringLiteral("lesson-plan.docx")}));
        QVERIFY(QFile::exists(folder + QStringLiteral("/Quillo261101-0009.log/inside.log")));
    }

    void aMissingConfiguredFolderIsCreated()
    {
        // A folder three levels deep under home, none of which exist yet; logFilesLocation returns
        // it unchanged and makeLogFolder creates every level.
        const QString folder = QDir::homePath() + QStringLiteral("/deep/new/logs");
        file().setValue(QStringLiteral("logs/logFilesLocation"), folder);
        QCOMPARE(logFilesLocation(), folder);
        makeLogFolder(folder);
        QVERIFY(QDir(folder).exists());
    }

    void languageIsLoadedFromTheWorkingFolderOrBesideTheProgram_data()
    {
        // Rows: a language found in the working folder's language subfolder, one found only in the
        // language folder beside the program, one with no file anywhere, and a value holding a
        // relative path, which loads nothing even though the French file exists.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("inWorkingFolder");
        QTest::addColumn<bool>("loads");
        QTest::newRow("working folder") << QStringLiteral("fre") << true << true;
        QTest::newRow("beside the program") << QStringLiteral("tst") << false << true;
        QTest::newRow("unknown language") << QStringLiteral("xyz") << true << false;
        QTest::newRow("path in the value") << QStringLiteral("../language/Lang_fre") << true << false;
    }

    void languageIsLoadedFromTheWorkingFolderOrBesideTheProgram()
    {
        QFETCH(QString, language);
        QFETCH(bool, inWorkingFolder);
        QFETCH(bool, loads);
        const QString work = QDir::homePath() + QStringLiteral("/work");
        QVERIFY(QDir().mkpath(work + QStringLiteral("/language")));
        QFile::remove(work + QStringLiteral("/language/Lang_fre.qm"));
        // The same test .qm serves as Lang_fre here and as Lang_tst beside the program; it
        // translates "Close" in TestContext as "Fermer", which the check below relies on.
        QVERIFY(QFile::copy(TestEnvironment::inputPath("TEST_QM_FILE"),
                            work + QStringLiteral("/language/Lang_fre.qm")));
        const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/language/Lang_tst.qm");
        // Copied only for the row that needs it and only if absent, since QFile::copy refuses to
        // overwrite.
        if (!inWorkingFolder && !QFile::exists(besideProgram))
            QVERIFY(QFile::copy(TestEnvironment::inputPath("TEST_QM_FILE"), besideProgram));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work);
        file().setValue(QStringLiteral("language"), language);

        QTranslator translator;
        loadLanguage(&translator);
        QDir::setCurrent(previous);
        // Removed right after loading, so rows that use the working folder cannot pick up a file
        // beside the program.
        QFile::remove(besideProgram);

        // An empty translator means no file was loaded; the translate check also shows the loaded
        // translator was installed.
        QCOMPARE(!translator.isEmpty(), loads);
        QCOMPARE(QCoreApplication::translate("TestContext", "Close") == QStringLiteral("Fermer"), loads);
        QCoreApplication::removeTranslator(&translator);
        // The stored value stays as written even when nothing loaded; it is not reset to a
        // default.
        QCOMPARE(file().value(QStringLiteral("language")).toString(), language);
    }
};

QUILLO_TEST_MAIN(TestStartupHelpers)
#include "tst_StartupHelpers.moc"
