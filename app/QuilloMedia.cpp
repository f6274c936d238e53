/*
 * Decides what the media pane shows and recovers when a file fails. Requests from the library and
 * dropped files follow one path: switchToFullDisplay records the mode to return to, showImage or
 * attachVideo with startAttachedVideo loads the file, and layoutPanes with applyDisplayMode
 * redraws. A refused file restores the earlier mode at once. m_mediaKind is the state the other
 * methods read: showMediaPane and mediaHideControl pick the visible widgets from it, and a late
 * decode failure or abort resets it and leaves the full display. Real full screen hides the
 * window's other controls and both cameras, and Escape or the panels' buttons leave it.
 */
#include "Quillo.h"
#include "ui_Quillo.h"

#include "AnnotationIntf.h"
#include "ImageControlPanel.h"
#include "ImageWidget.h"
#include "LumoVisionIntf.h"
#include "MediaDrop.h"
#include "MediaFileStore.h"
#include "MediaIntf.h"
#include "ToolsPanel.h"
#include "VideoControlPanel.h"
#include "VideoIntf.h"
#include "WebCamIntf.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

// Quillo's media pane: the image and the video it shows, their full displays and full screens, and the
// files dropped on the window.

void Quillo::clearImageCanvas()
{
    // Only a canvas that exists is cleared.
    if (m_imageCanvas)
        m_annotation->clearCanvas(m_imageCanvas, true, true);
}

void Quillo::setPlayingVideo(const QString &path)
{
    // The playing path is kept in the MediaFileStore singleton rather than in this window.
    MediaFileStore::getInstance()->setPlayingVideo(path);
}

void Quillo::showMediaPane()
{
    m_noMediaWidget->hide();
    switch (m_mediaKind) {
    case ImageMedia:
        // A video that is playing or paused is stopped before the image takes the pane.
        if (m_video->actionStatus() & VideoIntf::ACTION_NOT_STOPPED) {
            m_video->stop();
            setPlayingVideo(QString());
        }
        videoHide();
        m_imageWidget->show();
        m_imageControlPanel->show();
        break;
    case VideoMedia: {
        QWidget *view = videoView();
        // The video is shown again only when a different file is loaded than the one saved when it
        // was last hidden, or when its view is hidden; a visible, unchanged video is left as it
        // is.
        if (m_video->videoPath() != m_currentVideoPath || (view && view->isHidden())) {
            m_imageWidget->hide();
            m_imageControlPanel->hide();
            m_video->showVideo();
            m_videoControlPanel->showPanel();
        }
        break;
    }
    default:
        videoHide();
        m_imageWidget->hide();
        m_noMediaWidget->show();
        // With nothing to show, a full display is left at once; enterFullDisplay counts on this.
        if (m_displayMode == PaneLayout::ImageFullDisplay)
            leaveImageFullDisplaySplit();
        else if (m_displayMode == PaneLayout::VideoFullDisplay)
            leaveVideoFullDisplaySplit();
        break;
    }
}

void Quillo::videoHide()
{
    QWidget *view = videoView();
    // Returns early when the video and its panel are both already hidden, leaving
    // m_currentVideoPath as it was last saved.
    if ((!view || view->isHidden()) && m_videoControlPanel->isHidden())
        return;
    setPlayingVideo(QString());
    // The path is read before the video is detached, for showMediaPane to compare later.
    m_currentVideoPath = m_video->videoPath();
    m_video->attachVideo(QString());
    m_video->hideVideo();
    m_videoControlPanel->hide();
}

void Quillo::noMediaDisplay()
{
    videoHide();
    m_video->attachVideo(QString());
    m_imageWidget->clear();
    m_currentVideoPath.clear();
    m_imageWidget->hide();
    m_imageControlPanel->hide();
    // Unlike showMediaPane with no media, the placeholder is hidden too, so the pane is left
    // empty.
    m_noMediaWidget->hide();
    m_mediaKind = NoMedia;
}

int Quillo::switchToFullDisplay(int fullMode)
{
    const int before = m_displayMode;
    // Only from OneSplit, PipSplit or DWTwoSplit is the mode remembered for the way back and the
    // tools panel returned to its main menu. From a full display only the kind changes. From any
    // other mode the mode stays, so the file loads into that split's media pane. The mode before
    // is returned, for example DMTwoSplit from DMTwoSplit, and callers restore it if the file is
    // refused.
    if (before == PaneLayout::OneSplit || before == PaneLayout::PipSplit || before == PaneLayout::DWTwoSplit) {
        m_previousDisplayMode = before;
        m_displayMode = fullMode;
        m_toolsPanel->returnToMainMenu();
    } else if (before == PaneLayout::ImageFullDisplay || before == PaneLayout::VideoFullDisplay) {
        m_displayMode = fullMode;
    }
    return before;
}

void Quillo::showImage(const QString &path, int modeBefore)
{
    m_mediaKind = ImageMedia;
    if (m_imageWidget->setImage(path) < 0) {
        // Nothing is on screen: the media library may rename or delete the file again.
        m_imageWidget->clear();
        m_displayMode = modeBefore;
        m_mediaKind = NoMedia;
    }
}

void Quillo::imageDecodeFailed(const QString &path)
{
    // The file is read off the GUI thread, so the window went on as for a picture shown; it goes back as for a
    // file refused at once, the full display it entered announced as left.
    if (m_mediaKind != ImageMedia || path != m_imageWidget->path())
        return;
    m_imageWidget->clear();
    m_mediaKind = NoMedia;
    if (m_displayMode == PaneLayout::ImageFullDisplay)
        leaveImageFullDisplaySplit();
    else
        applyDisplayMode();
}

void Quillo::videoAborted()
{
    // The file was taken for playable (or answered too late to tell), so the window went on as for a video
    // started; it goes back as for a file refused at once, the full display it entered announced as left.
    if (m_mediaKind != VideoMedia)
        return;
    setPlayingVideo(QString());
    m_mediaKind = NoMedia;
    if (m_displayMode == PaneLayout::VideoFullDisplay)
        leaveVideoFullDisplaySplit();
    else
        applyDisplayMode();
}

bool Quillo::startAttachedVideo(const QString &path, int modeBefore)
{
    // The playing path is set before start and cleared again if start fails, which also restores
    // the mode from before, as showImage does.
    setPlayingVideo(path);
    if (m_video->start() < 0) {
        setPlayingVideo(QString());
        m_mediaKind = NoMedia;
        m_displayMode = modeBefore;
        return false;
    }
    m_mediaKind = VideoMedia;
    // The length and volume are read only after a successful start.
    m_videoLength = m_video->getTotalVideoLengthInSeconds();
    m_videoControlPanel->setVideoLength(m_videoLength);
    m_videoControlPanel->setVolumeSliderValue(m_video->getVolume());
    return true;
}

void Quillo::imgRequestToShow(const QString &path)
{
    // Leaving the image full display first brings back the earlier mode, so switchToFullDisplay
    // records that mode as the way back rather than the full display itself.
    if (m_displayMode == PaneLayout::ImageFullDisplay)
        leaveImageFullDisplaySplit();
    clearImageCanvas();
    // Only a video that is playing is paused; a paused or stopped one is left.
    if (m_video->actionStatus() & VideoIntf::ACTION_PLAYING)
        m_video->pause();
    const int before = switchToFullDisplay(PaneLayout::ImageFullDisplay);
    showImage(path, before);
    layoutPanes();
    applyDisplayMode();
}

void Quillo::videoObjRequestToPlay(MediaIntf *media)
{
    if (!media)
        return;
    if (m_displayMode == PaneLayout::VideoFullDisplay)
        leaveVideoFullDisplaySplit();
    clearImageCanvas();
    const int before = switchToFullDisplay(PaneLayout::VideoFullDisplay);
    const QString path = media->path();
    // A file that can't be attached is never started.
    if (m_video->attachVideo(path) >= 0)
        startAttachedVideo(path, before);
    applyDisplayMode();
    layoutPanes();
}

void Quillo::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags over the visible library panel are not accepted by the window.
    if (QWidget *panel = mediaLibPanel(); panel
                                          && MediaDrop::overMediaLibrary(event->position().toPoint(), panel->geometry(),
                                                                         menuBarHeight(), panel->isVisible()))
        return;
    // Only URLs that MediaDrop classifies as an image or a video are accepted.
    if (MediaDrop::classify(event->mimeData()->urls()).kind != MediaDrop::Kind::None)
        event->acceptProposedAction();
}

void Quillo::dropEvent(QDropEvent *event)
{
    const MediaDrop::Drop drop = MediaDrop::classify(event->mimeData()->urls());
    if (drop.kind == MediaDrop::Kind::None)
        return;
    // Either full display is left before the mode is read, so a refused file restores the mode
    // shown before it; switchToFullDisplay's own return isn't needed here.
    if (m_displayMode == PaneLayout::VideoFullDisplay)
        leaveVideoFullDisplaySplit();
    if (m_displayMode == PaneLayout::ImageFullDisplay)
        leaveImageFullDisplaySplit();
    const int before = m_displayMode;
    if (drop.kind == MediaDrop::Kind::Image) {
        switchToFullDisplay(PaneLayout::ImageFullDisplay);
        showImage(drop.path, before);
    } else {
        switchToFullDisplay(PaneLayout::VideoFullDisplay);
        if (m_video->attachVideo(drop.path) >= 0)
            startAttachedVideo(drop.path, before);
    }
    clearImageCanvas();
    layoutPanes();
    applyDisplayMode();
    event->acceptProposedAction();
}

void Quillo::changeImageFullScreenDisplayMode(bool fullScreen)
{
    // The flag is set before switchRealFullScreen, whose applyDisplayMode on the way out does
    // nothing while a full-screen flag is still set.
    m_imageFullScreen = fullScreen;
    switchRealFullScreen(fullScreen, m_imageControlPanel, m_imageWidget);
    // The drawing over the picture comes back with it.
    if (!fullScreen && m_imageCanvas)
        m_imageCanvas->show();
}

void Quillo::changeVideoFullScreenDisplayMode(bool fullScreen)
{
    m_videoFullScreen = fullScreen;
    switchRealFullScreen(fullScreen, m_videoControlPanel, videoView());
}

void Quillo::switchRealFullScreen(bool fullScreen, QWidget *controlPanel, QWidget *media)
{
    QWidget *panel = mediaLibPanel();
    if (fullScreen) {
        ui->menuBar->hide();
        // Entering ends the tools panel's annotation state and hides everything but the media
        // view. The control panel is hidden during the switch, then placed against the media view
        // once the window is full screen.
        m_toolsPanel->annoStateExited();
        controlPanel->hide();
        m_toolsPanel->hide();
        ui->tpShowHideBtn->hide();
        ui->mlShowHideBtn->hide();
        if (panel)
            panel->hide();
        m_docCam->hideCameraWidget();
        m_webCam->hideWebCam();
        if (media)
            media->raise();
        showFullScreen();
        controlPanel->setGeometry(PaneLayout::fullScreenPanelRect(
            central()->size(), media ? media->geometry() : QRect(), controlPanel->height()));
        controlPanel->show();
        return;
    }
    ui->menuBar->show();
    m_toolsPanel->show();
    // A side tab comes back only for a panel that is slid away: the tools panel above the top
    // edge, the library past the left edge.
    if (m_toolsPanel->y() < 0)
        ui->tpShowHideBtn->show();
    if (panel && panel->x() < 0)
        ui->mlShowHideBtn->show();
    if (panel)
        panel->show();
    // The window returns maximized, and the current mode is applied again.
    showMaximized();
    applyDisplayMode();
}

void Quillo::videoStatusControl(uint status)
{
    if (status & VideoIntf::ACTION_PLAYING)
        m_videoControlPanel->setPlayPauseChecked(true);
    if (status & VideoIntf::ACTION_PAUSED)
        m_videoControlPanel->setPlayPauseChecked(false);
    // When several bits are set, paused or stopped win over playing, because they are checked
    // later.
    if (status & VideoIntf::ACTION_STOPPED)
        m_videoControlPanel->setPlayPauseChecked(false);
    // A recording that was never closed learns its length only once it plays; the service reports its
    // status again after it found out.
    if (m_mediaKind == VideoMedia) {
        // The length is refreshed only while a video is the current media, and the panel is told
        // only when it changed.
        const int length = m_video->getTotalVideoLengthInSeconds();
        if (length != m_videoLength) {
            m_videoLength = length;
            m_videoControlPanel->setVideoLength(length);
        }
    }
}

void Quillo::mediaHideControl()
{
    // Hides what the current kind doesn't use; with no media, the placeholder is shown.
    switch (m_mediaKind) {
    case ImageMedia:
        videoHide();
        m_noMediaWidget->hide();
        break;
    case VideoMedia:
        m_imageWidget->hide();
        m_imageControlPanel->hide();
        m_noMediaWidget->hide();
        break;
    default:
        videoHide();
        m_imageWidget->hide();
        m_imageControlPanel->hide();
        m_noMediaWidget->show();
        break;
    }
}

void Quillo::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves a real full screen through the panel's button. Every key is accepted, so none
    // goes on to the parent widget.
    if (event->key() == Qt::Key_Escape) {
        if (m_imageFullScreen)
            m_imageControlPanel->clickFullScreenButton();
        if (m_videoFullScreen)
            m_videoControlPanel->clickFullScreenButton();
    }
    event->accept();
}
