/*
 * Gives the recording its screen pictures from the X server. The GUI thread picks the primary
 * screen and stores its area in device pixels under m_areaMutex; the frame thread copies that area
 * and reads it over a connection it opens itself on the first prepare() or grab(). Each grab tries
 * the shared memory reader first and falls back to the plain image request, then draws the cursor
 * onto the result. A screen that is lost stays lost, and grabs return null pictures, until
 * selectScreen() runs again. The destructor must free the shared reader before closing the
 * connection it uses.
 */
#include "X11ScreenGrabber.h"

#include "RecordingLog.h"
#include "ShmScreenReader.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace {

// The only pixel layout taken straight from the server: 32 bits a pixel, blue first, as QImage::Format_RGB32
// lays out its pixels on a little-endian machine.
constexpr int kBitsPerPixel = 32;

} // namespace

X11ScreenGrabber::X11ScreenGrabber()
{
    // Without a QGuiApplication nothing reports removed screens, so only selectScreen() and the
    // frame thread's own failures can change the lost state.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &X11ScreenGrabber::screenRemoved);
    selectScreen();
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    // Its segments are let go on the connection, before that goes.
    m_shm.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Each edge is rounded on its own. At ratio 1.5, a logical 1920x1080 screen at (1920, 0) becomes
// 2880x1620 at (2880, 0).
QRect X11ScreenGrabber::deviceGeometry(const QScreen *screen)
{
    const QRect logical = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                 QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

// This also clears any earlier loss, so grabs resume on the new area. It returns false when there
// is no primary screen or its area is empty, and a later grab then returns a null picture.
bool X11ScreenGrabber::selectScreen()
{
    m_screen = QGuiApplication::primaryScreen();
    QMutexLocker locker(&m_areaMutex);
    m_area = m_screen ? deviceGeometry(m_screen) : QRect();
    m_lostReason.clear();
    m_lost = false;
    return !m_area.isEmpty();
}

void X11ScreenGrabber::screenRemoved(QScreen *screen)
{
    // The guard is already empty when the screen object is being deleted; a removal before that names it.
    if (screen == m_screen || !m_screen)
        lose(QCoreApplication::translate("X11ScreenGrabber", "The recorded screen was disconnected."));
}

// Only the first reason is kept, so a disconnect followed by failing grabs still reports the
// disconnect. selectScreen() is the only place that clears it.
void X11ScreenGrabber::lose(const QString &reason)
{
    QMutexLocker locker(&m_areaMutex);
    if (m_lost)
        return;
    m_lostReason = reason;
    m_lost = true;
}

QString X11ScreenGrabber::lostReason()
{
    QMutexLocker locker(&m_areaMutex);
    return m_lostReason;
}

bool X11ScreenGrabber::isAvailable(QString *reason)
{
    // The platform plugin name, not the session environment, decides here: a Qt program started on
    // a Wayland session through XWayland reports "xcb" and passes.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (reason)
            *reason = QCoreApplication::translate("X11ScreenGrabber",
                                                  "The screen can only be recorded in an X11 session. "
                                                  "Please sign in with an X11 (Xorg) session to record.");
        return false;
    }
    if (!QGuiApplication::primaryScreen() || QGuiApplication::primaryScreen()->geometry().isEmpty()) {
        if (reason)
            *reason = QCoreApplication::translate("X11ScreenGrabber", "No screen to record was found.");
        return false;
    }
    return true;
}

QSize X11ScreenGrabber::screenSize()
{
    QMutexLocker locker(&m_areaMutex);
    return m_area.size();
}

// This runs at most once, because m_connectionTried is set before the attempt. After a failed
// connect, every grab reports that the server cannot be reached instead of trying again.
void X11ScreenGrabber::connectToServer()
{
    m_connectionTried = true;
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect always returns an object, including on failure, so the error must be checked and
    // the object freed even then.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_shm = std::make_unique<ShmScreenReader>(m_connection);
    // The server answers the extension's requests only once the client has said which version it speaks.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        xcb_xfixes_query_version_reply_t *version = xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr);
        // A missing reply leaves XFixes off, and drawCursor then uses the plain arrow.
        m_hasXFixes = version && version->major_version >= 1;
        std::free(version);
    }
}

bool X11ScreenGrabber::serverGone()
{
    // Without any connection this reports false; grab() reports an unreachable server on its own
    // before it gets here.
    if (!m_connection || !xcb_connection_has_error(m_connection))
        return false;
    lose(QCoreApplication::translate("X11ScreenGrabber", "The connection to the display was closed."));
    return true;
}

// This lets the shared reader set up its buffers for the current area before the first grab has to
// wait for them.
void X11ScreenGrabber::prepare()
{
    if (!m_connectionTried)
        connectToServer();
    QRect area;
    {
        QMutexLocker locker(&m_areaMutex);
        area = m_area;
    }
    if (m_shm)
        m_shm->prepare(area.size());
}

// Both per-grab results are reset first, so after a null picture lastGrabShared() is false and
// there is no cursor position.
QImage X11ScreenGrabber::grab()
{
    m_lastGrabShared = false;
    m_lastCursor.reset();
    // m_lost is atomic, so this check needs no lock. The area is still copied under the mutex
    // because QRect is not atomic.
    if (m_lost)
        return QImage();
    QRect area;
    {
        QMutexLocker locker(&m_areaMutex);
        area = m_area;
    }
    if (area.isEmpty())
        return QImage();
    if (!m_connectionTried)
        connectToServer();
    if (!m_connection) {
        lose(QCoreApplication::translate("X11ScreenGrabber", "The X server cannot be reached."));
        return QImage();
    }
    if (serverGone())
        return QImage();
    // The root window of the setup's first screen is read for every area, including the areas of
    // other monitors, because they are all places on that one root.
    const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    int sharedError = 0;
    QImage picture = m_shm->read(root, area, &sharedError);
    // The result counts as shared only when the shared reader itself produced the picture. A
    // picture read the plain way leaves this false.
    m_lastGrabShared = !picture.isNull();
    if (picture.isNull()) {
        int error = 0;
        picture = readPlain(root, area, &error);
        if (picture.isNull() && serverGone())
            return picture;
        // A plain read that fails with error code 0 means the reply was short or shallower than 24
        // bits (see readPlain), so that case is reported as the pixel format.
        if (picture.isNull()) {
            // The screen's place is no longer on the server (a projector unplugged, the desktop shrunk).
            if (error != 0)
                lose(QCoreApplication::translate("X11ScreenGrabber", "The screen could not be read (X error %1).")
                         .arg(error));
            else
                lose(QCoreApplication::translate("X11ScreenGrabber", "The screen's pixel format cannot be recorded."));
            return picture;
        }
        // The shared reader is turned off only when it reported an X error and the plain read then
        // succeeded. A shared read that fails without an error code leaves it on, so it is tried
        // again next grab.
        if (sharedError != 0) {
            // The plain request reads the same place: the server cannot serve it through shared memory.
            recordingLog(LogSystem::LOG_WARNING,
                         "X11ScreenGrabber::grab - shared memory refused (X error %d), reading the plain way",
                         sharedError);
            m_shm->disable();
        }
    }
    drawCursor(root, &picture, area);
    return picture;
}

// The request asks for Z-pixmap format with every plane (~0u). Coordinates are narrowed to the
// 16-bit fields of the protocol.
QImage X11ScreenGrabber::readPlain(uint32_t root, const QRect &area, int *errorCode)
{
    *errorCode = 0;
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply =
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, qint16(area.x()),
                                          qint16(area.y()), quint16(area.width()), quint16(area.height()), ~0u),
                            &error);
    if (!reply) {
        *errorCode = error ? error->error_code : 0;
        std::free(error);
        return QImage();
    }
    // For a 1920-wide area the stride is 1920 * 32 / 8 = 7680 bytes, so 1080 rows need at least
    // 8,294,400 bytes of image data.
    const qsizetype stride = qsizetype(area.width()) * kBitsPerPixel / 8;
    // A reply that is too short or below depth 24 is refused with error code 0. The picture's
    // layout assumes 32-bit pixels in Format_RGB32 order.
    if (xcb_get_image_data_length(reply) < stride * area.height() || reply->depth < 24) {
        std::free(reply);
        return QImage();
    }
    // The picture is the reply's own memory, freed with the picture's last copy.
    return QImage(
        xcb_get_image_data(reply), area.width(), area.height(), stride, QImage::Format_RGB32,
        [](void *memory) { std::free(memory); }, reply);
}

// The hot spot is made relative to the area. For a cursor at (2000, 300) with hot spot (4, 4) and
// the area at (1920, 0), the hot spot lands at (80, 300) and the cursor image is drawn from (76,
// 296).
void X11ScreenGrabber::drawCursor(uint32_t root, QImage *picture, const QRect &area)
{
    // Both the cursor and the area are in the server's device pixels.
    if (m_hasXFixes) {
        if (xcb_xfixes_get_cursor_image_reply_t *cursor =
                xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr)) {
            // Converting the cursor image only when its serial changes keeps the per-frame work
            // down to one request and one paint.
            if (m_cursorShape.isNull() || cursor->cursor_serial != m_cursorSerial) {
                // The server's pixels are premultiplied ARGB, a row after the other.
                const uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor);
                m_cursorShape = QImage(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
                for (int y = 0; y < cursor->height; ++y)
                    std::memcpy(m_cursorShape.scanLine(y), pixels + y * cursor->width, size_t(cursor->width) * 4);
                m_cursorSerial = cursor->cursor_serial;
            }
            const QPoint hotSpot(cursor->x - area.x(), cursor->y - area.y());
            const QPoint topLeft = hotSpot - QPoint(cursor->xhot, cursor->yhot);
            std::free(cursor);
            QPainter painter(picture);
            painter.drawImage(topLeft, m_cursorShape);
            m_lastCursor = hotSpot;
            return;
        }
        // When the cursor request gets no answer but the connection still stands, the code falls
        // through to the pointer query and draws the arrow.
        if (serverGone())
            return;
    }
    // This path draws an arrow wherever the pointer is, including outside the area; QPainter clips
    // whatever falls off the picture.
    if (xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(m_connection,
                                                                     xcb_query_pointer(m_connection, root), nullptr)) {
        m_lastCursor = QPoint(pointer->root_x - area.x(), pointer->root_y - area.y());
        std::free(pointer);
        drawArrow(picture, *m_lastCursor);
    }
}

// The outline is a closed polygon in pixel units, drawn antialiased with a 1-pixel white edge and
// a black fill. The painter is translated so that the point (0, 0) sits on the tip.
void X11ScreenGrabber::drawArrow(QImage *picture, const QPoint &tip)
{
    // The classic 12 x 19 pixel arrow, tip at the pointer position.
    static const QPointF outline[] = {{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {12, 11}};
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(std::begin(outline), std::end(outline))));
    path.closeSubpath();
    QPainter painter(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(tip);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    painter.drawPath(path);
}
