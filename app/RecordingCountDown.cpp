#include "RecordingCountDown.h"

#include "RecordingIntf.h"
#include "RecordingStarter.h"

#include <QApplication>
#include <QWidget>

RecordingCountDown::RecordingCountDown(QObject *parent)
    : QObject(parent)
{
}

RecordingCountDown::~RecordingCountDown()
{
    const bool running = static_cast<bool>(m_destroyedWatch);
    release();
    if (running && m_recording)
        m_recording->cancelPreparedRecording();
}

void RecordingCountDown::setRecordingService(RecordingIntf *service)
{
    m_recording = service;
}

void RecordingCountDown::begin(RecordingStarter *overlay)
{
    // One count-down at a time: an earlier one still counting gives way, and what it readied serves this one.
    release();
    m_overlay = overlay;
    m_destroyedWatch = connect(overlay, &QObject::destroyed, this, &RecordingCountDown::overlayDestroyed);
    overlay->show();
    overlay->start();
    if (m_recording)
        m_recording->prepareRecording();
}

bool RecordingCountDown::finish(bool go)
{
    const QRect area = release();
    if (!m_recording)
        return false;
    if (!go) {
        m_recording->cancelPreparedRecording();
        return false;
    }
    if (!area.isEmpty())
        uncover(area);
    return m_recording->startRecording() >= 0;
}

QRect RecordingCountDown::release()
{
    disconnect(m_destroyedWatch);
    m_destroyedWatch = {};
    RecordingStarter *overlay = m_overlay;
    m_overlay.clear();
    if (!overlay)
        return {};
    disconnect(overlay, &RecordingStarter::startRecording, nullptr, nullptr);
    // An overlay that has answered has hidden itself already; one that has not stops counting here.
    overlay->close();
    return overlay->frameGeometry();
}

void RecordingCountDown::overlayDestroyed()
{
    m_destroyedWatch = {};
    m_overlay.clear();
    if (m_recording)
        m_recording->cancelPreparedRecording();
}

void RecordingCountDown::uncover(const QRect &area)
{
    // Without a compositor the screen keeps the overlay's last picture where it stood until the windows
    // beneath have drawn over it, which they would do only on a later pass of the event loop: the first
    // frames would show the count-down's last digit.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QRect covered = area.intersected(window->geometry());
        if (!covered.isEmpty())
            window->repaint(QRect(window->mapFromGlobal(covered.topLeft()), covered.size()));
    }
    // The capture reads the screen through a connection of its own: the server must have taken the overlay
    // away and drawn the windows before it answers that connection's first read.
    QGuiApplication::sync();
}
