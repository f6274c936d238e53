/*
 * Checks that the translation source file matches the texts the sources show. The test runs
 * lupdate over the listed sources into a scratch file, reads that file and the project's file into
 * sets of messages, and fails on any message that is in only one of the two sets. Each failure
 * lists those messages as sorted lines.
 */
#include "TestEnvironment.h"
#include "TranslationSourceFile.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

using Message = TranslationMessage;

// Turns each message into a line with its context, its text and its comment if it has one. The
// lines are sorted so that a failure lists them in a stable order, whatever order the set holds
// them in.
QStringList describe(const QSet<Message> &messages)
{
    QStringList lines;
    for (const Message &m : messages)
        lines << QStringLiteral("  %1: \"%2\"%3")
                     .arg(m.context, m.source,
                          m.comment.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m.comment));
    lines.sort();
    return lines;
}

} // namespace

// The translation source file holds every text the sources show, and no text they no longer show: a new tr()
// text without its entry would reach translators never.
class TestTranslationSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theSourceFileHoldsEveryTextOfTheSources()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString extracted = scratch.filePath(QStringLiteral("extracted.ts"));
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        // "-locations none" and "-no-obsolete" leave source positions and dropped texts out of the
        // extracted file; the '@' argument names a file that lists the sources to read.
        lupdate.start(TestEnvironment::inputPath("QUILLO_LUPDATE"),
                      {QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-no-obsolete"),
                       QLatin1Char('@') + TestEnvironment::inputPath("QUILLO_TRANSLATED_SOURCES"),
                       QStringLiteral("-ts"), extracted});
        QVERIFY2(lupdate.waitForFinished(60000), "lupdate did not finish");
        // Both output channels are merged and read here, so a failing run shows lupdate's
        // messages.
        const QByteArray output = lupdate.readAll();
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, output.constData());

        const QSet<Message> fromSources = TranslationSourceFile::read(extracted);
        const QString tsFile = TestEnvironment::inputPath("QUILLO_TS_FILE");
        const QSet<Message> inFile = TranslationSourceFile::read(tsFile);
        QVERIFY2(fromSources.size() > 100, "the extraction found almost no texts: is the source list complete?");
        // The sets are compared both ways: the test passes only if both differences are empty.
        const QStringList missing = describe(fromSources - inFile);
        const QStringList stale = describe(inFile - fromSources);
        const QString advice = QStringLiteral("; run `cmake --build build --target update_translations`");
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("texts of the sources missing from %1%2:\n%3")
                                                   .arg(tsFile, advice, missing.join('\n'))));
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("texts no source shows any more in %1%2:\n%3")
                                                 .arg(tsFile, advice, stale.join('\n'))));
    }
};

QUILLO_TEST_MAIN(TestTranslationSource)
#include "tst_TranslationSource.moc"
