#include "PlaybackSoundPacing.h"

#include "MediaBackend.h"
#include "VideoLog.h"

#include <QByteArray>
#include <QMutex>

#include <utility>

namespace {

// Set on every element a bin takes in that has the sound sink's correction setting; its value "none" is
// the sink's own name for leaving the sound at the card's pace. The sound then drifts from the picture by
// the gap between the sound card's clock and the system clock: a common sound card's crystal keeps within
// 50 ppm, 3 ms a minute. Sound ahead of the picture is noticed from 45 ms (ITU-R BT.1359), so this holds
// for files of up to 15 minutes (45 ms / 50 ppm = 900 s): every file the program records, as a recording
// goes on in a new file after 14.5 minutes (WinAVIRecordingImpl::kSegmentMs, 43.5 ms at most). A longer
// file from elsewhere may end further apart, 180 ms after an hour.
constexpr const char *kCorrectionProperty = "slave-method";
constexpr const char *kNoCorrection = "none";

gboolean onElementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    // Arguments: the bin, then the element added to it.
    if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1]))
        return TRUE;
    auto *element = static_cast<GObject *>(g_value_get_object(&values[1]));
    if (!element)
        return TRUE;
    GParamSpec *spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), kCorrectionProperty);
    if (!spec || !G_IS_PARAM_SPEC_ENUM(spec))
        return TRUE;
    if (const GEnumValue *none = g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(spec)->enum_class, kNoCorrection))
        g_object_set(element, kCorrectionProperty, none->value, nullptr);
    // Kept for every later element.
    return TRUE;
}

} // namespace

void PlaybackSoundPacing::install()
{
    static QMutex mutex;
    static bool done = false;
    static bool warned = false;
    QMutexLocker locker(&mutex);
    if (done)
        return;
    const QByteArray backend = MediaBackend::loaded();
    if (backend.isEmpty()) {
        if (!std::exchange(warned, true))
            videoLog(LogSystem::LOG_WARNING, "PlaybackSoundPacing::install - no media backend is loaded yet");
        return;
    }
    // The backend of a process does not change: whatever is found now holds for its later players.
    done = true;
    // The backend whose sound sink has that setting.
    if (backend != MediaBackend::kGStreamer) {
        videoLog(LogSystem::LOG_NOTICE,
                 "PlaybackSoundPacing::install - the %s media backend plays: its sound is left "
                 "at that backend's own pace",
                 backend.constData());
        return;
    }
    if (!MediaBackend::addElementHook(&onElementAdded))
        videoLog(LogSystem::LOG_WARNING,
                 "PlaybackSoundPacing::install - the %s media backend plays without its bins' signal: "
                 "its sound sinks keep their correction",
                 backend.constData());
}
