/*
 * Paints the frames held by a FrameGrabCallback that the widget creates and hands a pointer to
 * itself. Without a frame, the widget fills its area with black. The stored video size is set by
 * setVideoSize, and each resize overwrites it. The callback is told the widget's size in device
 * pixels and the frame-rate hint.
 */
#include "VideoWidget.h"

#include "FrameGrabCallback.h"
#include "VideoLog.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

namespace {
// Frames shown per second at most: enough for recordings of the desktop, and it bounds the conversion work.
constexpr int kDefaultFpsCap = 20;
} // namespace

VideoWidget::VideoWidget(QWidget *parent)
    : QWidget(parent)
    , m_callback(new FrameGrabCallback)
{
    videoLog(LogSystem::LOG_INFO, "VideoWidget::VideoWidget()");
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    QPalette black = palette();
    black.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    setPalette(black);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_callback->setWidget(this);
    m_callback->setFpsHint(kDefaultFpsCap);
}

VideoWidget::~VideoWidget()
{
    videoLog(LogSystem::LOG_INFO, "VideoWidget::~VideoWidget()");
    // The callback lives on until the event loop deletes it, so its pointer to this widget is
    // cleared first.
    m_callback->setWidget(nullptr);
    m_callback->deleteLater();
}

FrameGrabCallback *VideoWidget::grabCallback() const
{
    return m_callback;
}

void VideoWidget::setVideoSize(int width, int height)
{
    m_storedWidth = width;
    m_storedHeight = height;
}

QSize VideoWidget::videoSize() const
{
    return QSize(m_storedWidth, m_storedHeight);
}

void VideoWidget::clearFrame()
{
    m_callback->clearFrame();
    update();
}

void VideoWidget::setFpsHint(int fps)
{
    videoLog(LogSystem::LOG_WARNING, "VideoWidget::setFpsHint() - fps : %d", fps);
    m_callback->setFpsHint(fps);
}

void VideoWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Until the callback holds a frame, only the black window brush set in the constructor is
    // shown.
    if (!m_callback->hasFrame()) {
        videoLog(LogSystem::LOG_INFO, "VideoWidget::paintEvent() - surface not active");
        painter.fillRect(rect(), palette().brush(QPalette::Window));
        return;
    }
    // The frame is stretched over the whole widget: behind an opaque one the backdrop would never show.
    if (m_callback->frame().hasAlphaChannel()) {
        // A vertical gradient from black at the top to light grey at the bottom shows through the
        // transparent parts of the frame.
        QLinearGradient gradient(width() / 2, 0, width() / 2, height());
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
        painter.fillRect(rect(), gradient);
    }
    m_callback->paint(&painter, width(), height());
}

void VideoWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This replaces any size given by setVideoSize, so videoSize reports the widget's own size
    // after a resize.
    m_storedWidth = event->size().width();
    m_storedHeight = event->size().height();
    // Device pixels, not logical ones: an 800x600 widget at a ratio of 2 allows pictures up to
    // 1600x1200.
    m_callback->setLargestPicture(event->size() * devicePixelRatio());
}
