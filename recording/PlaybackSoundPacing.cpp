#include "PlaybackSoundPacing.h"

#include "VideoLog.h"

#include <QByteArray>
#include <QMutex>

#include <glib-object.h>
#include <link.h>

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
// The backend whose sound sink has that setting.
constexpr const char *kPacedBackend = "gstreamer";
// A media backend is the plugin lib<name>mediaplugin.so in the plugins' multimedia folder.
constexpr const char *kBackendFolder = "/multimedia/lib";
constexpr const char *kBackendSuffix = "mediaplugin.so";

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

// The name of the media backend whose plugin the process has loaded ("gstreamer", "ffmpeg"); empty while
// none is. Qt tells it nowhere public, and the plugin loaded is the one that plays, whatever chose it.
QByteArray loadedMediaBackend()
{
    QByteArray backend;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            const QByteArray path(info->dlpi_name);
            const qsizetype folder = path.lastIndexOf(kBackendFolder);
            if (folder < 0 || !path.endsWith(kBackendSuffix))
                return 0;
            const qsizetype start = folder + qsizetype(qstrlen(kBackendFolder));
            *static_cast<QByteArray *>(found) = path.mid(start,
                                                         path.size() - start - qsizetype(qstrlen(kBackendSuffix)));
            return 1;
        },
        &backend);
    return backend;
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
    const QByteArray backend = loadedMediaBackend();
    if (backend.isEmpty()) {
        if (!std::exchange(warned, true))
            videoLog(LogSystem::LOG_WARNING, "PlaybackSoundPacing::install - no media backend is loaded yet");
        return;
    }
    // The backend of a process does not change: whatever is found now holds for its later players.
    done = true;
    if (backend != kPacedBackend) {
        videoLog(LogSystem::LOG_NOTICE,
                 "PlaybackSoundPacing::install - the %s media backend plays: its sound is left "
                 "at that backend's own pace",
                 backend.constData());
        return;
    }
    const GType bin = g_type_from_name("GstBin");
    // A signal is found only on a class that exists; the reference is kept for the process's life, as the
    // framework keeps its own.
    if (bin != 0)
        g_type_class_ref(bin);
    const guint elementAdded = bin != 0 ? g_signal_lookup("element-added", bin) : 0;
    if (elementAdded == 0) {
        videoLog(LogSystem::LOG_WARNING,
                 "PlaybackSoundPacing::install - the %s media backend plays without its bins' signal: "
                 "its sound sinks keep their correction",
                 backend.constData());
        return;
    }
    g_signal_add_emission_hook(elementAdded, 0, onElementAdded, nullptr, nullptr);
}
