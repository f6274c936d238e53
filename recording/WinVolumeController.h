#pragma once

#include "MixerBackend.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QStringList>

#include <functional>
#include <memory>

// Reads and sets the volume of the microphone chosen for recording (and of the speakers and the default
// input) through the sound server's mixer, and keeps the capture devices' descriptions ("long names").
class WinVolumeController
{
public:
    using MixerFactory = std::function<std::unique_ptr<MixerBackend>()>;
    using InputList = std::function<QList<AudioInput>()>;

    // Line types of getVolume and setVolume.
    enum LineType { SPEAKERS = 0, WAVE_IN = 1, SOURCE = 2 };
    // A capture device's product name is at most this long; its description may be longer.
    static constexpr int kProductNameLength = 31;

    // The process's one controller, made on first use (after the application object exists) and shared by
    // its users: it ends with the last of them, so that its sound-server connection ends before the
    // application object does, never among the statics torn down after main has returned.
    static std::shared_ptr<WinVolumeController> instance();

    // Empty arguments take the sound server's mixer and its list of capture devices.
    explicit WinVolumeController(MixerFactory mixers = {}, InputList inputs = {});

    void reopenMixers();
    QStringList deviceLongNames() const;
    // 0 to 65535; 0 when the line or its volume cannot be read.
    uint getVolume(int type);
    // Changes a line only after a read of the same type has found it.
    void setVolume(uint value, int type);

    // The capture devices now present: how many, and each with its id.
    int deviceCount() const;
    QList<AudioInput> inputs() const { return m_inputs(); }
    // The capture devices the sound server now has, through the process's controller.
    static QList<AudioInput> systemInputs();
    // The id of the input a stored microphone means: the input of that id (what a choice stores), or, for a
    // name stored by an older version, the one input whose description is the name, or whose product name
    // (its first kProductNameLength characters, as the list shows it while no full name was found) is,
    // ignoring case; empty when none is, or when several are and the name cannot tell which. The recording
    // and the level meter both take their input from here, so the meter never shows another microphone than
    // the one the recording would open.
    static QByteArray inputId(const QString &name, const QList<AudioInput> &inputs);

private:
    void openMixers();
    bool lookUpSource(const QString &configured);
    // The capture devices of the mixer held now.
    QList<AudioInput> mixerInputs() const;

    MixerFactory m_mixerFactory;
    InputList m_inputs;
    std::unique_ptr<MixerBackend> m_mixer;
    bool m_speakersKnown = false;
    bool m_waveInKnown = false;
    bool m_sourceKnown = false;
    QByteArray m_sourceId;
    QString m_resolvedSource;
    QStringList m_longNames;
    mutable QRecursiveMutex m_mutex;
};
