/*
 * Drives the annotation tool strip: the tool, edit and option widgets, a state machine that slides
 * them about, and keyboard shortcuts, all forwarding to the annotation service only while one
 * still exists. A tool button's click does two things. It calls its switchTo slot to pick the tool
 * in the service, and it fires a state transition. That transition slides the other buttons out
 * and the tool's option panel in, or slides everything back if the tool was already open. Entering
 * a tool state starts a poll timer, which hides the slid-out buttons once the redo button has
 * reached its end place. Leaving a state stops the timer and shows those buttons again.
 */
#include "AnnoPanel.h"

#include "AnnotationImpl.h"
#include "CanvasEditor.h"
#include "CanvasView.h"
#include "FreehandPanel.h"
#include "LinePanel.h"
#include "ShapePanel.h"
#include "TextPanel.h"
#include "ui_AnnoPanel.h"

#include <QPropertyAnimation>
#include <QShortcut>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>
#include <QTimerEvent>

namespace {
// How often a tool state looks whether its slide has ended; well under the 250 ms slide, so the buttons
// that slid out are hidden soon after they left the strip.
constexpr int kSlidePollMs = 100;
// The separator and the option panel stand this far right of the line button's place.
constexpr int kOptionPanelOffset = 12;
} // namespace

AnnoPanel::AnnoPanel(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AnnoPanel>())
{
    ui->setupUi(this);
    // Each button keeps its starting icon size, so that restoreIconSize can return to it later.
    for (EnlargeToolButton *button : {ui->freehandBtn, ui->lineBtn, ui->shapeBtn, ui->textBtn, ui->deleteBtn,
                                      ui->undoBtn, ui->redoBtn, ui->deleteAllBtn})
        button->saveIconSize();
    // The back label shows only while a tool state is active; toolStateEntered shows it and
    // stateExited hides it.
    ui->labelBack->hide();
    // These slots run on every click. The same clicked signals of the four tool buttons also drive
    // the state transitions added in buildStateMachine.
    connect(ui->freehandBtn, &QToolButton::clicked, this, &AnnoPanel::switchToFreehand);
    connect(ui->lineBtn, &QToolButton::clicked, this, &AnnoPanel::switchToLine);
    connect(ui->shapeBtn, &QToolButton::clicked, this, &AnnoPanel::switchToShape);
    connect(ui->textBtn, &QToolButton::clicked, this, &AnnoPanel::switchToText);
    connect(ui->deleteBtn, &QToolButton::clicked, this, &AnnoPanel::deleteGraphic);
    connect(ui->deleteAllBtn, &QToolButton::clicked, this, &AnnoPanel::clearCanvas);
    connect(ui->undoBtn, &QToolButton::clicked, this, &AnnoPanel::undoCanvas);
    connect(ui->redoBtn, &QToolButton::clicked, this, &AnnoPanel::redoCanvas);
    // The option panels must exist before buildStateMachine, which parks them and gives them
    // positions.
    m_freehandPanel = new FreehandPanel(this);
    m_linePanel = new LinePanel(this);
    m_shapePanel = new ShapePanel(this);
    m_textPanel = new TextPanel(this);
    buildStateMachine();
    // Undo and redo wait for the service's undo stack to report, through updateUndoState and
    // updateRedoState, that there is a step to take.
    ui->undoBtn->setEnabled(false);
    ui->redoBtn->setEnabled(false);
    // Registering only with a service that already exists keeps the strip from creating one.
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->setStateListener(this);

    // Each shortcut is paired with the slot of the button it stands for, as a member pointer.
    const struct
    {
        QKeySequence keys;
        void (AnnoPanel::*slot)();
    } shortcuts[] = {
        {QKeySequence::Undo, &AnnoPanel::undoCanvas},
        {QKeySequence::Redo, &AnnoPanel::redoCanvas},
        {QKeySequence::Delete, &AnnoPanel::deleteGraphic},
        {QKeySequence(tr("Ctrl+K")), &AnnoPanel::clearCanvas},
    };
    for (const auto &shortcut : shortcuts) {
        // The slot pointer is captured by value, because the table is local to the constructor.
        connect(new QShortcut(shortcut.keys, this), &QShortcut::activated, this, [this, slot = shortcut.slot] {
            if (shortcutsApply())
                (this->*slot)();
        });
    }
}

// A shortcut stands for a button of this strip and edits the surface the presenter last drew on. It acts
// only while both are in sight: Qt counts the strip as visible when it is slid out of its tool panel (or
// the panel out of the window), and a surface too when its place lies outside its parent's.
bool AnnoPanel::shortcutsApply() const
{
    // A widget counts as in sight only if it exists, is visible, and has some part that is not
    // covered or clipped.
    const auto inSight = [](const QWidget *widget) {
        return widget && widget->isVisible() && !widget->visibleRegion().isEmpty();
    };
    if (!inSight(this))
        return false;
    auto *service = AnnotationImpl::existing();
    // No service, no editor, or no current view all mean the shortcut does nothing.
    return service && service->editor() && inSight(service->editor()->currentView());
}

AnnoPanel::~AnnoPanel()
{
    // The service outlives the strip; it must not call a destroyed listener.
    AnnotationImpl::forgetStateListener(this);
}

void AnnoPanel::buildStateMachine()
{
    // The positions below are measured from the layout before anything moves, so this must run
    // right after setupUi.
    const int stripWidth = width();
    const QPoint origin = ui->freehandBtn->pos();
    // Moving a widget by leftOut puts its right edge left of x = 0. For example, with the redo
    // button ending at 300, a button at x 44 with origin x 4 goes to 44 − 4 − 300 = −260.
    const int leftOut = -ui->redoBtn->geometry().right();
    const int optionX = ui->lineBtn->x() + kOptionPanelOffset;
    const QList<EnlargeToolButton *> toolButtons{ui->freehandBtn, ui->lineBtn, ui->shapeBtn, ui->textBtn};
    const QList<QWidget *> tools(toolButtons.cbegin(), toolButtons.cend());
    const QList<QWidget *> options{m_freehandPanel, m_linePanel, m_shapePanel, m_textPanel};
    const QList<QWidget *> edits{ui->deleteBtn, ui->deleteAllBtn, ui->undoBtn, ui->redoBtn};
    // Shifts a widget by the strip's width, keeping its spacing from the first tool, so it ends up
    // past the strip's right edge.
    const auto slideRight = [&](QWidget *widget) { return QPoint(widget->x() - origin.x() + stripWidth, origin.y()); };
    // This is the redo button's x once it has slid right; timerEvent takes reaching it as the end
    // of the slide.
    m_slideThreshold = slideRight(ui->redoBtn).x();

    m_machine = std::make_unique<QStateMachine>();
    auto *normal = new QState(m_machine.get());
    for (QWidget *button : tools + edits)
        normal->assignProperty(button, "pos", button->pos());
    // The option panels and the separator are parked left of the strip. They are also moved there
    // at once, so they never show at their designed places while the machine starts.
    for (QWidget *widget : options + QList<QWidget *>{ui->separator}) {
        normal->assignProperty(widget, "pos", QPoint(leftOut, 0));
        widget->move(leftOut, 0);
    }
    connect(normal, &QState::entered, this, &AnnoPanel::normalStateEntered);

    // Indexed the same way as tools, so entered[tool] is the entry slot of the state for
    // tools.at(tool).
    void (AnnoPanel::*const entered[])() = {&AnnoPanel::freehandStateEntered, &AnnoPanel::lineStateEntered,
                                            &AnnoPanel::shapeStateEntered, &AnnoPanel::textStateEntered};
    for (int tool = 0; tool < tools.size(); ++tool) {
        auto *state = new QState(m_machine.get());
        for (int other = 0; other < tools.size(); ++other) {
            QWidget *button = tools.at(other);
            // The chosen tool moves to the first tool's place. Tools before it leave to the left;
            // tools after it and all edit buttons leave to the right.
            QPoint to = origin;
            if (other < tool)
                to = QPoint(button->x() - origin.x() + leftOut, origin.y());
            else if (other > tool)
                to = slideRight(button);
            state->assignProperty(button, "pos", to);
        }
        for (QWidget *button : edits)
            state->assignProperty(button, "pos", slideRight(button));
        // Only the chosen tool's option panel is given a place. The others keep the parked
        // position that the normal state assigns.
        state->assignProperty(ui->separator, "pos", QPoint(optionX, 0));
        state->assignProperty(options.at(tool), "pos", QPoint(optionX + ui->separator->width(), 0));
        connect(state, &QState::entered, this, entered[tool]);
        connect(state, &QState::exited, this, &AnnoPanel::stateExited);

        // Each transition animates exactly the widgets whose pos changes between the normal state
        // and this tool's state. The end values come from the target state's assignProperty calls.
        const QList<QWidget *> sliding = tools + edits + QList<QWidget *>{ui->separator, options.at(tool)};
        for (QSignalTransition *transition :
             {normal->addTransition(toolButtons.at(tool), &QAbstractButton::clicked, state),
              state->addTransition(toolButtons.at(tool), &QAbstractButton::clicked, normal)}) {
            for (QWidget *widget : sliding)
                transition->addAnimation(new QPropertyAnimation(widget, "pos", transition));
        }
    }
    // The machine is owned by m_machine, and its states are parented to it.
    m_machine->setInitialState(normal);
    m_machine->start();
}

// Clicking the open tool's button fires the transition back to the normal state. In NORMAL no tool
// is open, so nothing is clicked.
void AnnoPanel::clickCurrentToolButton()
{
    switch (m_toolState) {
    case FREEHAND:
        ui->freehandBtn->click();
        break;
    case LINE:
        ui->lineBtn->click();
        break;
    case SHAPE:
        ui->shapeBtn->click();
        break;
    case TEXT:
        ui->textBtn->click();
        break;
    case NORMAL:
        break;
    }
}

void AnnoPanel::updateUndoState(bool canUndo)
{
    ui->undoBtn->setEnabled(canUndo);
}

void AnnoPanel::updateRedoState(bool canRedo)
{
    ui->redoBtn->setEnabled(canRedo);
}

void AnnoPanel::switchToSelect()
{
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->switchToSelect();
}

void AnnoPanel::switchToFreehand()
{
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->switchToFreehand();
}

// The line, shape and text buttons move away from under the pointer, so they never see the hover end.
void AnnoPanel::switchToLine()
{
    ui->lineBtn->restoreIconSize();
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->switchToLine();
}

void AnnoPanel::switchToShape()
{
    ui->shapeBtn->restoreIconSize();
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->switchToShape();
}

void AnnoPanel::switchToText()
{
    ui->textBtn->restoreIconSize();
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->switchToText();
}

void AnnoPanel::deleteGraphic()
{
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->deleteGraphic();
}

void AnnoPanel::clearCanvas()
{
    // Every surface at once, as one step that can be undone, leaving the views where they are.
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->clearCanvas(nullptr, false, false);
}

void AnnoPanel::undoCanvas()
{
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->undo();
}

void AnnoPanel::redoCanvas()
{
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->redo();
}

void AnnoPanel::normalStateEntered()
{
    // Closing a tool returns the editor to selection.
    m_toolState = NORMAL;
    switchToSelect();
}

void AnnoPanel::freehandStateEntered()
{
    toolStateEntered(FREEHAND);
}

void AnnoPanel::lineStateEntered()
{
    toolStateEntered(LINE);
}

void AnnoPanel::shapeStateEntered()
{
    toolStateEntered(SHAPE);
}

void AnnoPanel::textStateEntered()
{
    toolStateEntered(TEXT);
}

void AnnoPanel::toolStateEntered(ToolState state)
{
    m_toolState = state;
    // The list is cut by the state's distance from FREEHAND, and the delete, undo and redo buttons
    // are added to it. Those are the widgets hidden after the slide; the delete-all button is not
    // among them.
    const QList<QWidget *> toolsToTheRight{ui->lineBtn, ui->shapeBtn, ui->textBtn};
    m_pendingHide = toolsToTheRight.mid(state - FREEHAND);
    m_pendingHide << ui->deleteBtn << ui->undoBtn << ui->redoBtn;
    // The timer id is kept so that timerEvent can recognise its own timer and stateExited can stop
    // it.
    m_pollTimerId = startTimer(kSlidePollMs);
    ui->labelBack->show();
}

void AnnoPanel::stateExited()
{
    // A slide cut short never reaches its end: its poll would run for ever.
    if (m_pollTimerId) {
        killTimer(m_pollTimerId);
        m_pollTimerId = 0;
    }
    // Widgets that were already hidden are shown again before the slide back, so they are visible
    // as they return.
    for (QWidget *widget : std::as_const(m_pendingHide))
        widget->show();
    m_pendingHide.clear();
    ui->labelBack->hide();
}

void AnnoPanel::timerEvent(QTimerEvent *event)
{
    // Timers other than the slide poll go to the base class.
    if (m_pollTimerId == 0 || event->timerId() != m_pollTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    // The redo button is still on its way to the right, so the poll continues.
    if (ui->redoBtn->x() < m_slideThreshold)
        return;
    killTimer(m_pollTimerId);
    m_pollTimerId = 0;
    // The slide has ended, so the timer is stopped before the pending widgets are hidden. They
    // stay in m_pendingHide until stateExited shows them again.
    for (QWidget *widget : std::as_const(m_pendingHide))
        widget->hide();
}
