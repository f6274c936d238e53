/*
 * Stands in for the recorder: each call is passed by its name to record or respond, and the
 * setters store an answer under a name before emitting the matching change signal. Calls that hand
 * back file lists read them from a second answer named after the call with ".files" appended.
 */
#include "RecordingFake.h"

void RecordingFake::setActionStatus(uint status)
{
    // The answer is stored before the signal, so a slot that calls actionStatus() while handling
    // it gets the new status rather than the old one.
    provideAnswer(QStringLiteral("actionStatus"), status);
    emit actionStatusChanged(status);
}

void RecordingFake::setAudioSources(const QList<QString> &sources)
{
    provideAnswer(QStringLiteral("audioSources"), sources);
    emit audioSourcesChanged(sources);
}

void RecordingFake::release()
{
    record("release");
}
int RecordingFake::startRecording()
{
    return respond<int>("startRecording");
}

void RecordingFake::prepareRecording()
{
    record("prepareRecording");
}

void RecordingFake::cancelPreparedRecording()
{
    record("cancelPreparedRecording");
}

int RecordingFake::stopRecording(QList<QString> *files)
{
    const int result = respond<int>("stopRecording");
    // The files answer is read only when a list is asked for; with a null pointer only the result
    // comes back.
    if (files)
        *files = answer<QList<QString>>("stopRecording.files");
    return result;
}

int RecordingFake::pauseRecording()
{
    return respond<int>("pauseRecording");
}
int RecordingFake::resumeRecording()
{
    return respond<int>("resumeRecording");
}
bool RecordingFake::getMute()
{
    return respond<bool>("getMute");
}
int RecordingFake::setMute(bool mute)
{
    // The mute flag is passed along with the call's name as its argument list.
    return respond<int>("setMute", {mute});
}
uint RecordingFake::getVolume()
{
    return respond<uint>("getVolume");
}
int RecordingFake::setVolume(uint percent)
{
    return respond<int>("setVolume", {percent});
}
int RecordingFake::startAudioMonitor()
{
    return respond<int>("startAudioMonitor");
}
void RecordingFake::stopAudioMonitor()
{
    record("stopAudioMonitor");
}

int RecordingFake::confirmExitWhileRecording(QList<QString> *files)
{
    const int result = respond<int>("confirmExitWhileRecording");
    if (files)
        *files = answer<QList<QString>>("confirmExitWhileRecording.files");
    return result;
}

QList<QString> RecordingFake::audioSources()
{
    return respond<QList<QString>>("audioSources");
}

QList<QString> RecordingFake::audioSourceNames()
{
    // The list stored by setAudioSources is handed to respond as a further argument, read afresh
    // at every call.
    return respond<QList<QString>>("audioSourceNames", {}, answer<QList<QString>>("audioSources"));
}
uint RecordingFake::actionStatus()
{
    return respond<uint>("actionStatus");
}

void RecordingFake::finishBeforeEnd()
{
    record("finishBeforeEnd");
}
