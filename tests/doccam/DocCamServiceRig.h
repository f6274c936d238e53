#pragma once

#include "LumoVisionImpl.h"
#include "MessageBoxScript.h"
#include "VirtualCameraProfile.h"

#include <QObject>
#include <QStringList>

class VirtualDocCam;

// A document-camera service over virtual cameras, with every message box answered and recorded, and short
// waits. Gives everything back when it goes: the service, the cameras and their deferred deletions, so the
// next test starts from nothing.
class DocCamServiceRig
{
public:
    // The service's wait for a still in tests, the rig's default: long enough for a virtual still
    // (kStillDelayMs, then drawn on the pool beside the live stream) to arrive before it on a loaded machine, in
    // this build, so that a request ends with its still rather than at a time-out.
    static int stillTimeoutMs();
    // For a test in which no still comes and which waits for the time-out, or waits it out to see that none
    // follows: short, so that those waits are.
    static int noStillTimeoutMs();
    static constexpr int kRetryMs = 50;
    static constexpr int kStillDelayMs = 20;

    explicit DocCamServiceRig(int hqTimeoutMs = stillTimeoutMs());
    ~DocCamServiceRig();
    DocCamServiceRig(const DocCamServiceRig &) = delete;
    DocCamServiceRig &operator=(const DocCamServiceRig &) = delete;

    static VirtualCameraProfile profile(const QString &name, const QSize &size = QSize(640, 480));
    VirtualDocCam *plug(const QString &name);
    VirtualDocCam *plug(const VirtualCameraProfile &profile);
    LumoVisionImpl *start();
    // Plugs the camera, starts the service and waits until the camera shows and its opening reports are
    // in; null when it does not open.
    VirtualDocCam *open(const VirtualCameraProfile &profile);
    // The named camera is open and its live view holds a picture.
    bool waitOpen(const QString &name);

    // The service's wait for a still in this rig.
    const int hqTimeoutMs;
    LumoVisionImpl *service = nullptr;
    MessageBoxScript boxes;
};

// Every signal of the service as a line of text ("brightness 60", "status 0x10", ...), in order.
class ServiceSignalLog
{
public:
    explicit ServiceSignalLog(LumoVisionIntf *service);
    QStringList lines;
    QStringList take();

private:
    QObject m_context;
};
