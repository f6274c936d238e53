/*
 * Tests the four tables that turn an upload error code into text the user sees: the message box
 * (or none), the account dialog, the red validation row and the manager's row (or no change). Each
 * table has a _data function listing code and expected text, and a test that fetches a row and
 * compares. The last test installs a translator that only records look-ups, calls all four tables
 * for every code, and checks each looked-up text against the translation source file.
 */
#include "TestEnvironment.h"
#include "TranslationSourceFile.h"
#include "UploadErrorCode.h"
#include "UploadErrorTexts.h"
#include "UploadServiceBit.h"

#include <QApplication>
#include <QTranslator>

class tst_UploadErrorTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accessErrorBox_data();
    void accessErrorBox();
    void accountDialog_data();
    void accountDialog();
    void validationRow_data();
    void validationRow();
    void managerRow_data();
    void managerRow();
    void everyTextLookedUpIsInTheTranslationSourceFile();
};

namespace {

// Stands for an empty optional, so rows where no box appears compare against it through value_or.
const QString kNoBox = QStringLiteral("<no box>");

// Wraps a text in the red font markup the validation row and the manager's too-often row produce,
// e.g. red("Authorization failed.") gives "<font color='red'>Authorization failed.</font>".
QString red(const QString &text)
{
    return QStringLiteral("<font color='red'>%1</font>").arg(text);
}

// Translates nothing and notes every text it is asked for, in the context it is asked for in.
class LookUpRecorder : public QTranslator
{
public:
    // A plain QTranslator with nothing loaded reports itself empty; this one claims to hold
    // translations so it is treated as one.
    bool isEmpty() const override { return false; }
    // Returning a null string means no translation here, so the caller falls back to the source
    // text and the tables' output stays the English the other tests expect.
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int) const override
    {
        m_asked.insert({QString::fromUtf8(context), QString::fromUtf8(sourceText), QString::fromUtf8(disambiguation)});
        return QString();
    }
    QSet<TranslationMessage> asked() const { return m_asked; }
    void forget() { m_asked.clear(); }

private:
    // Mutable because translate is const yet must record each look-up; a set, so a text asked for
    // twice counts once.
    mutable QSet<TranslationMessage> m_asked;
};

} // namespace

void tst_UploadErrorTexts::accessErrorBox_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Both credentials codes show no box, because that error is shown in the account dialog
    // instead.
    QTest::newRow("credentials: the account dialog instead") << int(SN_ERR_CREDENTIALS_REFUSED) << kNoBox;
    QTest::newRow("second credentials form alike") << int(SN_ERR_CREDENTIALS_REFUSED_2) << kNoBox;
    // Code 1 is success and 0 is also treated as no error; neither shows a box.
    QTest::newRow("success shows nothing") << 1 << kNoBox;
    QTest::newRow("zero shows nothing") << 0 << kNoBox;
    QTest::newRow("unreachable") << int(SN_ERR_UNREACHABLE) << "Social network is unreachable.";
    QTest::newRow("cannot connect") << int(SN_ERR_CANNOT_CONNECT) << "Cannot connect to social network.";
    QTest::newRow("disconnected") << int(SN_ERR_DISCONNECTED) << "Social network disconnected.";
    QTest::newRow("timed out") << int(SN_ERR_TIMED_OUT) << "Social network access timed out.";
    QTest::newRow("protocol") << int(SN_ERR_PROTOCOL) << "Social network protocol error. Please contact us.";
    QTest::newRow("authorization") << int(SN_ERR_AUTHORIZATION) << "Authorization failed.";
    QTest::newRow("too often") << int(SN_ERR_TOO_OFTEN) << "You are trying too often. Please try again later.";
    QTest::newRow("privilege") << int(SN_ERR_PRIVILEGE) << "The linked account privilege is not enough!";
    QTest::newRow("not set up in this build")
        << int(SN_ERR_NOT_CONFIGURED) << "This service is not set up in this build of Quillo.";
    // Codes with no row of their own fall through to the same unknown text as the made-up code -5.
    QTest::newRow("'@' code has no row") << int(SN_ERR_AT_IN_USER_NAME) << "Social network unknown error!";
    QTest::newRow("cancel has no row") << int(SN_ERR_CANCELLED) << "Social network unknown error!";
    QTest::newRow("file code has no row") << int(SN_ERR_FILE_NOT_FOUND) << "Social network unknown error!";
    QTest::newRow("unknown") << -5 << "Social network unknown error!";
}

void tst_UploadErrorTexts::accessErrorBox()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // An empty optional becomes kNoBox, so the rows above with no box compare equal to it.
    QCOMPARE(UploadErrorTexts::accessErrorBox(code).value_or(kNoBox), text);
}

void tst_UploadErrorTexts::accountDialog_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("service");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("text");
    const QString refused = QStringLiteral("The user name or password is incorrect.");
    // Compared character for character, so the text must stand here exactly as the table returns
    // it.
    const QString at = QStringLiteral("Youtube access cannot user account with '@'!");
    // The '@' text is chosen only for a credentials code, the video-sharing service and a user
    // name containing '@'; the photo-service row below gets the plain refusal for the same name.
    QTest::newRow("video sharing, '@'") << int(SN_ERR_CREDENTIALS_REFUSED) << uint(SERVICE_YOUTUBE) << "a@b.org" << at;
    QTest::newRow("second form, '@'") << int(SN_ERR_CREDENTIALS_REFUSED_2) << uint(SERVICE_YOUTUBE) << "a@b" << at;
    QTest::newRow("video sharing, plain")
        << int(SN_ERR_CREDENTIALS_REFUSED) << uint(SERVICE_YOUTUBE) << "ab" << refused;
    QTest::newRow("photo service, '@'") << int(SN_ERR_CREDENTIALS_REFUSED) << uint(SERVICE_PICASA) << "a@b" << refused;
    QTest::newRow("authorization") << int(SN_ERR_AUTHORIZATION) << uint(SERVICE_DROPBOX) << "x"
                                   << "Authorization failed.";
    // Unknown codes here get a differently worded text from the one accessErrorBox uses.
    QTest::newRow("'@' code has no row") << int(SN_ERR_AT_IN_USER_NAME) << uint(SERVICE_YOUTUBE) << "a@b"
                                         << "Unknown error with Social network.";
    QTest::newRow("cancel has no row") << int(SN_ERR_CANCELLED) << uint(SERVICE_PICASA) << "x"
                                       << "Unknown error with Social network.";
    QTest::newRow("too often") << int(SN_ERR_TOO_OFTEN) << uint(SERVICE_PICASA) << "x"
                               << "You are trying too often. Please try again later.";
    QTest::newRow("not set up in this build") << int(SN_ERR_NOT_CONFIGURED) << uint(SERVICE_DROPBOX) << "x"
                                              << "This service is not set up in this build of Quillo.";
}

void tst_UploadErrorTexts::accountDialog()
{
    QFETCH(int, code);
    QFETCH(uint, service);
    QFETCH(QString, userName);
    QFETCH(QString, text);
    QCOMPARE(UploadErrorTexts::accountDialog(code, service, userName), text);
}

// Every validation row is red, even cancel and unknown; the '@' code has its own text here without
// needing a service or a user name.
void tst_UploadErrorTexts::validationRow_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("credentials") << int(SN_ERR_CREDENTIALS_REFUSED) << red("The user name or password is incorrect.");
    QTest::newRow("second form") << int(SN_ERR_CREDENTIALS_REFUSED_2) << red("The user name or password is incorrect.");
    QTest::newRow("'@'") << int(SN_ERR_AT_IN_USER_NAME) << red("Youtube access cannot user account with '@'!");
    QTest::newRow("timed out") << int(SN_ERR_TIMED_OUT) << red("Social network access timed out.");
    QTest::newRow("authorization") << int(SN_ERR_AUTHORIZATION) << red("Authorization failed.");
    QTest::newRow("privilege") << int(SN_ERR_PRIVILEGE) << red("The linked account privilege is not enough!");
    QTest::newRow("not set up in this build")
        << int(SN_ERR_NOT_CONFIGURED) << red("This service is not set up in this build of Quillo.");
    QTest::newRow("cancel") << int(SN_ERR_CANCELLED) << red("Unknown error with Social network.");
    QTest::newRow("unknown") << -2 << red("Unknown error with Social network.");
}

void tst_UploadErrorTexts::validationRow()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(UploadErrorTexts::validationRow(code), text);
}

void tst_UploadErrorTexts::managerRow_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Stands for an empty optional, meaning the manager leaves its row as it is.
    const QString unchanged = QStringLiteral("<unchanged>");
    QTest::newRow("success leaves the row") << 1 << unchanged;
    // Cancel gives an empty text rather than no value, so the row is cleared instead of left
    // alone.
    QTest::newRow("cancel empties it") << int(SN_ERR_CANCELLED) << "";
    QTest::newRow("missing file") << int(SN_ERR_FILE_NOT_FOUND) << "File does not exist.";
    QTest::newRow("too large") << int(SN_ERR_FILE_TOO_LARGE) << "File size is too large.";
    QTest::newRow("too long") << int(SN_ERR_FILE_TOO_LONG) << "File length is too long.";
    QTest::newRow("too often, red") << int(SN_ERR_TOO_OFTEN)
                                    << red("You are trying too often. Please try again later.");
    QTest::newRow("privilege, plain") << int(SN_ERR_PRIVILEGE) << "The linked account privilege is not enough!";
    // Codes without an entry, such as authorization and connection errors, all become the generic
    // failure text.
    QTest::newRow("authorization has no row") << int(SN_ERR_AUTHORIZATION) << "Upload failed!";
    QTest::newRow("connection has no row") << int(SN_ERR_DISCONNECTED) << "Upload failed!";
}

void tst_UploadErrorTexts::managerRow()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    const std::optional<QString> row = UploadErrorTexts::managerRow(code);
    QCOMPARE(row.value_or(QStringLiteral("<unchanged>")), text);
    // A text that is present is never a null string, so the empty text for cancel is an empty but
    // non-null QString.
    if (row)
        QVERIFY(!row->isNull());
}

// A text looked up at run time that the translation source file lacks can never be translated: the file is
// extracted from the sources, so each place's texts must stand there whole, in the context they are asked for in.
void tst_UploadErrorTexts::everyTextLookedUpIsInTheTranslationSourceFile()
{
    // Lists every code the tables know, including some no other test checks, plus -5 to reach each
    // table's unknown fall-back.
    const QList<int> codes{SN_ERR_CREDENTIALS_REFUSED,
                           SN_ERR_SET_PASSWORD_ONLY,
                           SN_ERR_AT_IN_USER_NAME,
                           SN_ERR_FILE_NOT_FOUND,
                           SN_ERR_FILE_TOO_LARGE,
                           SN_ERR_FILE_TOO_LONG,
                           SN_ERR_UNREACHABLE,
                           SN_ERR_CANNOT_CONNECT,
                           SN_ERR_DISCONNECTED,
                           SN_ERR_TIMED_OUT,
                           SN_ERR_PROTOCOL,
                           SN_ERR_CREDENTIALS_REFUSED_2,
                           SN_ERR_AUTHORIZATION,
                           SN_ERR_TOO_OFTEN,
                           SN_ERR_PRIVILEGE,
                           SN_ERR_CANCELLED,
                           SN_ERR_NOT_SUPPORTED,
                           SN_ERR_NOT_CONFIGURED,
                           -5};
    LookUpRecorder recorder;
    // From here on every tr look-up in the tables passes through the recorder before falling back
    // to the source text.
    QCoreApplication::installTranslator(&recorder);
    // Qt looks up the layout direction of a newly installed translation; only the tables' texts count.
    QCoreApplication::processEvents();
    // Drops the layout-direction look-up made while processing events, so only the tables' texts
    // remain.
    recorder.forget();
    for (int code : codes) {
        UploadErrorTexts::accessErrorBox(code);
        // Both services and a user name with '@' are used, so the account dialog's '@' and plain
        // branches are both looked up.
        UploadErrorTexts::accountDialog(code, SERVICE_YOUTUBE, QStringLiteral("a@b"));
        UploadErrorTexts::accountDialog(code, SERVICE_PICASA, QStringLiteral("a@b"));
        UploadErrorTexts::validationRow(code);
        UploadErrorTexts::managerRow(code);
    }
    const QSet<TranslationMessage> asked = recorder.asked();
    QCoreApplication::removeTranslator(&recorder);
    // Keeps the test from passing with no look-ups at all, for example if the recorder never saw
    // them.
    QVERIFY2(asked.size() > 30, "the tables were hardly asked: did the recorder see the look-ups?");
    const QString tsFile = TestEnvironment::inputPath("QUILLO_TS_FILE");
    QStringList missing;
    // Set difference: each text that was asked for but is not in the file is listed as context
    // followed by the quoted source text.
    for (const TranslationMessage &m : asked - TranslationSourceFile::read(tsFile))
        missing << QStringLiteral("  %1: \"%2\"").arg(m.context, m.source);
    // Sorted so the failure message lists the texts in a stable order.
    missing.sort();
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("looked up but missing from %1:\n%2").arg(tsFile, missing.join('\n'))));
}

QUILLO_TEST_MAIN(tst_UploadErrorTexts)
#include "tst_UploadErrorTexts.moc"
