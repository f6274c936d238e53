/*
 * Places and stacks the window's views for the current display mode. PaneLayout supplies the
 * geometry, and this code applies it to the widgets. A mode change goes through setDisplayMode
 * (which pane shows which source) and computePaneRects (m_panes). Then layoutPanes fits each
 * camera or media view into its pane, and raiseUpAllControlWidgets sets the z-order among the
 * central widget's children. applyDisplayMode re-enters the current mode through a table of
 * become… methods and is skipped while an image or video fills the real full screen. A resize
 * reruns the whole chain, and the side tabs follow the media library panel's position.
 */
#include "Quillo.h"
#include "ui_Quillo.h"

#include "ImageControlPanel.h"
#include "ImageWidget.h"
#include "LumoVisionIntf.h"
#include "MediaLibraryIntf.h"
#include "PipView.h"
#include "SpotlightIntf.h"
#include "ToolsPanel.h"
#include "VideoControlPanel.h"
#include "VideoIntf.h"
#include "VisorIntf.h"
#include "WebCamIntf.h"
#include "WidgetModeToolBar.h"

#include <QPainter>

#include <algorithm>

// Quillo's display modes: which view goes into which pane, the panes' geometry, the stacking of the central
// widget's children and the side tabs.

namespace {

// The side tabs at the left edge: "Menu" brings the tool panel, "Media Library" the library panel. Over
// a library panel that is in, the "Menu" tab lies flat along the panel's top edge instead.
const QSize kSideTabSize(25, 130);
// Height of the "Menu" tab's text rectangle while the tab stands upright; the "Media Library" tab
// uses its whole 25×130 size for text instead.
constexpr int kMenuTabTextHeight = 88;
// Height of the text rectangle once the "Menu" tab lies flat over the library panel.
constexpr int kMenuTabOverPanelTextHeight = 18;

// Heights are of the window's client area: the tabs sit around its middle, "Media Library" below "Menu".
int mediaLibTabY(int clientHeight)
{
    // Integer halving: a client height of 800 puts the tab's top at 403, just past the middle.
    return clientHeight / 2 + 3;
}

// Centres the panel vertically: a client height of 801 and a panel of 400 give (800 / 2) − (400 /
// 2) = 200.
int mediaLibPanelY(int clientHeight, int panelHeight)
{
    return (clientHeight - 1) / 2 - panelHeight / 2;
}

void centerWidgetIn(QWidget *widget, const QRect &area)
{
    // A null widget is skipped, so callers may pass views that don't exist.
    if (widget)
        widget->move(PaneLayout::centeredIn(widget->size(), area));
}

} // namespace

void Quillo::computePaneRects()
{
    // Must follow setDisplayMode and come before layoutPanes, which reads m_panes; the current
    // rectangles are passed in along with both sizes.
    m_panes = PaneLayout::computePaneRects(m_displayMode, size(), central()->size(), m_panes);
}

void Quillo::setDisplayMode(int mode)
{
    m_displayMode = mode;
    const std::array<int, 4> sources = PaneLayout::paneSources(mode);
    for (std::size_t pane = 0; pane < sources.size(); ++pane) {
        // A pane the new mode leaves at NoSource keeps its earlier entry in m_paneSource, so a
        // source chosen for a pane survives a trip through modes that don't use it.
        if (sources[pane] != PaneLayout::NoSource)
            m_paneSource[pane] = sources[pane];
    }
}

void Quillo::layoutDocCamView(const QRect &area)
{
    QWidget *view = docCamView();
    if (!view)
        return;
    // The camera chooses a size that fits the pane, and the canvas gets the same size so it covers
    // the camera picture exactly.
    const QSize fitted = m_docCam->cameraWidgetSizeFor(area.size());
    m_docCam->resizeCameraWidget(fitted);
    if (m_docCamCanvas)
        m_docCamCanvas->resize(fitted);
    centerWidgetIn(view, area);
    // The canvas stays at its parent's origin rather than being centred itself.
    if (m_docCamCanvas)
        m_docCamCanvas->move(0, 0);
}

void Quillo::layoutWebCamView(const QRect &area)
{
    QWidget *view = webCamView();
    if (!view)
        return;
    // Same fit-then-centre steps as the document camera, without a canvas.
    m_webCam->resizeWebCamWidget(m_webCam->webCamWidgetSizeFor(area.size()));
    centerWidgetIn(view, area);
}

void Quillo::layoutImageView(const QRect &area)
{
    // Unlike the camera views, the image widget is used without a null check.
    const QSize fitted = m_imageWidget->sizeFor(area.width(), area.height());
    m_imageWidget->resize(fitted);
    if (m_imageCanvas)
        m_imageCanvas->resize(fitted);
    centerWidgetIn(m_imageWidget, area);
    if (m_imageCanvas)
        m_imageCanvas->move(0, 0);
}

void Quillo::layoutVideoView(const QRect &area)
{
    QWidget *view = videoView();
    if (!view)
        return;
    m_video->resizeVideo(m_video->videoSize(area.size()));
    centerWidgetIn(view, area);
}

void Quillo::layoutMediaPane()
{
    // Both the placeholder and the media area leave room for the video control panel's height. The
    // image and the video are fitted to the same area, and whichever is hidden simply keeps its
    // size.
    m_noMediaWidget->setGeometry(PaneLayout::noMediaRect(m_displayMode, m_panes, m_videoControlPanel->height()));
    const QRect area = PaneLayout::mediaArea(m_displayMode, m_panes, menuBarHeight(), m_videoControlPanel->height());
    layoutImageView(area);
    layoutVideoView(area);
}

void Quillo::layoutPanes()
{
    // In widget mode only the document camera is laid out. It is fitted to the container's current
    // size first, because widgetModeGeometry derives the container, tool bar and view positions
    // from the size that fitting produced.
    if (m_widgetMode) {
        QWidget *container = m_widgetBar->getVisionContainer();
        layoutDocCamView(QRect(QPoint(0, 0), container->size()));
        if (QWidget *view = docCamView()) {
            const PaneLayout::WidgetModeGeometry geometry = PaneLayout::widgetModeGeometry(m_widgetBar->width(),
                                                                                           view->size());
            container->resize(geometry.container);
            m_widgetBar->resize(geometry.toolBar);
            view->move(geometry.view);
        }
        return;
    }
    if (m_videoFullScreen) {
        // Real full screen gives the video the whole central widget less the control panel's
        // height; the panes and other views are left as they were.
        layoutVideoView(PaneLayout::fullScreenMediaArea(central()->size(), m_videoControlPanel->height()));
        // The window reaches the screen's size only after the switch, under a window manager well after it:
        // the bar follows the video to its last row each time and stays above it, being the way back.
        const QWidget *video = videoView();
        m_videoControlPanel->setGeometry(PaneLayout::fullScreenPanelRect(
            central()->size(), video ? video->geometry() : QRect(), m_videoControlPanel->height()));
        raiseUpAllControlWidgets();
        return;
    }
    if (m_imageFullScreen) {
        layoutImageView(PaneLayout::fullScreenMediaArea(central()->size(), m_imageControlPanel->height()));
        return;
    }

    // Panes are numbered 1 to 3 while m_paneSource is 0-based. A pane the mode doesn't use is
    // skipped even if m_paneSource still remembers a source for it.
    const std::array<int, 4> used = PaneLayout::paneSources(m_displayMode);
    for (int pane = 1; pane <= 3; ++pane) {
        if (used[pane - 1] == PaneLayout::NoSource)
            continue;
        const QRect rect = m_panes.pane(pane);
        switch (m_paneSource[pane - 1]) {
        case PaneLayout::DocCamSource:
            layoutDocCamView(rect);
            break;
        case PaneLayout::WebCamSource:
            layoutWebCamView(rect);
            break;
        case PaneLayout::MediaSource:
            // Media goes through layoutMediaPane here only in the split modes from DMTwoSplit to
            // MThreeSplit; picture-in-picture and the two full displays lay it out after the loop.
            if (m_displayMode >= PaneLayout::DMTwoSplit && m_displayMode <= PaneLayout::MThreeSplit)
                layoutMediaPane();
            break;
        default:
            break;
        }
    }
    // Entry 3 of m_paneSource is the picture-in-picture slot. When it holds the web camera, the
    // camera is fitted to m_pipRect, and the PiP frame is resized to the camera's size and centred
    // on it.
    if (m_displayMode == PaneLayout::PipSplit && m_paneSource[3] == PaneLayout::WebCamSource) {
        layoutWebCamView(m_pipRect);
        if (QWidget *view = webCamView()) {
            m_pipView->resize(view->size());
            m_pipView->centerView(view);
        }
    }
    if (m_displayMode == PaneLayout::PipSplit || m_displayMode == PaneLayout::ImageFullDisplay
        || m_displayMode == PaneLayout::VideoFullDisplay)
        layoutMediaPane();
    // Control panels are placed last, after the media views have their sizes.
    placeVideoControlPanel();
    placeImageControlPanel();
    update();
}

void Quillo::placeImageControlPanel()
{
    // Only modes that PaneLayout marks as having an image panel move it, and the panel keeps its
    // own height.
    if (PaneLayout::placesImageControlPanel(m_displayMode))
        m_imageControlPanel->setGeometry(PaneLayout::controlPanelRect(m_displayMode, m_panes, menuBarHeight(),
                                                                      m_imageControlPanel->height()));
}

void Quillo::placeVideoControlPanel()
{
    // Same rule for the video panel, with its own height.
    if (PaneLayout::placesVideoControlPanel(m_displayMode))
        m_videoControlPanel->setGeometry(PaneLayout::controlPanelRect(m_displayMode, m_panes, menuBarHeight(),
                                                                      m_videoControlPanel->height()));
}

void Quillo::showWebCamView(bool show)
{
    // Hiding is passed on unconditionally. Showing is asked for only when the view exists and is
    // hidden, so a visible camera isn't shown again.
    if (!show) {
        m_webCam->hideWebCam();
        return;
    }
    if (QWidget *view = webCamView(); view && view->isHidden())
        m_webCam->showWebCam();
}

void Quillo::showDocCamView(bool show)
{
    if (!show) {
        m_docCam->hideCameraWidget();
        return;
    }
    if (QWidget *view = docCamView(); view && view->isHidden())
        m_docCam->showCameraWidget();
}

void Quillo::reparentWebCamToPip()
{
    QWidget *view = webCamView();
    if (!view || view->parentWidget() == m_pipView)
        return;
    // QWidget::setParent hides the widget, so the visibility from before the move is restored
    // afterwards. A view already under the target parent is left alone.
    const bool shown = !view->isHidden();
    view->setParent(m_pipView);
    view->setVisible(shown);
}

void Quillo::reparentWebCamToCentral()
{
    QWidget *view = webCamView();
    if (!view || view->parentWidget() == central())
        return;
    const bool shown = !view->isHidden();
    view->setParent(central());
    view->setVisible(shown);
}

void Quillo::enterSplitMode(int mode, bool webCamShown)
{
    // The web camera comes back from the PiP frame first, so it is laid out and stacked as a child
    // of the central widget.
    reparentWebCamToCentral();
    setDisplayMode(mode);
    computePaneRects();
    // With a media pane, the media is shown before the layout so the visible view gets fitted.
    // Without one, the panes are laid out and then the media is cleared.
    if (PaneLayout::mediaPane(mode) != 0) {
        showMediaPane();
        layoutPanes();
    } else {
        layoutPanes();
        noMediaDisplay();
    }
    // The web camera's visibility follows the caller's flag, while the document camera is always
    // shown and the PiP frame always hidden in these modes.
    showWebCamView(webCamShown);
    showDocCamView(true);
    m_pipView->hide();
    raiseUpAllControlWidgets();
    emit splitModeChange(mode);
}

void Quillo::becomeOneSplit()
{
    enterSplitMode(PaneLayout::OneSplit, false);
}

void Quillo::becomePipSplit()
{
    setDisplayMode(PaneLayout::PipSplit);
    computePaneRects();
    // The web camera moves into the PiP frame after the panes are computed and before layoutPanes
    // fits it to m_pipRect. Any media is cleared, since this mode shows only the cameras.
    reparentWebCamToPip();
    noMediaDisplay();
    showWebCamView(true);
    showDocCamView(true);
    layoutPanes();
    m_pipView->move(central()->width() - m_pipView->width(), 0);
    m_pipView->show();
    // replacePipView then moves the frame to the corner named by its cornerIndex.
    replacePipView();
    raiseUpAllControlWidgets();
    emit splitModeChange(PaneLayout::PipSplit);
}

void Quillo::becomeDWTwoSplit()
{
    enterSplitMode(PaneLayout::DWTwoSplit, true);
}

void Quillo::becomeDMTwoSplit()
{
    enterSplitMode(PaneLayout::DMTwoSplit, false);
}

void Quillo::becomeDThreeSplit()
{
    enterSplitMode(PaneLayout::DThreeSplit, true);
}

void Quillo::becomeWThreeSplit()
{
    enterSplitMode(PaneLayout::WThreeSplit, true);
}

void Quillo::becomeMThreeSplit()
{
    enterSplitMode(PaneLayout::MThreeSplit, true);
}

void Quillo::enterFullDisplay()
{
    reparentWebCamToCentral();
    // Reapplying the current mode refreshes m_paneSource from it before the full-display panes are
    // computed.
    setDisplayMode(m_displayMode);
    computePaneRects();
    layoutPanes();
    showWebCamView(false);
    showDocCamView(false);
    m_pipView->hide();
    // Announced before the pane is filled: an empty pane leaves full display again at once, and the
    // panels must end up hearing that it was left.
    emit isFullDisplayMode(true);
    // With no media, showMediaPane leaves the full display again, and that path already restacks
    // through applyDisplayMode. The mode is compared so the raise happens only when the full
    // display held.
    const int mode = m_displayMode;
    showMediaPane();
    if (m_displayMode == mode)
        raiseUpAllControlWidgets();
}

void Quillo::becomeVideoFullDisplaySplit()
{
    enterFullDisplay();
}

void Quillo::becomeImageFullDisplaySplit()
{
    enterFullDisplay();
}

void Quillo::applyDisplayMode()
{
    // While a real full screen is on, the mode is only recorded; switchRealFullScreen calls this
    // again on the way out.
    if (m_imageFullScreen || m_videoFullScreen)
        return;
    // Indexed by display mode.
    static constexpr std::array<void (Quillo::*)(), 9> kEnter{&Quillo::becomeOneSplit,
                                                              &Quillo::becomePipSplit,
                                                              &Quillo::becomeDWTwoSplit,
                                                              &Quillo::becomeDMTwoSplit,
                                                              &Quillo::becomeDThreeSplit,
                                                              &Quillo::becomeWThreeSplit,
                                                              &Quillo::becomeMThreeSplit,
                                                              &Quillo::becomeImageFullDisplaySplit,
                                                              &Quillo::becomeVideoFullDisplaySplit};
    // A mode outside the table is ignored rather than indexed; for example, mode 7 runs
    // becomeImageFullDisplaySplit.
    if (m_displayMode < 0 || m_displayMode >= int(kEnter.size()))
        return;
    (this->*kEnter[m_displayMode])();
    raiseUpAllControlWidgets();
}

void Quillo::leaveImageFullDisplaySplit()
{
    // applyDisplayMode does nothing while m_imageFullScreen is set, so the real full screen is
    // left first through the panel's own button.
    if (m_imageFullScreen)
        m_imageControlPanel->clickFullScreenButton();
    m_displayMode = m_previousDisplayMode;
    applyDisplayMode();
    // The panels hear that full display ended only after the previous mode is back on screen.
    emit isFullDisplayMode(false);
}

void Quillo::leaveVideoFullDisplaySplit()
{
    if (m_videoFullScreen)
        m_videoControlPanel->clickFullScreenButton();
    // Playback stops when the video full display is left; the image path only leaves.
    m_video->stop();
    m_displayMode = m_previousDisplayMode;
    applyDisplayMode();
    emit isFullDisplayMode(false);
}

void Quillo::raiseUpAllControlWidgets()
{
    QWidget *video = videoView();
    // In a real full screen only the media view and its panel matter: the panel goes on top with
    // the view directly under it.
    if (m_videoFullScreen) {
        m_videoControlPanel->raise();
        if (video)
            video->stackUnder(m_videoControlPanel);
        return;
    }
    if (m_imageFullScreen) {
        m_imageControlPanel->raise();
        m_imageWidget->stackUnder(m_imageControlPanel);
        return;
    }
    QWidget *docCam = docCamView();
    QWidget *webCam = webCamView();
    // Top first.
    QList<QWidget *> order{m_spotlight->widget(), m_visor->widget(), mediaLibPanel(),
                           m_toolsPanel,          ui->mlShowHideBtn, ui->tpShowHideBtn};
    // In picture-in-picture the PiP frame lies above every view. Whichever source fills the main
    // pane (m_paneSource[0]) is stacked highest among the views below it.
    if (m_displayMode == PaneLayout::PipSplit) {
        m_pipView->raiseMoveButton();
        order << m_pipView;
        switch (m_paneSource[0]) {
        case PaneLayout::DocCamSource:
            order << docCam << webCam << m_noMediaWidget << m_imageControlPanel << m_imageWidget << m_videoControlPanel
                  << video;
            break;
        case PaneLayout::WebCamSource:
            order << webCam << m_noMediaWidget << m_imageControlPanel << m_imageWidget << m_videoControlPanel << video
                  << docCam;
            break;
        case PaneLayout::MediaSource:
            order << m_noMediaWidget << m_imageControlPanel << m_imageWidget << m_videoControlPanel << video << docCam
                  << webCam;
            break;
        default:
            break;
        }
    } else {
        order << m_noMediaWidget << m_videoControlPanel << video << docCam << webCam << m_imageControlPanel
              << m_imageWidget << m_pipView;
    }
    // Raising from the end of the list backwards leaves the first entry on top: the video is
    // raised early and the spotlight last. Only direct children of the central widget are raised,
    // which skips null entries and a web camera living in the PiP frame.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        if (*it && (*it)->parentWidget() == central())
            (*it)->raise();
    }
}

void Quillo::pipMove()
{
    // Advances the frame to its next corner, then moves it there.
    m_pipView->nextCorner();
    replacePipView();
}

void Quillo::replacePipView()
{
    m_pipView->move(PaneLayout::pipCorner(m_pipView->cornerIndex, central()->size(), m_pipView->size()));
}

void Quillo::mediaLibPanelResized()
{
    QWidget *panel = mediaLibPanel();
    if (!panel)
        return;
    // A negative x means the panel is slid out past the left edge, so the "Menu" tab stands
    // upright again.
    if (panel->x() < 0)
        placeToolsPanelTab(true);
    // The flat tab lies on the panel's top edge, which the panel's grip moves as it grows it about its centre:
    // left where it was, the tab hid under the panel until the next start put it back on the edge.
    else if (m_mediaLibShown)
        placeToolsPanelTab(false);
}

void Quillo::mediaShowAnimationEnd()
{
    placeToolsPanelTab(false);
}

void Quillo::placeToolsPanelTab(bool mediaLibraryOut)
{
    VerticalTextButton *tab = ui->tpShowHideBtn;
    QWidget *panel = mediaLibPanel();
    // The tab stands upright when the library is out or doesn't exist, and otherwise lies flat on
    // the panel's top edge. Its text rectangle spans the tab's width and is 88 or 18 pixels high.
    const bool vertical = mediaLibraryOut || !panel;
    const QRect place = PaneLayout::toolsPanelTabRect(vertical, height(), panel ? panel->geometry() : QRect());
    tab->setGeometry(place);
    tab->setVertical(vertical);
    tab->setTextRect(QRect(0, 0, place.width(), vertical ? kMenuTabTextHeight : kMenuTabOverPanelTextHeight));
    tab->update();
}

void Quillo::centerToolsPanel()
{
    // A strip wider than the window (long translated labels on a narrow screen) keeps its first tools in
    // sight rather than losing both ends.
    m_toolsPanel->move(std::max(0, (width() - m_toolsPanel->width()) / 2), m_toolsPanel->y());
}

void Quillo::centreMediaLibPanel()
{
    // Only the vertical position changes; x is kept, so a panel slid out stays out.
    if (QWidget *panel = mediaLibPanel())
        panel->move(panel->x(), mediaLibPanelY(height(), panel->height()));
}

void Quillo::placeSideTabs()
{
    VerticalTextButton *menuTab = ui->tpShowHideBtn;
    menuTab->resize(kSideTabSize);
    menuTab->setText(tr("Menu"));
    menuTab->setVertical(true);
    menuTab->setTextRect(QRect(0, 0, kSideTabSize.width(), kMenuTabTextHeight));
    VerticalTextButton *libraryTab = ui->mlShowHideBtn;
    libraryTab->resize(kSideTabSize);
    libraryTab->setText(tr("Media Library"));
    libraryTab->setVertical(true);
    libraryTab->setTextRect(QRect(QPoint(0, 0), kSideTabSize));
    // The "Menu" tab starts from its upright place. placeToolsPanelTab then lays it flat over the
    // library panel when the panel exists, is in (x ≥ 0) and is visible.
    menuTab->move(PaneLayout::toolsPanelTabRect(true, height(), QRect()).topLeft());
    libraryTab->move(0, mediaLibTabY(height()));
    QWidget *panel = mediaLibPanel();
    placeToolsPanelTab(!panel || panel->x() < 0 || panel->isHidden());
}

void Quillo::paintEvent(QPaintEvent *event)
{
    MainWindowIntf::paintEvent(event);
    QPainter painter(this);
    // After the base class paints, the whole window is filled black, which shows wherever the
    // views leave it uncovered.
    painter.fillRect(rect(), Qt::black);
}

void Quillo::resizeEvent(QResizeEvent *event)
{
    MainWindowIntf::resizeEvent(event);
    // The spotlight and visor overlays are resized to cover the whole central widget.
    m_spotlight->resize(central()->size());
    m_visor->resize(central()->size());
    // Panes are recomputed before layoutPanes reads them, and the library panel is centred before
    // placeSideTabs reads its geometry. applyDisplayMode then re-enters the current mode on top of
    // this layout.
    computePaneRects();
    centerToolsPanel();
    centreMediaLibPanel();
    layoutPanes();
    applyDisplayMode();
    placeSideTabs();
}
