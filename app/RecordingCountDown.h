#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>

class RecordingIntf;
class RecordingStarter;

// The count-down before a recording, as both record buttons run it. The recording is readied while the
// overlay counts (the file, the encoder, the microphone), so that its time starts when the count ends; it
// is started when the count runs out, and given up whenever the count-down ends any other way: cancelled,
// its overlay destroyed without an answer (with the window it belongs to), or this object destroyed first
// (with the strip that owns it). A microphone opened for a count-down never stays open after it.
class RecordingCountDown : public QObject
{
    Q_OBJECT

public:
    explicit RecordingCountDown(QObject *parent = nullptr);
    // Ends a count-down still running: its overlay closes without reaching anyone, and what it readied is
    // given up.
    ~RecordingCountDown() override;

    // Kept, not owned; it must outlive this object.
    void setRecordingService(RecordingIntf *service);

    // Shows the overlay, placed by the caller, starts its count and readies the recording. The caller
    // connects the overlay's answer and hands it on to finish().
    void begin(RecordingStarter *overlay);

    // The count-down's answer. For true the readied recording starts, once the overlay has left the
    // screen, so that the first frame shows what lay beneath it; for false it is given up. True when a
    // recording started.
    bool finish(bool go);

private:
    // Ends the watch on the overlay and takes it off the screen; an answer it has not given yet reaches
    // nobody. Gives back where it stood, or an empty rectangle when there was none.
    QRect release();
    void overlayDestroyed();
    // Has the program's own windows beneath the area draw themselves again and waits until the window
    // system has put that on the screen.
    static void uncover(const QRect &area);

    RecordingIntf *m_recording = nullptr;
    QPointer<RecordingStarter> m_overlay;
    QMetaObject::Connection m_destroyedWatch;
};
