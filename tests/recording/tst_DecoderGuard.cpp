#include "DecoderGuard.h"
#include "FrameGrabCallback.h"
#include "MessageBoxScript.h"
#include "PeakMemory.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "VideoImpl.h"

#include <QFile>
#include <QMediaPlayer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <atomic>
#include <vector>

namespace {

// What playing a growing video's first second may add to the peak before its growth ends it: the small
// pictures and the player's pipeline, about 30 MB here. Its 9000 x 9000 pictures decoded took 930 MB on one
// thread and 3.8 GB on the machine's eight.
constexpr qint64 kGrowingPeakKiB = 192 * 1024;
// What a refused file may add: the look at its streams, 10 MB here.
constexpr qint64 kRefusedPeakKiB = 64 * 1024;
// What playing an 8K video of 4:2:0 colour may add: its 50 MB pictures, four after the decoder at most and
// two it refers to, and the frame grabber's two 133 MB conversions (this one is not scaled to a widget), 630 MB
// here, with 8 copies at once or without. Without the decoder's bound its pictures after it took up to 780 MB
// on an idle machine; on the machine's eight threads the decoder took 1.5 GB more.
constexpr qint64 kEightKPeakKiB = 704 * 1024;
// The 8K file's pictures: one second.
constexpr int kEightKFrames = 25;
// How long an unbounded decoder is given to show that it goes on while every picture it gave out is held: one
// thread decodes a picture of the 8K file each 40 ms here, several in this time on a loaded machine too.
constexpr int kHeldWaitMs = 1000;
static_assert(kHeldWaitMs < DecoderGuard::kInFlightWaitMostMs, "the decoder gives up waiting after that");
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps a shadow of an eighth of what the process touches; its quarantine is made small for
// this test (tests/recording/CMakeLists.txt).
constexpr qint64 kSanitizerShare = kEightKPeakKiB / 8;
#else
constexpr qint64 kSanitizerShare = 0;
#endif

const QSize kSmall(64, 48);
const QSize kGrown(9000, 9000);

} // namespace

// The media framework's decoders play in the window's process: a picture that grows past what the program
// plays ends that playback with the unplayable-video box, before the decoder makes it; a second stream past it
// is refused at once; an 8K picture, the largest played, plays within its bound.
class TestDecoderGuard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QWidget m_parent;
    QString m_growingMp4, m_growingMkv, m_twoStreams, m_eightK;

    // Peak of the process's resident memory added while step runs, in KiB.
    template<typename Step>
    qint64 peakAdded(Step step)
    {
        PeakMemory::restart();
        const qint64 before = PeakMemory::residentKiB();
        step();
        return PeakMemory::peakKiB() - before;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString dir = m_dir.path();
        m_growingMp4 = TestMedia::writeGrowingH264(dir, QStringLiteral("GrowingMp4.avi"), kSmall, kGrown, 3);
        m_growingMkv = TestMedia::writeGrowingH264(dir, QStringLiteral("GrowingMkv.avi"), kSmall, kGrown, 3,
                                                   QStringLiteral("matroska"));
        m_twoStreams = TestMedia::writeTwoStreamH264(dir, QStringLiteral("TwoStreams.avi"), kSmall, kGrown);
        m_eightK = TestMedia::writeH264(dir, QStringLiteral("EightK.avi"), QSize(7680, 4320), kEightKFrames);
        QVERIFY(!m_growingMp4.isEmpty() && !m_growingMkv.isEmpty() && !m_twoStreams.isEmpty() && !m_eightK.isEmpty());
        // The files here answer at once and play: a machine busy with other work must not turn that into a late
        // answer or a stall.
        WinMediaService::setLookWaitForTest(30000);
        WinMediaService::setStallTimeoutForTest(60000);
    }

    void decoderThreadsBySize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("threads");
        QTest::newRow("1080p: its own choice") << QSize(1920, 1080) << 0;
        QTest::newRow("4K: its own choice") << QSize(3840, 2160) << 0;
        QTest::newRow("past 4K: one") << QSize(5120, 2880) << 1;
        QTest::newRow("8K: one") << QSize(7680, 4320) << 1;
    }
    void decoderThreadsBySize()
    {
        QFETCH(QSize, picture);
        QFETCH(int, threads);
        QCOMPARE(DecoderGuard::threadsFor(picture), threads);
    }

    void aGrowingPictureEndsItsPlaybackWithTheBox_data()
    {
        QTest::addColumn<QString>("container");
        QTest::newRow("MP4") << QStringLiteral("mp4");
        QTest::newRow("Matroska") << QStringLiteral("matroska");
    }
    void aGrowingPictureEndsItsPlaybackWithTheBox()
    {
        QFETCH(QString, container);
        const QString video = container == QLatin1String("mp4") ? m_growingMp4 : m_growingMkv;
        MessageBoxScript boxes;
        VideoImpl player(&m_parent);
        QSignalSpy aborted(&player, &VideoIntf::aborted);
        FrameGrabCallback frames;
        frames.setFpsHint(0);
        const qint64 added = peakAdded([&] {
            QCOMPARE(player.attachVideo(video), int(VideoImpl::VIDEO_OK));
            QVERIFY(player.mediaService()->setGrabberCallback(&frames));
            QCOMPARE(player.start(), int(VideoImpl::VIDEO_OK));
            QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), 1, 20000);
        });
        QVERIFY2(added < kGrowingPeakKiB, qPrintable(QStringLiteral("%1 KiB more").arg(added)));
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Can't Play Video!"));
        // The window is told the playback is over, and goes back.
        QTRY_COMPARE(aborted.size(), 1);
        // Its first second played before. Its pictures are converted off the window's thread, which a loaded
        // machine may not have run yet when the box came.
        frames.waitForConversions();
        QCOMPARE(frames.frame().size(), kSmall);
        QCOMPARE(player.actionStatus(), 0u);
        QCOMPARE(player.mediaService()->mediaStatus(), WinMediaService::STATUS_INVALID);
        player.mediaService()->setGrabberCallback(nullptr);
    }

    void aSecondStreamPastTheLargestIsRefusedAtOnce()
    {
        MessageBoxScript boxes;
        VideoImpl player(&m_parent);
        const qint64 added = peakAdded([&] {
            QCOMPARE(player.attachVideo(m_twoStreams), int(VideoImpl::VIDEO_REFUSED));
            QVERIFY(player.start() < 0);
        });
        QVERIFY2(added < kRefusedPeakKiB, qPrintable(QStringLiteral("%1 KiB more").arg(added)));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Can't Play Video!"));
    }

    void anEightKVideoPlaysWithinItsBound()
    {
        MessageBoxScript boxes;
        VideoImpl player(&m_parent);
        QSignalSpy ended(&player, &VideoIntf::ended);
        FrameGrabCallback frames;
        frames.setFpsHint(0);
        const qint64 added = peakAdded([&] {
            QCOMPARE(player.attachVideo(m_eightK), int(VideoImpl::VIDEO_OK));
            QVERIFY(player.mediaService()->setGrabberCallback(&frames));
            QCOMPARE(player.start(), int(VideoImpl::VIDEO_OK));
            // Its second, several times over on a loaded machine: one thread decodes it.
            QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
        });
        qInfo("An 8K video played: %lld KiB more at its peak", added);
        QVERIFY2(added < kEightKPeakKiB + kSanitizerShare, qPrintable(QStringLiteral("%1 KiB more").arg(added)));
        QVERIFY(frames.hasFrame() || frames.conversions() > 0);
        QCOMPARE(boxes.shown().size(), 0);
        player.mediaService()->setGrabberCallback(nullptr);
    }

    // Behind a sink that holds every picture it gets (what a slow sink and frame grabber on a loaded machine
    // come to), the decoder of 8K pictures waits for one to go before it gives out more than its bound, and
    // goes on once they go; unbounded, its pool made a picture of 50 MB for each one held.
    void largePicturesHeldAfterTheDecoderHoldItBack()
    {
        // The guard goes into the media framework once a player has loaded it.
        QMediaPlayer loader;
        DecoderGuard::install();
        struct Held
        {
            std::atomic<int> arrived{0};
            std::atomic_bool holding{true};
            // On the sink's streaming thread while holding; after that, here (the decoder waits meanwhile).
            std::vector<GstBuffer *> pictures;
        } held;
        const QByteArray description =
            "filesrc name=source ! decodebin ! fakesink name=sink sync=false signal-handoffs=true";
        GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
        QVERIFY(pipeline);
        GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        const auto teardown = qScopeGuard([&] {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            for (GstBuffer *picture : held.pictures)
                gst_buffer_unref(picture);
            gst_object_unref(source);
            gst_object_unref(sink);
            gst_object_unref(pipeline);
        });
        g_object_set(source, "location", QFile::encodeName(m_eightK).constData(), nullptr);
        // Held until let go below; a few past the bound at most, so that an unbounded decoder costs this test
        // no more than they do.
        constexpr int kHeldAtMost = DecoderGuard::kLargePicturesInFlight + 2;
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *picture, GstPad *, gpointer data) {
                             auto *sinkHeld = static_cast<Held *>(data);
                             if (sinkHeld->holding && sinkHeld->pictures.size() < size_t(kHeldAtMost))
                                 sinkHeld->pictures.push_back(gst_buffer_ref(picture));
                             ++sinkHeld->arrived;
                         }),
                         &held);
        QCOMPARE_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        QTRY_COMPARE_WITH_TIMEOUT(held.arrived.load(), DecoderGuard::kLargePicturesInFlight, 30000);
        QTest::qWait(kHeldWaitMs);
        QCOMPARE(held.arrived.load(), DecoderGuard::kLargePicturesInFlight);
        // Once they go, the rest of the file follows.
        held.holding = false;
        for (GstBuffer *picture : std::exchange(held.pictures, {}))
            gst_buffer_unref(picture);
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *end = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        QVERIFY(end);
        const GstMessageType ended = GST_MESSAGE_TYPE(end);
        gst_message_unref(end);
        gst_object_unref(bus);
        QCOMPARE(ended, GST_MESSAGE_EOS);
        QCOMPARE(held.arrived.load(), kEightKFrames);
    }
};

QUILLO_TEST_MAIN(TestDecoderGuard)
#include "tst_DecoderGuard.moc"
