#include "DecoderGuard.h"

#include "MediaBackend.h"
#include "PictureSizeWatch.h"
#include "VideoFrameCheck.h"
#include "VideoLog.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <gst/gst.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// The state of one decoder, kept on the decoder element and gone with it.
constexpr const char *kStateKey = "quillo-decoder-guard";

// How long a decoder waiting for its pictures to come back sleeps before it looks again whether its pipeline
// is being flushed or torn down; a picture that comes back wakes it at once.
constexpr unsigned long kInFlightWaitSliceMs = 20;

// The decoder's pictures still held after it: in the queues and the sink behind it, the player's current
// frame and the frame grabber's conversion. Shared with each picture's mark, which may outlive the decoder.
struct InFlight
{
    QMutex mutex;
    QWaitCondition returned;
    int count = 0;
};

// The mark on a picture the decoder gave out, gone with the picture.
struct InFlightMeta
{
    GstMeta meta;
    std::shared_ptr<InFlight> *inFlight;
};

gboolean initInFlightMeta(GstMeta *meta, gpointer, GstBuffer *)
{
    reinterpret_cast<InFlightMeta *>(meta)->inFlight = nullptr;
    return TRUE;
}

void freeInFlightMeta(GstMeta *meta, GstBuffer *)
{
    auto *mark = reinterpret_cast<InFlightMeta *>(meta);
    if (!mark->inFlight)
        return;
    InFlight &inFlight = **mark->inFlight;
    {
        QMutexLocker locker(&inFlight.mutex);
        --inFlight.count;
    }
    inFlight.returned.wakeAll();
    delete std::exchange(mark->inFlight, nullptr);
}

const GstMetaInfo *inFlightMetaInfo()
{
    static const GstMetaInfo *const info = [] {
        static const gchar *tags[] = {nullptr};
        const GType api = gst_meta_api_type_register("QuilloInFlightPictureAPI", tags);
        // No transform: the elements after the decoder here pass its pictures on as they are; a copy one made
        // would not be counted.
        return gst_meta_register(api, "QuilloInFlightPicture", sizeof(InFlightMeta), initInFlightMeta, freeInFlightMeta,
                                 nullptr);
    }();
    return info;
}

struct GuardState
{
    // Touched on the decoder's input thread only (caps and buffers arrive in order there).
    std::unique_ptr<PictureSizeWatch> watch;
    // Set on either side, read on both.
    std::atomic_bool stopped{false};
    // How many of its pictures the decoder may have out at once, for the size it decodes; 0 for no bound.
    std::atomic_int mostInFlight{0};
    const std::shared_ptr<InFlight> inFlight = std::make_shared<InFlight>();
};

// The codec FFmpeg's parsers know the stream by, from its caps; AV_CODEC_ID_NONE for one not followed.
AVCodecID codecOf(const GstStructure *caps)
{
    const QByteArray name(gst_structure_get_name(caps));
    int version = 0;
    if (name == "video/x-h264")
        return AV_CODEC_ID_H264;
    if (name == "video/x-h265")
        return AV_CODEC_ID_HEVC;
    if (name == "video/x-vp8")
        return AV_CODEC_ID_VP8;
    if (name == "video/x-av1")
        return AV_CODEC_ID_AV1;
    if (name == "video/x-xvid")
        return AV_CODEC_ID_MPEG4;
    // DivX 3 is Microsoft's MPEG-4, whose parser reports no size.
    if (name == "video/x-divx" && gst_structure_get_int(caps, "divxversion", &version))
        return version >= 4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_NONE;
    if (name == "video/mpeg" && gst_structure_get_int(caps, "mpegversion", &version)) {
        switch (version) {
        case 1:
            return AV_CODEC_ID_MPEG1VIDEO;
        case 2:
            return AV_CODEC_ID_MPEG2VIDEO;
        case 4:
            return AV_CODEC_ID_MPEG4;
        default:
            return AV_CODEC_ID_NONE;
        }
    }
    return AV_CODEC_ID_NONE;
}

QSize sizeOf(const GstStructure *caps)
{
    int width = 0;
    int height = 0;
    gst_structure_get_int(caps, "width", &width);
    gst_structure_get_int(caps, "height", &height);
    return QSize(width, height);
}

// Stops the decoder's input for good and fails the playback through the framework's bus, as a broken file
// would.
void stop(GstElement *decoder, GuardState *state, const QSize &picture, const char *where)
{
    if (state->stopped.exchange(true))
        return;
    videoLog(LogSystem::LOG_ERROR, "DecoderGuard - %s: a picture of %dx%d %s, past the largest played; stopped",
             GST_ELEMENT_NAME(decoder), picture.width(), picture.height(), where);
    GError *error = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE,
                                "The picture grows to %dx%d, past the largest this program plays", picture.width(),
                                picture.height());
    gst_element_post_message(decoder, gst_message_new_error(GST_OBJECT(decoder), error, nullptr));
    g_error_free(error);
}

// The stream as it enters the decoder: its caps (codec, set-up, size) and each compressed picture.
GstPadProbeReturn onInput(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstElement *decoder = GST_PAD_PARENT(pad);
    auto *state = decoder ? static_cast<GuardState *>(g_object_get_data(G_OBJECT(decoder), kStateKey)) : nullptr;
    if (!state)
        return GST_PAD_PROBE_OK;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        if (state->stopped)
            return GST_PAD_PROBE_DROP;
        if (!state->watch || !state->watch->follows())
            return GST_PAD_PROBE_OK;
        GstMapInfo map;
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        const bool fits = state->watch->feed(map.data, int(qMin<gsize>(map.size, G_MAXINT)));
        gst_buffer_unmap(buffer, &map);
        if (fits)
            return GST_PAD_PROBE_OK;
        stop(decoder, state, state->watch->lastSize(), "announced in its stream");
        return GST_PAD_PROBE_DROP;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure *structure = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    if (!structure)
        return GST_PAD_PROBE_OK;
    const QSize picture = sizeOf(structure);
    if (!VideoFrameCheck::withinLargest(picture.width(), picture.height()))
        stop(decoder, state, picture, "claimed by its stream");
    // Before the decoder takes the caps: a decoder of the framework's FFmpeg opens its codec, with its
    // threads, as they arrive.
    const int threads = DecoderGuard::threadsFor(picture);
    if (threads > 0 && g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "max-threads"))
        g_object_set(decoder, "max-threads", threads, nullptr);
    const unsigned char *setup = nullptr;
    int setupSize = 0;
    GstMapInfo map{};
    GstBuffer *codecData = nullptr;
    if (const GValue *value = gst_structure_get_value(structure, "codec_data"); value && GST_VALUE_HOLDS_BUFFER(value))
        codecData = gst_value_get_buffer(value);
    if (codecData && gst_buffer_map(codecData, &map, GST_MAP_READ)) {
        setup = map.data;
        setupSize = int(qMin<gsize>(map.size, G_MAXINT));
    }
    state->watch = std::make_unique<PictureSizeWatch>(codecOf(structure), setup, setupSize);
    if (setup)
        gst_buffer_unmap(codecData, &map);
    return GST_PAD_PROBE_OK;
}

// The pictures as the decoder announces them: the last word for codecs whose packets say nothing of their size.
GstPadProbeReturn onOutput(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstElement *decoder = GST_PAD_PARENT(pad);
    auto *state = decoder ? static_cast<GuardState *>(g_object_get_data(G_OBJECT(decoder), kStateKey)) : nullptr;
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!state || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    if (!caps || gst_caps_get_size(caps) == 0)
        return GST_PAD_PROBE_OK;
    const QSize picture = sizeOf(gst_caps_get_structure(caps, 0));
    state->mostInFlight = DecoderGuard::picturesInFlight(picture);
    if (VideoFrameCheck::withinLargest(picture.width(), picture.height()))
        return GST_PAD_PROBE_OK;
    // Nothing of that size goes further down, where it would be converted and copied again.
    stop(decoder, state, picture, "decoded");
    return GST_PAD_PROBE_DROP;
}

// Each picture the decoder gives out while its pictures are large: it first waits until fewer than the bound
// are held after it, and marks the picture so that its going is counted. The decoder has made the picture
// before it waits: one more than the bound is what it holds at most.
GstPadProbeReturn onPicture(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstElement *decoder = GST_PAD_PARENT(pad);
    auto *state = decoder ? static_cast<GuardState *>(g_object_get_data(G_OBJECT(decoder), kStateKey)) : nullptr;
    const int most = state ? state->mostInFlight.load() : 0;
    if (most <= 0)
        return GST_PAD_PROBE_OK;
    InFlight &inFlight = *state->inFlight;
    {
        QMutexLocker locker(&inFlight.mutex);
        // A flushing pad is a seek or the pipeline's end, which the pictures held need not outlast.
        const QDeadlineTimer giveUp(DecoderGuard::kInFlightWaitMostMs);
        while (inFlight.count >= most && !GST_PAD_IS_FLUSHING(pad) && !giveUp.hasExpired())
            inFlight.returned.wait(&inFlight.mutex, kInFlightWaitSliceMs);
        ++inFlight.count;
    }
    // The decoder keeps a reference of its own while it gives a picture out: the mark goes on a copy of the
    // buffer, which shares the picture's memory rather than copying it.
    GstBuffer *picture = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = picture;
    auto *mark = reinterpret_cast<InFlightMeta *>(gst_buffer_add_meta(picture, inFlightMetaInfo(), nullptr));
    if (mark) {
        mark->inFlight = new std::shared_ptr<InFlight>(state->inFlight);
    } else {
        QMutexLocker locker(&inFlight.mutex);
        --inFlight.count;
    }
    return GST_PAD_PROBE_OK;
}

bool isVideoDecoder(GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const char *kind = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return kind && std::strstr(kind, "Decoder") && std::strstr(kind, "Video");
}

void guard(GstElement *decoder)
{
    GstPad *input = gst_element_get_static_pad(decoder, "sink");
    GstPad *output = gst_element_get_static_pad(decoder, "src");
    if (input && output) {
        g_object_set_data_full(G_OBJECT(decoder), kStateKey, new GuardState,
                               [](gpointer state) { delete static_cast<GuardState *>(state); });
        gst_pad_add_probe(input, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          onInput, nullptr, nullptr);
        gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onOutput, nullptr, nullptr);
        gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_BUFFER, onPicture, nullptr, nullptr);
    } else {
        videoLog(LogSystem::LOG_WARNING, "DecoderGuard - %s has no plain input and output; not guarded",
                 GST_ELEMENT_NAME(decoder));
    }
    if (input)
        gst_object_unref(input);
    if (output)
        gst_object_unref(output);
}

gboolean onElementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    // Arguments: the bin, then the element added to it.
    if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1]))
        return TRUE;
    auto *element = static_cast<GstElement *>(g_value_get_object(&values[1]));
    if (element && GST_IS_ELEMENT(element) && isVideoDecoder(element))
        guard(element);
    // Kept for every later element.
    return TRUE;
}

} // namespace

void DecoderGuard::install()
{
    static QMutex mutex;
    static bool done = false;
    QMutexLocker locker(&mutex);
    if (done)
        return;
    const QByteArray backend = MediaBackend::loaded();
    if (backend.isEmpty())
        return;
    // The backend of a process does not change: whatever is found now holds for its later players.
    done = true;
    if (backend != MediaBackend::kGStreamer) {
        videoLog(LogSystem::LOG_WARNING,
                 "DecoderGuard::install - the %s media backend plays: its decoders are not bounded",
                 backend.constData());
        return;
    }
    if (!MediaBackend::addElementHook(&onElementAdded))
        videoLog(LogSystem::LOG_WARNING, "DecoderGuard::install - no element signal: the decoders are not bounded");
}

int DecoderGuard::picturesInFlight(const QSize &picture)
{
    return qint64(picture.width()) * picture.height() > kManyThreadsPixels ? kLargePicturesInFlight : 0;
}

int DecoderGuard::threadsFor(const QSize &picture)
{
    return qint64(picture.width()) * picture.height() > kManyThreadsPixels ? 1 : 0;
}
