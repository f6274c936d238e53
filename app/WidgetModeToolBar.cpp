/*
 * The widget-mode bar's behaviour: construction builds the camera control row and a two-state
 * machine that swaps it with the button row on each click of the camera button, the setters wire
 * the buttons to the services and the main window, and the status slots mirror the services in the
 * buttons' enabled, checked and tool-tip states. The record button goes through a count-down:
 * startRecording puts a RecordingStarter over the camera view and hands it to m_countDown, and the
 * starter's signal comes back to startStopRecording. Collapsing and expanding animates the
 * window's own size.
 */
#include "WidgetModeToolBar.h"

#include "CaptureIntf.h"
#include "LumoVisionIntf.h"
#include "MainWindowIntf.h"
#include "RecordingIntf.h"
#include "RecordingStarter.h"
#include "WidgetModeDocCamCtrlPanel.h"
#include "ui_WidgetModeToolBar.h"

#include <QCloseEvent>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>

namespace {
// Long enough to be seen as a slide, short enough not to keep the teacher waiting.
constexpr int kSizeAnimationMs = 300;
} // namespace

WidgetModeToolBar::WidgetModeToolBar(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , ui(std::make_unique<Ui::WidgetModeToolBar>())
    , m_machine(std::make_unique<QStateMachine>())
{
    ui->setupUi(this);
    // Made before setupStateMachine, which reads and assigns this panel's position.
    m_ctrlPanel = new WidgetModeDocCamCtrlPanel(ui->toolsContainer);
    for (EnlargePushButton *button :
         {ui->captureBtn, ui->docCamBtn, ui->recordingBtn, ui->returnNormalModeBtn, ui->showHideBtn})
        button->saveIconSize();
    ui->labelBack->hide();
    connect(ui->docCamBtn, &QPushButton::clicked, this, &WidgetModeToolBar::docCamBtnClicked);
    connect(ui->showHideBtn, &QPushButton::clicked, this, &WidgetModeToolBar::showHideVision);
    // Needs the sizes and positions that setupUi has just laid out.
    setupStateMachine();
}

WidgetModeToolBar::~WidgetModeToolBar() = default;

// Two row layouts, assigned at once: the tool buttons, or the camera row beside the camera button with the
// other buttons pushed out past the right edge.
void WidgetModeToolBar::setupStateMachine()
{
    // Example: with a bar 400 wide, the camera button at x 10 and the record button at x 60, the
    // control state moves the record button to 60 - 10 + 400 = 450, past the right edge. The
    // buttons keep their offsets from one another.
    const int barWidth = width();
    const QPoint first = ui->docCamBtn->pos();
    QWidget *const row[] = {ui->docCamBtn, ui->line,        ui->recordingBtn,       ui->captureBtn,
                            ui->line_2,    ui->showHideBtn, ui->returnNormalModeBtn};
    QWidget *const pushedOut[] = {ui->recordingBtn, ui->captureBtn, ui->line_2, ui->showHideBtn,
                                  ui->returnNormalModeBtn};

    auto *tools = new QState(m_machine.get());
    auto *controls = new QState(m_machine.get());
    for (QWidget *widget : row)
        tools->assignProperty(widget, "pos", widget->pos());
    tools->assignProperty(m_ctrlPanel, "pos", QPoint(-barWidth, 0));
    // Moved at once as well, since the machine enters its first state only once the event loop
    // runs; until then the panel would show over the buttons.
    m_ctrlPanel->move(-barWidth, 0);

    controls->assignProperty(m_ctrlPanel, "pos", QPoint(ui->line->x(), 0));
    for (QWidget *widget : pushedOut)
        controls->assignProperty(widget, "pos", QPoint(widget->x() - first.x() + barWidth, first.y()));

    // Both transitions listen to the same clicked signal, so each click flips the row.
    // docCamBtnClicked, connected in the constructor, shows the back arrow alongside.
    tools->addTransition(ui->docCamBtn, &QAbstractButton::clicked, controls);
    controls->addTransition(ui->docCamBtn, &QAbstractButton::clicked, tools);
    m_machine->setInitialState(tools);
    m_machine->start();
}

void WidgetModeToolBar::setMainWindow(MainWindowIntf *mainWindow)
{
    m_mainWindow = mainWindow;
    connect(ui->returnNormalModeBtn, &QPushButton::clicked, mainWindow, &MainWindowIntf::leaveWidgetMode);
}

void WidgetModeToolBar::setCaptureService(CaptureIntf *service)
{
    m_capture = service;
    connect(ui->captureBtn, &QPushButton::clicked, this, &WidgetModeToolBar::docCamCapture);
    connect(service, &CaptureIntf::actionStatusChanged, this, &WidgetModeToolBar::captureActionStatusChangedUI);
}

void WidgetModeToolBar::setDocCamService(LumoVisionIntf *service)
{
    m_docCam = service;
    m_ctrlPanel->setDocCamService(service);
    // The first enabled state comes from the camera as it is now; the two signals keep it current
    // afterwards.
    const bool connected = service->isDocCamConnected();
    ui->docCamBtn->setEnabled(connected);
    ui->captureBtn->setEnabled(connected);
    connect(service, &LumoVisionIntf::docCamConnected, this, &WidgetModeToolBar::docCamConnectedChangedUI);
    connect(service, &LumoVisionIntf::docCamDisconnected, this, &WidgetModeToolBar::docCamDisconnectedChagnedUI);
}

void WidgetModeToolBar::setRecordingService(RecordingIntf *service)
{
    m_recording = service;
    m_countDown.setRecordingService(service);
    connect(ui->recordingBtn, &QPushButton::clicked, this, &WidgetModeToolBar::startRecording);
    connect(service, &RecordingIntf::actionStatusChanged, this, &WidgetModeToolBar::recordUIChangedWithStatus);
}

bool WidgetModeToolBar::isVisionHidden() const
{
    // The button is the one record of the state: the window unchecks it when it expands the bar itself.
    return ui->showHideBtn->isChecked();
}

void WidgetModeToolBar::uncheckRecordButton()
{
    ui->recordingBtn->setChecked(false);
}

void WidgetModeToolBar::uncheckShowHideButton()
{
    ui->showHideBtn->setChecked(false);
}

void WidgetModeToolBar::showHideVision(bool hide)
{
    ui->showHideBtn->setChecked(hide);
    // The height stays 0 when hiding or when there is no camera widget, so the bar shrinks to its
    // button row.
    int visionHeight = 0;
    if (!hide && m_docCam && m_docCam->cameraWidget())
        visionHeight = m_docCam->cameraWidget()->height();
    // A second click during the slide takes over from where the first one got to.
    if (m_sizeAnimation)
        m_sizeAnimation->stop();
    // The animation is the bar's child and deletes itself when it stops. The QPointer then reads
    // null, so a later click never stops a deleted animation.
    m_sizeAnimation = new QPropertyAnimation(this, "size", this);
    m_sizeAnimation->setDuration(kSizeAnimationMs);
    // The start value is the size at this moment, which may be partway through an earlier slide.
    m_sizeAnimation->setStartValue(size());
    m_sizeAnimation->setEndValue(QSize(width(), ui->toolsContainer->height() + visionHeight));
    m_sizeAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WidgetModeToolBar::recordUIChangedWithStatus(uint status)
{
    const bool recording = status & RecordingIntf::RECORDING_STATUS_RECORDING;
    const bool finishing = status & RecordingIntf::RECORDING_STATUS_FINISHING;
    ui->recordingBtn->setChecked(recording);
    // The status texts are the program's own and are not translated; the finish's is new, and is.
    ui->recordingBtn->setToolTip(finishing   ? tr("The recording has stopped; its files are still being written to "
                                                    "its folder.")
                                 : recording ? QStringLiteral("Click to stop")
                                             : QStringLiteral("Record"));
    ui->recordingBtn->update();
}

QWidget *WidgetModeToolBar::getVisionContainer()
{
    return ui->visionContainer;
}

// The back arrow marks the camera button as the way back while the camera row is out.
void WidgetModeToolBar::docCamBtnClicked(bool checked)
{
    ui->labelBack->setVisible(checked);
}

void WidgetModeToolBar::startRecording(bool)
{
    if (!m_recording || !m_mainWindow)
        return;
    const uint status = m_recording->actionStatus();
    // Finishing is checked before idle, so a click while files are still being written neither
    // stops nor starts anything.
    if (status & RecordingIntf::RECORDING_STATUS_FINISHING) {
        // Nothing records while a stopped recording's files are still being written; the tool tip says so.
        ui->recordingBtn->setChecked(false);
        return;
    }
    if (!(status & RecordingIntf::RECORDING_STATUS_IDLE)) {
        m_mainWindow->stopRecord();
        return;
    }
    auto *countDown = new RecordingStarter(this, ui->showHideBtn->isChecked(), width(), height());
    // Lies over the camera view, just below the button row, in the coordinates of the bar's own
    // position.
    countDown->setGeometry(QRect(pos() + QPoint(0, ui->toolsContainer->height()), ui->visionContainer->size()));
    connect(countDown, &RecordingStarter::startRecording, this, &WidgetModeToolBar::startStopRecording);
    m_countDown.begin(countDown);
}

void WidgetModeToolBar::startStopRecording(bool go)
{
    // The main window starts recording only when finish() answers true; otherwise the button is
    // unchecked again.
    if (m_countDown.finish(go)) {
        if (m_mainWindow)
            m_mainWindow->startRecording();
        return;
    }
    ui->recordingBtn->setChecked(false);
}

void WidgetModeToolBar::docCamCapture()
{
    if (!m_capture || m_capturing)
        return;
    // Resets m_capturing on every way out of this method, so a nested click that arrives during
    // the save returns at once.
    const QScopedValueRollback<bool> busy(m_capturing, true);
    QString path;
    // The path comes back empty; the saved file's path arrives later with docCamImageCaptured.
    m_capture->captureVision(&path);
}

void WidgetModeToolBar::captureActionStatusChangedUI(uint status)
{
    // The capture button is enabled only while the status carries the DOC_CAM bit.
    ui->captureBtn->setEnabled(status & CaptureIntf::DOC_CAM);
}

void WidgetModeToolBar::docCamConnectedChangedUI(const QString &)
{
    ui->docCamBtn->setEnabled(true);
    ui->captureBtn->setEnabled(true);
}

void WidgetModeToolBar::docCamDisconnectedChagnedUI()
{
    // If the service still reports a connected camera, this disconnect leaves the buttons as they
    // are.
    if (m_docCam && m_docCam->isDocCamConnected())
        return;
    // click() rather than setChecked, so the state machine and the back arrow both return to the
    // tool row before the button is disabled.
    if (ui->docCamBtn->isChecked())
        ui->docCamBtn->click();
    ui->docCamBtn->setEnabled(false);
    ui->captureBtn->setEnabled(false);
}

// Without a main window the close is simply accepted.
void WidgetModeToolBar::closeEvent(QCloseEvent *event)
{
    // Closing the window runs its exit checks; the bar goes only with it.
    event->setAccepted(!m_mainWindow || m_mainWindow->close());
}
