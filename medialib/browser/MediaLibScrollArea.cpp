/*
 * A frame that lays a viewport and its own two scroll bars out in a grid and relays them to the
 * thumbnail view. The view sets each bar's range through setScrollBarRange, which keeps the bar's
 * relative position, and hears each bar's value as scrollBarValueChanged with its orientation.
 * Resizes fit the content to the viewport and report the new size after a short delay. A wheel
 * turn over the frame or its vertical bar moves that bar by whole notches of content lines.
 */
#include "MediaLibScrollArea.h"

#include <QApplication>
#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

MediaLibScrollArea::MediaLibScrollArea(QWidget *parent)
    : QWidget(parent)
    , layout(new QGridLayout(this))
    , verticalBar(new QScrollBar(Qt::Vertical, this))
    , horizontalBar(new QScrollBar(Qt::Horizontal, this))
    , viewport(new QWidget(this))
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(viewport, 0, 0);
    placeBar(verticalBar, Qt::Vertical);
    placeBar(horizontalBar, Qt::Horizontal);
    connect(verticalBar, &QScrollBar::valueChanged, this, &MediaLibScrollArea::emitScrollBarValueChanged);
    connect(horizontalBar, &QScrollBar::valueChanged, this, &MediaLibScrollArea::emitScrollBarValueChanged);
    // A turn over the bar itself scrolls as far as one over the content.
    verticalBar->installEventFilter(this);
}

MediaLibScrollArea::~MediaLibScrollArea()
{
    // The content is not owned, so it is taken out of the viewport first; deleting the viewport
    // would otherwise delete it along with its other children.
    if (widget && widget->parentWidget() == viewport)
        widget->setParent(nullptr);
    widget = nullptr;
    delete layout;
    layout = nullptr;
    delete verticalBar;
    verticalBar = nullptr;
    delete horizontalBar;
    horizontalBar = nullptr;
    delete viewport;
    viewport = nullptr;
}

void MediaLibScrollArea::placeBar(QScrollBar *bar, Qt::Orientation o)
{
    // The horizontal bar spans both columns of the second row, under the viewport and under the
    // vertical bar's column.
    if (o == Qt::Horizontal)
        layout->addWidget(bar, 1, 0, 1, 2);
    else
        layout->addWidget(bar, 0, 1);
}

QScrollBar *MediaLibScrollArea::barOf(Qt::Orientation o) const
{
    if (o == Qt::Horizontal)
        return horizontalBar;
    if (o == Qt::Vertical)
        return verticalBar;
    return nullptr;
}

bool MediaLibScrollArea::setWidget(QWidget *w)
{
    widget = w;
    if (w) {
        if (viewport) {
            w->setParent(viewport);
            w->resize(viewport->size());
            w->show();
        } else {
            m_lastError = NoViewport;
        }
    }
    return true;
}

bool MediaLibScrollArea::setScrollBarValue(int value, Qt::Orientation o)
{
    QScrollBar *bar = barOf(o);
    if (!bar) {
        m_lastError = NoSuchBar;
        return false;
    }
    bar->setValue(value);
    // The bar clamps the value into its range: with a range of 0 to 100, asking for 150 leaves 100
    // and the call fails.
    if (bar->value() != value) {
        m_lastError = ValueNotSet;
        return false;
    }
    return true;
}

bool MediaLibScrollArea::setScrollBarVisible(bool visible, Qt::Orientation o)
{
    QScrollBar *bar = barOf(o);
    if (!bar) {
        m_lastError = VisibilityNotChanged;
        return false;
    }
    // A bar's enabled state stands for its being shown, since this method sets both together.
    if (bar->isEnabled() == visible)
        return true;
    bar->setVisible(visible);
    if (visible) {
        placeBar(bar, o);
    } else {
        // Out of the layout the bar holds no cell; its value goes back to 0, which reaches the
        // view through valueChanged when the value changes.
        layout->removeWidget(bar);
        bar->setValue(0);
    }
    bar->setEnabled(visible);
    if (bar->isEnabled() != visible) {
        m_lastError = VisibilityNotChanged;
        return false;
    }
    return true;
}

QScrollBar *MediaLibScrollArea::scrollBar(Qt::Orientation o)
{
    QScrollBar *bar = barOf(o);
    if (!bar)
        m_lastError = NoSuchBar;
    return bar;
}

bool MediaLibScrollArea::setScrollBar(QScrollBar *bar, Qt::Orientation o)
{
    if (!bar || bar->orientation() != o || (o != Qt::Horizontal && o != Qt::Vertical))
        return false;
    QScrollBar *&slot = o == Qt::Horizontal ? horizontalBar : verticalBar;
    if (slot == bar)
        return true;
    layout->removeWidget(slot);
    delete slot;
    slot = bar;
    bar->setParent(this);
    placeBar(bar, o);
    // A replacement relays its value as the original bars do, or the view would stop following it.
    connect(bar, &QScrollBar::valueChanged, this, &MediaLibScrollArea::emitScrollBarValueChanged);
    // Only the vertical bar scrolls by content lines on the wheel, as the one built in the
    // constructor does.
    if (o == Qt::Vertical)
        bar->installEventFilter(this);
    bar->show();
    return true;
}

bool MediaLibScrollArea::setScrollBarRange(int min, int max, Qt::Orientation o)
{
    if (max <= min || min < 0) {
        setScrollBarVisible(false, o);
        update();
        return false;
    }
    setScrollBarVisible(true, o);
    QScrollBar *bar = barOf(o);
    if (!bar) {
        m_lastError = NoSuchBar;
        return false;
    }
    // Worked out before setRange, which would clamp the old value: from a range of 0 to 200 at 50,
    // a new range of 0 to 400 gives 400 / 200 * 50 = 100.
    const int oldSpan = bar->maximum() - bar->minimum();
    // A bar that had no room yet starts at the top instead of dividing by zero.
    const int newValue = oldSpan > 0 ? int(double(max - min) / oldSpan * bar->value()) : 0;
    bar->setRange(min, max);
    if (bar->minimum() != min || bar->maximum() != max) {
        m_lastError = RangeNotSet;
        return false;
    }
    if (viewport) {
        // One page step is the viewport's extent along the bar, so a click in the trough moves one
        // screen.
        const int page = o == Qt::Horizontal ? viewport->width() : viewport->height();
        bar->setPageStep(page);
        if (bar->pageStep() != page) {
            m_lastError = PageStepNotSet;
            return false;
        }
    }
    // The value change reaches the view, which may lay out and report a new range.
    bar->setValue(newValue);
    return true;
}

void MediaLibScrollArea::emitScrollBarValueChanged(int value)
{
    QObject *from = sender();
    if (from && from == verticalBar)
        Q_EMIT scrollBarValueChanged(value, Qt::Vertical);
    else if (from && from == horizontalBar)
        Q_EMIT scrollBarValueChanged(value, Qt::Horizontal);
    else
        m_lastError = UnknownSender;
}

void MediaLibScrollArea::emitSizeChanged()
{
    if (viewport)
        Q_EMIT sizeChanged(viewport->size());
}

void MediaLibScrollArea::resizeEvent(QResizeEvent *event)
{
    if (viewport) {
        if (widget)
            widget->resize(viewport->size());
        // emitSizeChanged reads the viewport's size when the timer fires, so every report of a
        // burst carries the latest size.
        QTimer::singleShot(kSizeReportDelayMs, this, &MediaLibScrollArea::emitSizeChanged);
    }
    QWidget::resizeEvent(event);
}

bool MediaLibScrollArea::scrollByWheel(QWheelEvent *event)
{
    if (m_wheelLineHeight <= 0 || !verticalBar || !verticalBar->isEnabled())
        return false;
    // A partial notch is kept for the next turn: at 120 per notch, three turns of 40 make one
    // notch, and -130 makes -1 notch and keeps -10, as integer division rounds toward zero.
    m_wheelAngle += event->angleDelta().y();
    const int notches = m_wheelAngle / QWheelEvent::DefaultDeltasPerStep;
    m_wheelAngle -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) {
        const int lines = notches * QApplication::wheelScrollLines();
        // A turn away from the user lowers the value; with 3 lines a notch and a line of 100
        // pixels, one notch moves 300 pixels.
        verticalBar->setValue(verticalBar->value() - lines * m_wheelLineHeight);
    }
    return true;
}

void MediaLibScrollArea::wheelEvent(QWheelEvent *event)
{
    if (scrollByWheel(event))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

bool MediaLibScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // A turn over the vertical bar is handled here before the bar sees it; when scrollByWheel
    // declines, the bar scrolls by its own single step.
    if (watched == verticalBar && event->type() == QEvent::Wheel && scrollByWheel(static_cast<QWheelEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}
