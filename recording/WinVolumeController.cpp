/*
 * Reads and sets line volumes through a MixerBackend and resolves a stored microphone name to a
 * capture device id. Each line gets a "known" flag once a read finds it, and setVolume acts only
 * on known lines, so reads must come before sets. openMixers replaces the mixer and clears those
 * flags. All mixer access runs under one recursive mutex, which the default input list locks again
 * from inside openMixers.
 */
#include "WinVolumeController.h"

#include "SettingImpl.h"

namespace {

// The server's own names for its default devices.
const QByteArray kDefaultSink = QByteArrayLiteral("@DEFAULT_SINK@");
const QByteArray kDefaultSource = QByteArrayLiteral("@DEFAULT_SOURCE@");

} // namespace

std::shared_ptr<WinVolumeController> WinVolumeController::instance()
{
    // A weak pointer lets the controller end with its last holder; a later call then makes a fresh
    // one with a new mixer.
    static std::weak_ptr<WinVolumeController> current;
    std::shared_ptr<WinVolumeController> controller = current.lock();
    if (!controller) {
        controller = std::make_shared<WinVolumeController>();
        current = controller;
    }
    return controller;
}

WinVolumeController::WinVolumeController(MixerFactory mixers, InputList inputs)
    : m_mixerFactory(mixers ? std::move(mixers) : MixerFactory(&MixerBackend::create))
    , m_inputs(inputs ? std::move(inputs) : InputList([this] { return mixerInputs(); }))
{
    // With the default input list, mixerInputs locks this same mutex again from openMixers; the
    // recursive mutex allows that.
    QMutexLocker locker(&m_mutex);
    openMixers();
}

void WinVolumeController::openMixers()
{
    // The mixer first: it lists the capture devices when no list was given.
    m_mixer = m_mixerFactory();
    m_longNames.clear();
    for (const AudioInput &input : m_inputs())
        m_longNames.append(input.description);
    // After a new mixer every line must be read again before setVolume will change it.
    m_speakersKnown = m_waveInKnown = m_sourceKnown = false;
}

void WinVolumeController::reopenMixers()
{
    QMutexLocker locker(&m_mutex);
    openMixers();
}

QStringList WinVolumeController::deviceLongNames() const
{
    QMutexLocker locker(&m_mutex);
    return m_longNames;
}

int WinVolumeController::deviceCount() const
{
    return int(m_inputs().size());
}

QList<AudioInput> WinVolumeController::mixerInputs() const
{
    QMutexLocker locker(&m_mutex);
    return m_mixer ? m_mixer->inputs() : QList<AudioInput>();
}

// Finds the configured microphone: the device of that id, or else the one device whose product name occurs
// in the configured name.
bool WinVolumeController::lookUpSource(const QString &configured)
{
    QByteArray found;
    int matches = 0;
    for (const AudioInput &input : m_inputs()) {
        // An exact id match wins over any name match and ends the search.
        if (input.id == configured.toUtf8()) {
            found = input.id;
            matches = 1;
            break;
        }
        // The configured string contains the device's first 31 description characters; two devices
        // sharing those characters give matches 2, which is cleared below.
        if (configured.contains(input.description.left(kProductNameLength), Qt::CaseSensitive)) {
            found = input.id;
            ++matches;
        }
    }
    // Two devices of one name: the volume of either could be the wrong one's.
    if (matches != 1)
        found.clear();
    quint32 value = 0;
    // Recorded even when nothing matched; because m_sourceKnown is then false, the next SOURCE
    // read looks the device up again.
    m_resolvedSource = configured;
    // A set must not reach the microphone that was configured before.
    m_sourceKnown = !found.isEmpty() && m_mixer->volume(MixerBackend::Device::Source, found, &value);
    if (m_sourceKnown)
        m_sourceId = found;
    return m_sourceKnown;
}

uint WinVolumeController::getVolume(int type)
{
    QMutexLocker locker(&m_mutex);
    quint32 value = 0;
    switch (type) {
    case SPEAKERS:
        // Once found, the line stays known even if a later read fails; that read still returns 0.
        m_speakersKnown = m_mixer->volume(MixerBackend::Device::Sink, kDefaultSink, &value) || m_speakersKnown;
        return value;
    case WAVE_IN:
        m_waveInKnown = m_mixer->volume(MixerBackend::Device::Source, kDefaultSource, &value) || m_waveInKnown;
        return value;
    case SOURCE: {
        SettingIntf *settings = SettingImpl::getInstance();
        const QString configured = settings->getAudioSource();
        settings->release();
        // A new setting or a device not yet found forces a lookup; otherwise the cached m_sourceId
        // is read directly.
        if ((configured != m_resolvedSource || !m_sourceKnown) && !lookUpSource(configured))
            return 0;
        return m_mixer->volume(MixerBackend::Device::Source, m_sourceId, &value) ? value : 0;
    }
    default:
        return 0;
    }
}

void WinVolumeController::setVolume(uint value, int type)
{
    QMutexLocker locker(&m_mutex);
    if (type == SPEAKERS && m_speakersKnown)
        m_mixer->setVolume(MixerBackend::Device::Sink, kDefaultSink, value);
    else if (type == WAVE_IN && m_waveInKnown)
        m_mixer->setVolume(MixerBackend::Device::Source, kDefaultSource, value);
    else if (type == SOURCE && m_sourceKnown)
        m_mixer->setVolume(MixerBackend::Device::Source, m_sourceId, value);
}

QByteArray WinVolumeController::inputId(const QString &name, const QList<AudioInput> &inputs)
{
    if (name.isEmpty())
        return QByteArray();
    for (const AudioInput &input : inputs) {
        if (input.id == name.toUtf8())
            return input.id;
    }
    QByteArray found;
    // Only reached when no id matches; a full-description or product-name match, ignoring case, is
    // taken only if unique.
    for (const AudioInput &input : inputs) {
        if (input.description.compare(name, Qt::CaseInsensitive) != 0
            && input.description.left(kProductNameLength).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Two microphones of one description: taking either could record the wrong room.
        if (!found.isEmpty())
            return QByteArray();
        found = input.id;
    }
    return found;
}

QList<AudioInput> WinVolumeController::systemInputs()
{
    // If nothing else holds the controller, this makes one, opens its mixer, and drops it again on
    // return.
    return instance()->inputs();
}
