#include "PulseMixerBackend.h"

#include "RecordingLog.h"

#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace {

// Rounds of the client's loop one look at what has arrived takes at most: a source's end or suspension
// comes as one or two notices and sound as a packet per fragment, so this takes in all of them, while a
// loop that always had something to dispatch could not hold the caller.
constexpr int kNoticeRounds = 16;

struct VolumeQuery
{
    bool done = false;
    bool found = false;
    pa_cvolume volume{};
};

template<typename Info>
void volumeAnswer(pa_context *, const Info *info, int eol, void *userdata)
{
    auto *query = static_cast<VolumeQuery *>(userdata);
    if (eol != 0) {
        query->done = true;
        return;
    }
    if (info) {
        query->found = true;
        query->volume = info->volume;
    }
}

struct SetQuery
{
    bool done = false;
    bool success = false;
};

void setAnswer(pa_context *, int success, void *userdata)
{
    auto *query = static_cast<SetQuery *>(userdata);
    query->success = success != 0;
    query->done = true;
}

void streamAnswer(pa_stream *, int success, void *userdata)
{
    setAnswer(nullptr, success, userdata);
}

struct SourceListQuery
{
    bool done = false;
    QList<std::pair<quint32, AudioInput>> inputs;
};

void sourceListAnswer(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *query = static_cast<SourceListQuery *>(userdata);
    if (eol != 0) {
        query->done = true;
        return;
    }
    // A monitor gives the sound a program plays, not a microphone's.
    if (info && info->monitor_of_sink == PA_INVALID_INDEX)
        query->inputs.append({info->index, {QByteArray(info->name), QString::fromUtf8(info->description)}});
}

std::function<void()> &listHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

PulseMixerBackend::PulseMixerBackend() = default;

void PulseMixerBackend::setListHook(std::function<void()> hook)
{
    listHook() = std::move(hook);
}

PulseMixerBackend::~PulseMixerBackend()
{
    disconnect();
}

quint32 PulseMixerBackend::toServerVolume(quint32 value)
{
    const double scaled = double(qMin<quint32>(value, 65535)) * PA_VOLUME_NORM / 65535.0;
    return quint32(std::lround(scaled));
}

quint32 PulseMixerBackend::fromServerVolume(quint32 serverVolume)
{
    const double scaled = double(serverVolume) * 65535.0 / PA_VOLUME_NORM;
    return quint32(qMin<long>(std::lround(scaled), 65535));
}

void PulseMixerBackend::disconnect()
{
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    m_inputs.clear();
    m_inputsKnown = false;
    m_subscribed = false;
}

bool PulseMixerBackend::runUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return false;
        if (pa_mainloop_prepare(m_loop, int(remaining * 1000)) < 0 || pa_mainloop_poll(m_loop) < 0
            || pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
    return true;
}

void PulseMixerBackend::takeNotices()
{
    if (!m_loop)
        return;
    // Every notice already here, and no more: the poll does not wait.
    for (int round = 0; round < kNoticeRounds && pa_mainloop_iterate(m_loop, 0, nullptr) > 0; ++round) {}
}

bool PulseMixerBackend::connect(int answerMs)
{
    disconnect();
    m_loop = pa_mainloop_new();
    m_context = m_loop ? pa_context_new(pa_mainloop_get_api(m_loop), "Quillo") : nullptr;
    const bool started = m_context && pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
                         && runUntil(
                             [this] {
                                 const pa_context_state_t state = pa_context_get_state(m_context);
                                 return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                             },
                             answerMs);
    if (!started || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        if (!m_absenceLogged)
            recordingLog(LogSystem::LOG_INFO, "PulseMixerBackend::connect - no sound server answers, no microphones "
                                              "or volumes until one does");
        m_absenceLogged = true;
        disconnect();
        return false;
    }
    if (m_absenceLogged)
        recordingLog(LogSystem::LOG_INFO, "PulseMixerBackend::connect - the sound server answers again");
    m_absenceLogged = false;
    return true;
}

bool PulseMixerBackend::connected()
{
    takeNotices();
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseMixerBackend::reachable()
{
    return connected() || connect();
}

bool PulseMixerBackend::finish(pa_operation *operation, const bool &done)
{
    if (!operation)
        return false;
    const bool answered = runUntil([&done] { return done; });
    if (!answered) {
        // The answer may still come; it must not reach the caller's finished query.
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return answered;
}

bool PulseMixerBackend::volume(Device kind, const QByteArray &name, quint32 *value)
{
    if (!reachable())
        return false;
    VolumeQuery query;
    pa_operation *operation =
        kind == Device::Source
            ? pa_context_get_source_info_by_name(m_context, name.constData(), &volumeAnswer<pa_source_info>, &query)
            : pa_context_get_sink_info_by_name(m_context, name.constData(), &volumeAnswer<pa_sink_info>, &query);
    if (!finish(operation, query.done) || !query.found || !pa_cvolume_valid(&query.volume))
        return false;
    *value = fromServerVolume(pa_cvolume_max(&query.volume));
    return true;
}

bool PulseMixerBackend::setVolume(Device kind, const QByteArray &name, quint32 value)
{
    if (!reachable())
        return false;
    // The new level is laid over the device's own channels, keeping their balance.
    VolumeQuery current;
    pa_operation *lookup =
        kind == Device::Source
            ? pa_context_get_source_info_by_name(m_context, name.constData(), &volumeAnswer<pa_source_info>, &current)
            : pa_context_get_sink_info_by_name(m_context, name.constData(), &volumeAnswer<pa_sink_info>, &current);
    if (!finish(lookup, current.done) || !current.found || !pa_cvolume_valid(&current.volume))
        return false;
    pa_cvolume volume = current.volume;
    pa_cvolume_scale(&volume, toServerVolume(value));
    SetQuery query;
    pa_operation *operation =
        kind == Device::Source
            ? pa_context_set_source_volume_by_name(m_context, name.constData(), &volume, &setAnswer, &query)
            : pa_context_set_sink_volume_by_name(m_context, name.constData(), &volume, &setAnswer, &query);
    return finish(operation, query.done) && query.success;
}

QList<AudioInput> PulseMixerBackend::inputs()
{
    if (!reachable())
        return {};
    if (!m_subscribed) {
        // Sent before the list is asked for, and so in force before it is answered: no change goes unseen.
        pa_context_set_subscribe_callback(
            m_context,
            [](pa_context *, pa_subscription_event_type_t, uint32_t, void *self) {
                auto *backend = static_cast<PulseMixerBackend *>(self);
                backend->m_inputsKnown = false;
                ++backend->m_sourceChanges;
            },
            this);
        if (pa_operation *operation = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(operation);
        m_subscribed = true;
        m_inputsKnown = false;
    }
    if (m_inputsKnown)
        return m_inputs;
    // A change told while the list is on its way may come in with its answer, in the same round of the loop:
    // the list may then be one from before the change, and is asked for again at the next call.
    const quint64 changesBefore = m_sourceChanges;
    SourceListQuery query;
    pa_operation *operation = pa_context_get_source_info_list(m_context, &sourceListAnswer, &query);
    if (operation && listHook()) {
        // The request goes out first, so that the hook acts while its answer is on its way.
        pa_mainloop_iterate(m_loop, 0, nullptr);
        listHook()();
    }
    if (!finish(operation, query.done))
        return m_inputs;
    std::sort(query.inputs.begin(), query.inputs.end(),
              [](const auto &first, const auto &second) { return first.first < second.first; });
    m_inputs.clear();
    for (const auto &input : std::as_const(query.inputs))
        m_inputs.append(input.second);
    m_inputsKnown = m_sourceChanges == changesBefore;
    return m_inputs;
}

pa_stream *PulseMixerBackend::openRecord(const QByteArray &name, quint32 fragmentBytes, int limitMs)
{
    if (!m_context || name.isEmpty())
        return nullptr;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 2};
    pa_stream *stream = pa_stream_new(m_context, "Quillo", &spec, nullptr);
    if (!stream)
        return nullptr;
    // The fragment also sets the source's latency, so that sound reaches the program as it is captured.
    pa_buffer_attr attributes;
    attributes.maxlength = quint32(-1);
    attributes.tlength = quint32(-1);
    attributes.prebuf = quint32(-1);
    attributes.minreq = quint32(-1);
    attributes.fragsize = fragmentBytes;
    const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream, name.constData(), &attributes, flags) == 0) {
        const bool settled = runUntil(
            [stream] {
                const pa_stream_state_t state = pa_stream_get_state(stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            limitMs);
        if (settled && pa_stream_get_state(stream) == PA_STREAM_READY)
            return stream;
        recordingLog(LogSystem::LOG_NOTICE, "PulseMixerBackend::openRecord - %s: %s", name.constData(),
                     settled ? pa_strerror(pa_context_errno(m_context)) : "no answer in time");
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
    return nullptr;
}

bool PulseMixerBackend::unreadSound(pa_stream *stream, int limitMs, qint64 *usec)
{
    SetQuery query;
    pa_operation *operation = pa_stream_update_timing_info(stream, &streamAnswer, &query);
    if (!operation)
        return false;
    runUntil([&query, stream] { return query.done || pa_stream_get_state(stream) != PA_STREAM_READY; }, limitMs);
    // An answer still to come must not reach the finished query.
    if (!query.done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    const pa_timing_info *info = query.done && query.success ? pa_stream_get_timing_info(stream) : nullptr;
    if (!info || info->read_index_corrupt || info->write_index_corrupt)
        return false;
    // What the queue holds beyond the read index, what the source holds yet, less a monitored output's
    // latency, as of the answer; and what was captured since it was current.
    const pa_sample_spec *spec = pa_stream_get_sample_spec(stream);
    const qint64 queued = qMax<qint64>(info->write_index - info->read_index, 0);
    const qint64 unread = qint64(pa_bytes_to_usec(quint64(queued), spec)) + qint64(info->source_usec)
                          - qint64(info->sink_usec) + qint64(pa_timeval_age(&info->timestamp));
    *usec = qMax<qint64>(unread, 0);
    return true;
}

void PulseMixerBackend::waitForEvents(int ms)
{
    if (!m_loop)
        return;
    if (pa_mainloop_prepare(m_loop, ms * 1000) >= 0 && pa_mainloop_poll(m_loop) >= 0)
        pa_mainloop_dispatch(m_loop);
    takeNotices();
}

void PulseMixerBackend::wakeUp()
{
    if (m_loop)
        pa_mainloop_wakeup(m_loop);
}
