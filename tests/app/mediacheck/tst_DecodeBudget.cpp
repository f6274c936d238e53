#include "DecodeBudget.h"
#include "JpegReader.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QImageReader>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// The total the tests share out.
constexpr qint64 kTotal = 100 * kMiB;

// A decode on a thread of its own: it takes its share, says so, and holds it until let go. One still waiting
// as it goes (a test that failed) gives its turn up.
class Decode
{
public:
    explicit Decode(qint64 bytes, std::function<bool()> abandoned = {})
    {
        m_thread.reset(QThread::create([this, bytes, abandoned] {
            const DecodeBudget::Share share =
                DecodeBudget::take(bytes, [this, abandoned] { return m_going || (abandoned && abandoned()); });
            m_granted = share.isGranted();
            m_answered.release();
            if (share.isGranted())
                m_letGo.acquire();
        }));
        m_thread->start();
    }
    ~Decode()
    {
        m_going = true;
        letGo();
        m_thread->wait();
    }

    // Whether it has its answer within ms.
    bool answered(int ms)
    {
        if (m_answered.tryAcquire(1, ms)) {
            m_answered.release();
            return true;
        }
        return false;
    }
    bool granted() const { return m_granted; }
    void letGo()
    {
        if (!m_released.exchange(true))
            m_letGo.release();
    }
    bool finished(int ms) { return m_thread->wait(QDeadlineTimer(ms)); }

private:
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_answered;
    QSemaphore m_letGo;
    std::atomic<bool> m_granted = false;
    std::atomic<bool> m_released = false;
    std::atomic<bool> m_going = false;
};

// Long enough for a waiting decode to have gone on had it been let; short enough to keep the test quick.
constexpr int kWaitedMs = 300;
// A decode let through has its answer at once; this only bounds a loaded machine.
constexpr int kAnswerMs = 10000;

} // namespace

class TestDecodeBudget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { DecodeBudget::setTotal(kTotal); }
    void cleanup()
    {
        QCOMPARE(DecodeBudget::inUse(), 0);
        DecodeBudget::setTotal(0);
    }

    // Decodes that fit go side by side; one that would pass what is left waits until a share comes back.
    void aDecodeWaitsForWhatIsLeft()
    {
        Decode first(60 * kMiB);
        Decode second(30 * kMiB);
        QVERIFY(first.answered(kAnswerMs));
        QVERIFY(second.answered(kAnswerMs));
        QCOMPARE(DecodeBudget::inUse(), 90 * kMiB);
        Decode third(20 * kMiB);
        QTRY_COMPARE(DecodeBudget::waiting(), 1);
        QVERIFY(!third.answered(kWaitedMs));
        second.letGo();
        QVERIFY(third.answered(kAnswerMs));
        QVERIFY(third.granted());
        QCOMPARE(DecodeBudget::inUse(), 80 * kMiB);
    }

    // One that costs more than the whole waits until no other decodes, runs alone, and holds back the rest.
    void aDecodeLargerThanTheWholeRunsAlone()
    {
        Decode small(10 * kMiB);
        QVERIFY(small.answered(kAnswerMs));
        Decode huge(3 * kTotal);
        QTRY_COMPARE(DecodeBudget::waiting(), 1);
        QVERIFY(!huge.answered(kWaitedMs));
        small.letGo();
        QVERIFY(huge.answered(kAnswerMs));
        QVERIFY(huge.granted());
        QCOMPARE(DecodeBudget::inUse(), kTotal);
        Decode after(1 * kMiB);
        QTRY_COMPARE(DecodeBudget::waiting(), 1);
        QVERIFY(!after.answered(kWaitedMs));
        huge.letGo();
        QVERIFY(after.answered(kAnswerMs));
    }

    // Turns go in the order asked: a small decode asked later does not pass a large one waiting.
    void turnsGoInTheOrderAsked()
    {
        Decode holder(60 * kMiB);
        QVERIFY(holder.answered(kAnswerMs));
        Decode large(70 * kMiB);
        QTRY_COMPARE(DecodeBudget::waiting(), 1);
        Decode small(10 * kMiB);
        QTRY_COMPARE(DecodeBudget::waiting(), 2);
        QVERIFY(!small.answered(kWaitedMs));
        holder.letGo();
        QVERIFY(large.answered(kAnswerMs));
        QVERIFY(small.answered(kAnswerMs));
        QCOMPARE(DecodeBudget::inUse(), 80 * kMiB);
    }

    // A decode no longer wanted gives its turn up, and the one behind it goes on.
    void anAbandonedWaitGivesItsTurnUp()
    {
        Decode holder(90 * kMiB);
        QVERIFY(holder.answered(kAnswerMs));
        std::atomic<bool> abandon = false;
        Decode unwanted(50 * kMiB, [&abandon] { return abandon.load(); });
        QTRY_COMPARE(DecodeBudget::waiting(), 1);
        Decode behind(5 * kMiB);
        QTRY_COMPARE(DecodeBudget::waiting(), 2);
        QVERIFY(!behind.answered(kWaitedMs));
        abandon = true;
        QVERIFY(unwanted.answered(kAnswerMs));
        QVERIFY(!unwanted.granted());
        QVERIFY(behind.answered(kAnswerMs));
        QVERIFY(behind.granted());
    }

    // A progressive JPEG costs its coefficients besides its picture at the size it is decoded; a PNG is
    // decoded whole whatever size is asked.
    void costsFollowHowThePictureIsDecoded()
    {
        const QString jpeg = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/photo.jpg"),
                                                  TestMedia::noiseJpeg(QSize(1600, 1200), true));
        JpegReader jpegReader(jpeg, 0);
        // 200 x 150 blocks of brightness and two of 100 x 75 of colour.
        const qint64 coefficients = (200 * 150 + 2 * 100 * 75) * 128;
        QCOMPARE(DecodeBudget::costOf(jpegReader), coefficients + 1600 * 1200 * 4);
        // An eighth (200 x 150) covers 160 x 120; the picture asked for besides it.
        jpegReader.setScaledSize(QSize(160, 120));
        QCOMPARE(DecodeBudget::costOf(jpegReader), coefficients + 200 * 150 * 4 + 160 * 120 * 4);
        // Three eighths are 600 x 450 exactly: no picture besides it.
        jpegReader.setScaledSize(QSize(600, 450));
        QCOMPARE(DecodeBudget::costOf(jpegReader), coefficients + 600 * 450 * 4);
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QString png = TestEnvironment::home() + QStringLiteral("/page.png");
        QVERIFY(picture.save(png));
        QImageReader pngReader(png);
        QCOMPARE(DecodeBudget::costOf(pngReader, QSize(160, 120)), 1600 * 1200 * 4 + 160 * 120 * 4);
    }

    // As the application ends: a decode waiting gives up, and none starts after.
    void closingRefusesTheWaitingAndTheLater()
    {
        Decode holder(90 * kMiB);
        QVERIFY(holder.answered(kAnswerMs));
        Decode waiting(50 * kMiB);
        QTRY_COMPARE(DecodeBudget::waiting(), 1);
        DecodeBudget::close();
        QVERIFY(waiting.answered(kAnswerMs));
        QVERIFY(!waiting.granted());
        Decode later(1 * kMiB);
        QVERIFY(later.answered(kAnswerMs));
        QVERIFY(!later.granted());
        holder.letGo();
        QVERIFY(holder.finished(kAnswerMs));
    }
};

QUILLO_TEST_MAIN(TestDecodeBudget)
#include "tst_DecodeBudget.moc"
