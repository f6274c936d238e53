#include "PictureSizeWatch.h"

#include "VideoFrameCheck.h"

#include <QtGlobal>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <utility>

PictureSizeWatch::PictureSizeWatch(int codecId, const unsigned char *extradata, int extradataSize)
{
    m_parser = av_parser_init(codecId);
    if (!m_parser)
        return;
    // Demuxers and the media framework hand over whole pictures: the parser must not wait to join them.
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    m_context = avcodec_alloc_context3(nullptr);
    if (!m_context) {
        av_parser_close(std::exchange(m_parser, nullptr));
        return;
    }
    m_context->codec_type = AVMEDIA_TYPE_VIDEO;
    m_context->codec_id = AVCodecID(codecId);
    // The parser reads the stream's set-up from it (an MP4's H.264 parameter sets and packet layout).
    if (extradata && extradataSize > 0) {
        m_context->extradata = static_cast<uint8_t *>(av_mallocz(size_t(extradataSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (m_context->extradata) {
            std::memcpy(m_context->extradata, extradata, size_t(extradataSize));
            m_context->extradata_size = extradataSize;
        }
    }
}

PictureSizeWatch::~PictureSizeWatch()
{
    if (m_parser)
        av_parser_close(m_parser);
    avcodec_free_context(&m_context);
}

bool PictureSizeWatch::feed(const unsigned char *data, int size)
{
    if (m_passed)
        return false;
    if (!m_parser || !data || size <= 0)
        return true;
    // With whole pictures the parser takes each packet at once; the loop is for one that stops early.
    while (size > 0) {
        uint8_t *picture = nullptr;
        int pictureSize = 0;
        const int used = av_parser_parse2(m_parser, m_context, &picture, &pictureSize, data, size, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used <= 0)
            break;
        data += used;
        size -= used;
    }
    // The size shown, as the container and VideoFrameCheck give it; some parsers report only the coded size (the
    // whole blocks, a few pixels more).
    const int width = m_parser->width > 0 ? m_parser->width : m_parser->coded_width;
    const int height = m_parser->height > 0 ? m_parser->height : m_parser->coded_height;
    if (width > 0 && height > 0)
        m_size = QSize(width, height);
    m_passed = !VideoFrameCheck::withinLargest(width, height);
    return !m_passed;
}
