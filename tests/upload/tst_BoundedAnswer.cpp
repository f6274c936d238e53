#include "BoundedAnswer.h"
#include "ScriptedReply.h"
#include "TestEnvironment.h"

#include <QTest>

// The bounded reading of an answer on a hand-fed reply, in the orders the network gives only by chance.
class tst_BoundedAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsOnceWithItsVerdict_data();
    void endsOnceWithItsVerdict();
};

namespace {

constexpr qint64 kCap = 100;
// Long enough never to end an answer in these tests.
constexpr int kDeadlineMs = 60000;

struct Ending
{
    BoundedAnswer::Failure failure;
    QByteArray body;
};

} // namespace

void tst_BoundedAnswer::endsOnceWithItsVerdict_data()
{
    QTest::addColumn<QByteArray>("announced");
    QTest::addColumn<QByteArray>("withTheEnd");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("aborted");
    const QByteArray head(60, 'a');
    QTest::newRow("within, every byte announced") << head << QByteArray() << int(BoundedAnswer::WITHIN_BOUNDS) << false;
    QTest::newRow("within, its tail with the end")
        << head << QByteArray(kCap - head.size(), 'z') << int(BoundedAnswer::WITHIN_BOUNDS) << false;
    QTest::newRow("over, its tail with the end")
        << head << QByteArray(kCap - head.size() + 1, 'z') << int(BoundedAnswer::TOO_LONG) << false;
    QTest::newRow("over, all of it with the end")
        << QByteArray() << QByteArray(kCap + 1, 'z') << int(BoundedAnswer::TOO_LONG) << false;
    QTest::newRow("over as it arrives") << QByteArray(kCap + 1, 'a') << QByteArray() << int(BoundedAnswer::TOO_LONG)
                                        << true;
}

void tst_BoundedAnswer::endsOnceWithItsVerdict()
{
    QFETCH(QByteArray, announced);
    QFETCH(QByteArray, withTheEnd);
    QFETCH(int, failure);
    QFETCH(bool, aborted);
    ScriptedReply reply;
    auto *answer = new BoundedAnswer(&reply, kCap, kDeadlineMs);
    QList<Ending> endings;
    connect(answer, &BoundedAnswer::ended, this,
            [&endings, &reply](BoundedAnswer::Failure how, const QByteArray &body) {
                QVERIFY(reply.isFinished());
                endings.append({how, body});
            });

    if (!announced.isEmpty())
        reply.arrive(announced, true);
    reply.arrive(withTheEnd, false);
    reply.end();

    QCOMPARE(endings.size(), 1);
    QCOMPARE(int(endings.first().failure), failure);
    QCOMPARE(endings.first().body, failure == BoundedAnswer::WITHIN_BOUNDS ? announced + withTheEnd : QByteArray());
    QCOMPARE(reply.wasAborted(), aborted);
}

QUILLO_TEST_MAIN(tst_BoundedAnswer)
#include "tst_BoundedAnswer.moc"
