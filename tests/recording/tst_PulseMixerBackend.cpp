#include "AudioInputs.h"
#include "PrivateSoundServer.h"
#include "PulseMixerBackend.h"
#include "TestEnvironment.h"

#include <QScopeGuard>
#include <QtTest>

#include <csignal>

namespace {

const QString kLateSource = QStringLiteral("quillo_late_source");

bool listed(const QList<AudioInput> &inputs, const QString &id)
{
    return std::any_of(inputs.cbegin(), inputs.cend(),
                       [&id](const AudioInput &input) { return input.id == id.toUtf8(); });
}

} // namespace

// The sound server's list of microphones through the program's own client, against a server of the test's
// own.
class TestPulseMixerBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!PrivateSoundServer::available())
            QSKIP("needs a sound server to start");
        qputenv("PULSE_SERVER", m_server.address().toUtf8());
    }

    // The server restarted, its sources coming back only while the list is asked for, after the server
    // answered: the list follows the server's announcement of the source, so the source is listed again
    // once the announcement is in, never taken for absent while it is there.
    void aSourceBackLateIsListed()
    {
        QVERIFY2(m_server.start(), "the sound server does not start");
        PulseMixerBackend backend;
        QVERIFY(!listed(backend.inputs(), kLateSource));
        QVERIFY(m_server.end(SIGKILL));
        QVERIFY2(m_server.start(), "the sound server does not start again");
        bool loaded = false;
        PulseMixerBackend::setListHook([&loaded] {
            if (!loaded)
                loaded = AudioInputs::pactl({"load-module", "module-sine-source", "source_name=" + kLateSource,
                                             "rate=8000"});
        });
        const auto unhook = qScopeGuard([] { PulseMixerBackend::setListHook({}); });
        backend.inputs();
        QVERIFY(loaded);
        QVERIFY(QTest::qWaitFor([&backend] { return listed(backend.inputs(), kLateSource); }, 3000));
        QVERIFY(m_server.end(SIGKILL));
    }

private:
    PrivateSoundServer m_server;
};

QUILLO_TEST_MAIN(TestPulseMixerBackend)
#include "tst_PulseMixerBackend.moc"
