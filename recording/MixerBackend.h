#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

// An audio capture device as the recording names it: the sound server's name (the id a recording opens and
// the choice is stored by) and its description.
struct AudioInput
{
    QByteArray id;
    QString description;
};

// The sound server's volume controls, on the scale 0 to 65535 (65535 = the device's nominal full
// volume; louder settings read as 65535), and its capture devices.
class MixerBackend
{
public:
    enum class Device { Sink, Source };

    virtual ~MixerBackend() = default;

    // False when the device is not known or the server does not answer.
    virtual bool volume(Device kind, const QByteArray &name, quint32 *value) = 0;
    virtual bool setVolume(Device kind, const QByteArray &name, quint32 value) = 0;
    // The capture devices in the server's order, the monitors of its outputs left out; none while no server
    // runs.
    virtual QList<AudioInput> inputs() { return {}; }

    // The sound server's mixer; it knows no device while no server answers and connects again once one does.
    static std::unique_ptr<MixerBackend> create();
};
