/*
 * Drives editing for one or more CanvasViews. It owns the eight tools, the undo stack and the pen,
 * brush, font and decoration settings for new graphics, and it tracks one current view and one
 * current tool. Canvases pass their scene events here, and they go on to the current tool. Menu
 * actions edit the current view's selection through undo commands grouped in macros and report
 * each change through canvasChanged. Picture files are read through PathWorkers and inserted
 * together once all are read, and an application-wide event filter, when enabled, ends text typing
 * on outside presses or Escape.
 */
#include "CanvasEditor.h"

#include "BaseGraphic.h"
#include "BaseTool.h"
#include "Canvas.h"
#include "CanvasView.h"
#include "DecodeBudget.h"
#include "EraserTool.h"
#include "FreehandGraphic.h"
#include "GenericTool.h"
#include "GraphicFactory.h"
#include "HiliterGraphic.h"
#include "ImageGraphic.h"
#include "LineGraphic.h"
#include "MessageBoxes.h"
#include "PathWorkers.h"
#include "PendingDelItem.h"
#include "SelectTool.h"
#include "ShapeTool.h"
#include "TextGraphic.h"
#include "TextTool.h"
#include "UndoDeleteGraphic.h"
#include "UndoFlipGraphic.h"
#include "UndoMirrorGraphic.h"
#include "UndoNewGraphic.h"
#include "UndoOpacityGraphic.h"
#include "UndoRotateGraphic.h"
#include "UndoScaleGraphic.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsTextItem>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QTextCursor>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// One prompt is shared by every editor in the process; while it is empty, insertImageFile does
// nothing.
CanvasEditor::OpenFilesPrompt &openFilesPrompt()
{
    static CanvasEditor::OpenFilesPrompt prompt;
    return prompt;
}

// Hot spots: the pen tips of the pictures.
QCursor pictureCursor(const char *path, int hotX, int hotY)
{
    return QCursor(QPixmap(QString::fromLatin1(path)), hotX, hotY);
}

bool dragCarriesPictures(const QMimeData *mime)
{
    // A drag counts only when it carries URLs and every one of them names a local file
    // QImageReader can read; a single unreadable file turns the whole drag away.
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        // The reader needs a file name, which a URL's text form is not.
        if (!QImageReader(url.toLocalFile()).canRead())
            return false;
    }
    return true;
}

// A clone is placed this far right of and below its source, so both stay visible.
constexpr qreal kCloneOffset = 20.0;

} // namespace

// The tools are made with this editor and deleted in its destructor. The default pen is black,
// solid and 4 wide, with round caps and joins. The move tool is a plain BaseTool, which leaves the
// input to the scroll-hand dragging that setTool sets up.
CanvasEditor::CanvasEditor(QObject *parent)
    : QObject(parent)
    , m_freehandTool(new GenericTool<FreehandGraphic>(this))
    , m_lineTool(new GenericTool<LineGraphic>(this))
    , m_selectTool(new SelectTool(this))
    , m_moveTool(new BaseTool(this))
    , m_shapeTool(new ShapeTool(this))
    , m_textTool(new TextTool(this))
    , m_hiliterTool(new GenericTool<HiliterGraphic>(this))
    , m_eraserTool(new EraserTool(this))
    , m_undoStack(new QUndoStack(this))
    , m_pen(QBrush(Qt::black, Qt::SolidPattern), 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
{
}

CanvasEditor::~CanvasEditor()
{
    // Teardown is no change of availability anybody should hear about.
    m_undoStack->blockSignals(true);
    // Views outliving the editor must not call back into it.
    const QList<CanvasView *> views = m_views;
    for (CanvasView *view : views)
        view->setEditor(nullptr);
    m_views.clear();
    m_currentView = nullptr;
    // The current tool is cleared before the tools are deleted, so nothing points at a freed tool.
    m_currentTool = nullptr;
    const QList<BaseTool *> owned = tools();
    for (BaseTool *tool : owned)
        delete tool;
}

QList<BaseTool *> CanvasEditor::tools() const
{
    return {m_freehandTool, m_lineTool, m_selectTool, m_moveTool, m_shapeTool, m_textTool, m_hiliterTool, m_eraserTool};
}

QColor CanvasEditor::penColor() const
{
    return m_pen.style() == Qt::NoPen ? QColor() : m_pen.color();
}

QColor CanvasEditor::brushColor() const
{
    return m_brush.style() == Qt::NoBrush ? QColor() : m_brush.color();
}

void CanvasEditor::addView(CanvasView *view)
{
    // Makes view current and clears the selection on the previous current view. setTool gets the
    // current tool, so it reapplies that tool's cursor and drag settings to every view, the new
    // one included, without switching tools; it returns before the selection argument matters.
    if (!view)
        return;
    if (!m_views.contains(view))
        m_views.append(view);
    if (view == m_currentView)
        return;
    if (m_currentView && m_currentView->scene())
        m_currentView->scene()->clearSelection();
    m_currentView = view;
    view->setEditor(this);
    setTool(m_currentTool, m_currentTool != m_moveTool && m_currentTool != m_selectTool);
}

void CanvasEditor::removeView(CanvasView *view)
{
    // Any view may be passed; a null view, or one with no scene, ends here after the list update.
    m_views.removeAll(view);
    if (m_currentView == view)
        m_currentView = nullptr;
    QGraphicsScene *scene = view ? view->scene() : nullptr;
    if (!scene)
        return;
    const QList<BaseTool *> all = tools();
    for (BaseTool *tool : all)
        tool->forgetScene(scene);
    // The view's canvas and its drawings go with it, and the history cannot tell which of its steps
    // point at them: undoing one of those would reach freed graphics.
    if (m_undoStack)
        m_undoStack->clear();
}

void CanvasEditor::setEnabled(bool enabled)
{
    // Installs or removes this editor as a filter on the whole application, so eventFilter sees
    // presses and key presses in every window; it does nothing before the application object
    // exists.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (enabled)
        app->installEventFilter(this);
    else
        app->removeEventFilter(this);
}

void CanvasEditor::setOpenFilesPrompt(OpenFilesPrompt prompt)
{
    openFilesPrompt() = std::move(prompt);
}

void CanvasEditor::setTool(BaseTool *tool, bool clearSelection)
{
    // Ignored entirely while the current tool is drawing an item, so a stroke never loses its tool
    // midway. The view settings go to every view; the tool is recorded only when there is a
    // current view, and the selection is cleared only on a real switch where clearSelection asks
    // for it.
    if (m_currentTool && m_currentTool->creatingItem())
        return;
    QGraphicsView::DragMode dragMode = QGraphicsView::NoDrag;
    bool interactive = true;
    bool tracking = false;
    std::optional<QCursor> cursor;
    if (!tool) {
        // With no tool, the views stop passing input to items and show an arrow.
        interactive = false;
        cursor = QCursor(Qt::ArrowCursor);
    } else if (tool == m_selectTool) {
        dragMode = QGraphicsView::RubberBandDrag;
        tracking = true;
        cursor = QCursor(Qt::ArrowCursor);
    } else if (tool == m_moveTool) {
        // The move tool sets no cursor and leaves the one its drag mode gives the view.
        dragMode = QGraphicsView::ScrollHandDrag;
        interactive = false;
    } else if (tool == m_freehandTool) {
        cursor = pictureCursor(":/Cursor/FreehandCursor", 6, 30);
    } else if (tool == m_hiliterTool) {
        cursor = pictureCursor(":/Cursor/HiliterCursor", 6, 30);
    } else if (tool == m_eraserTool) {
        cursor = pictureCursor(":/Cursor/EraserCursor", 9, 27);
    } else if (tool == m_textTool) {
        cursor = QCursor(Qt::IBeamCursor);
    } else {
        // Every remaining tool, here the line and shape tools, gets a cross.
        cursor = QCursor(Qt::CrossCursor);
    }
    const QList<CanvasView *> views = m_views;
    for (CanvasView *view : views) {
        view->setDragMode(dragMode);
        view->setInteractive(interactive);
        view->setAttribute(Qt::WA_MouseTracking, tracking);
        if (cursor)
            view->setCursor(*cursor);
    }
    if (!m_currentView || tool == m_currentTool)
        return;
    m_currentTool = tool;
    if (clearSelection && m_currentView->scene())
        m_currentView->scene()->clearSelection();
}

void CanvasEditor::toolNone()
{
    setTool(nullptr, true);
}
void CanvasEditor::toolSelect()
{
    setTool(m_selectTool, false);
}
void CanvasEditor::toolMove()
{
    setTool(m_moveTool, false);
}
void CanvasEditor::toolFreehand()
{
    setTool(m_freehandTool, true);
}
void CanvasEditor::toolLine()
{
    setTool(m_lineTool, true);
}
void CanvasEditor::toolShape()
{
    setTool(m_shapeTool, true);
}
void CanvasEditor::toolText()
{
    setTool(m_textTool, true);
}
void CanvasEditor::toolHiliter()
{
    setTool(m_hiliterTool, true);
}
void CanvasEditor::toolEraser()
{
    setTool(m_eraserTool, true);
}
void CanvasEditor::toolCoobie()
{
}
void CanvasEditor::insertVideoFile(QString &)
{
}

void CanvasEditor::editUndo()
{
    if (m_undoStack)
        m_undoStack->undo();
}

void CanvasEditor::editRedo()
{
    if (m_undoStack)
        m_undoStack->redo();
}

Canvas *CanvasEditor::editableCanvas() const
{
    // Null while a tool is drawing, so menu edits, deletion and insertion wait until the stroke
    // ends; also null when the current scene is not a Canvas.
    if (!m_currentView || (m_currentTool && m_currentTool->creatingItem()))
        return nullptr;
    return qobject_cast<Canvas *>(m_currentView->scene());
}

QList<QGraphicsItem *> CanvasEditor::selection() const
{
    if (!m_currentView || !m_currentView->scene())
        return {};
    return m_currentView->scene()->selectedItems();
}

SelectionEdits CanvasEditor::edits() const
{
    // A SelectionEdits is made for each call, around the shared undo stack.
    return SelectionEdits(m_undoStack);
}

void CanvasEditor::showWarning(const QString &text) const
{
    MessageBoxes::warning(nullptr, QCoreApplication::applicationName(), text);
}

bool CanvasEditor::deleteItem(QGraphicsItem *item, bool undoable)
{
    // The scene is read before removal, because the item no longer knows it afterwards and
    // disposeOfRemoved hands it to the undo step.
    QGraphicsScene *scene = item ? item->scene() : nullptr;
    if (!takeOutOfScene(item))
        return false;
    disposeOfRemoved(scene, item, undoable);
    return true;
}

bool CanvasEditor::takeOutOfScene(QGraphicsItem *item)
{
    // Only a BaseGraphic that sits in a scene is removed; anything else returns false and stays
    // where it is.
    auto *graphic = dynamic_cast<BaseGraphic *>(item);
    if (!graphic || !item->scene())
        return false;
    // Removing the item would take its focus inside removeItem, and the text's focus-out handling (which
    // records or drops the text) would then run in the middle of the removal.
    if (item->hasFocus())
        finishTextEditing(item->scene());
    // Read again: ending the typing can run textLostFocus, which deletes an empty text, so the
    // item may have left its scene by now.
    QGraphicsScene *scene = item->scene();
    if (!scene)
        return false;
    if (graphic->hasCapability(CAP_REMOVAL_HOOK))
        graphic->beforeRemove();
    scene->removeItem(item);
    return true;
}

void CanvasEditor::disposeOfRemoved(QGraphicsScene *scene, QGraphicsItem *item, bool undoable)
{
    // An undoable removal hands the item to an UndoDeleteGraphic on the stack; otherwise a
    // PendingDelItem takes it, and deleteLater defers that until control is back in the event
    // loop.
    if (undoable && m_undoStack)
        m_undoStack->push(new UndoDeleteGraphic(scene, item));
    else
        (new PendingDelItem(item))->deleteLater();
}

void CanvasEditor::finishTextEditing(QGraphicsScene *scene)
{
    // Only a focused TYPE_TEXT item is affected; any other focus item keeps its focus.
    QGraphicsItem *focus = scene ? scene->focusItem() : nullptr;
    if (focus && focus->type() == TYPE_TEXT)
        focus->clearFocus();
}

void CanvasEditor::editDelete()
{
    if (!editableCanvas())
        return;
    const QList<QGraphicsItem *> selected = selection();
    if (selected.isEmpty())
        return;
    // Taken before the macro opens, so that a text typed just now is recorded as a step of its own.
    finishTextEditing(m_currentView->scene());
    edits().beginMacro(tr("Undo Delete"));
    bool deleted = false;
    for (QGraphicsItem *item : selected)
        deleted = deleteItem(item, true) || deleted;
    edits().endMacro();
    if (deleted)
        emit canvasChanged(true);
}

void CanvasEditor::editClearAll()
{
    // Unlike editDelete, this runs even while a tool is drawing: the tool first forgets its
    // unfinished item, which is then removed with everything else as one undoable step.
    if (!m_currentView)
        return;
    if (m_currentTool)
        m_currentTool->resetCreatingItem();
    QGraphicsScene *scene = m_currentView->scene();
    finishTextEditing(scene);
    if (!scene || scene->items().isEmpty())
        return;
    scene->clearSelection();
    edits().beginMacro(tr("Undo Clear All"));
    bool deleted = false;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items)
        deleted = deleteItem(item, true) || deleted;
    edits().endMacro();
    if (deleted)
        emit canvasChanged(true);
}

void CanvasEditor::editClearView(CanvasView *view, bool undoable, bool resetView)
{
    // A null view clears every view. With resetView, each target's transform and annotated flag
    // are reset even when its scene is empty. The macro opens only at the first scene that has
    // items and only when undo is wanted, so clearing nothing leaves no empty step; with undoable
    // false, the items are deleted for good.
    const QList<CanvasView *> targets = view ? QList<CanvasView *>{view} : m_views;
    if (m_currentTool)
        m_currentTool->resetCreatingItem();
    for (CanvasView *target : targets)
        finishTextEditing(target->scene());
    bool macroOpen = false;
    bool deleted = false;
    for (CanvasView *target : targets) {
        if (resetView) {
            target->resetViewTransform();
            target->setHasAnnotations(false);
        }
        QGraphicsScene *scene = target->scene();
        if (!scene || scene->items().isEmpty())
            continue;
        if (!macroOpen && undoable && m_undoStack) {
            m_undoStack->beginMacro(tr("Undo Clear All"));
            macroOpen = true;
        }
        scene->clearSelection();
        const QList<QGraphicsItem *> items = scene->items();
        for (QGraphicsItem *item : items)
            deleted = deleteItem(item, undoable) || deleted;
    }
    if (macroOpen)
        m_undoStack->endMacro();
    if (deleted)
        emit canvasChanged(true);
}

void CanvasEditor::editSelectAll()
{
    Canvas *canvas = editableCanvas();
    if (!canvas)
        return;
    // Selects whatever the view's rubber-band mode picks within the whole scene rect, replacing
    // the old selection.
    QPainterPath area;
    area.addRect(canvas->sceneRect());
    canvas->setSelectionArea(area, Qt::ReplaceSelection, m_currentView->rubberBandSelectionMode(), QTransform());
}

void CanvasEditor::insertImageFile(QString &dir)
{
    // dir is both the starting folder and a result. Empty means the user's Pictures folder, and
    // after a choice it becomes the folder of the first chosen file, for next time. A cancelled
    // prompt returns no files and changes nothing.
    const OpenFilesPrompt &prompt = openFilesPrompt();
    if (!editableCanvas() || !prompt)
        return;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QStringList files = prompt(m_currentView, tr("Open Image"), dir,
                                     tr("All Image Files (*.bmp *.jpg *.jpeg *.gif *.tif *.png)"));
    if (files.isEmpty())
        return;
    dir = QFileInfo(files.first()).path();
    insertImageFiles(files);
}

CanvasEditor::PictureRead CanvasEditor::readPicture(const QString &path)
{
    // Static and free of editor state, so it can run off the GUI thread. Unsupported means no
    // reader for the file; Failed covers a refused memory share or a failed decode and carries a
    // null image. The share lives until return, so the decode's memory is counted while the decode
    // runs.
    QImageReader reader(path);
    if (!reader.canRead())
        return {path, PictureRead::Outcome::Unsupported, {}};
    // A full-size decode takes its share of the memory the process's decodes share, beside the library's.
    const DecodeBudget::Share share = DecodeBudget::take(DecodeBudget::costOf(reader, QSize()));
    if (!share.isGranted())
        return {path, PictureRead::Outcome::Failed, {}};
    QImage image;
    if (!reader.read(&image))
        return {path, PictureRead::Outcome::Failed, {}};
    return {path, PictureRead::Outcome::Read, image};
}

void CanvasEditor::insertImageFiles(const QStringList &files)
{
    Canvas *canvas = m_currentView ? qobject_cast<Canvas *>(m_currentView->scene()) : nullptr;
    if (!canvas || files.isEmpty())
        return;
    // Each file is read on its mount's threads; the pictures wait, in the order chosen, for the last one to be
    // read. The canvas owns the answers' watchers: a canvas that goes meanwhile drops them.
    struct Batch
    {
        QList<PictureRead> reads;
        qsizetype waiting = 0;
    };
    // Shared by every callback. Results are stored by file index, so pictures go in in the chosen
    // order whatever order the reads finish in. Example: with three files finishing as 2, 0, 1,
    // waiting goes 3, 2, 1, 0, and file 1's answer, the last, inserts all three as 0, 1, 2.
    auto batch = std::make_shared<Batch>();
    batch->reads.resize(files.size());
    batch->waiting = files.size();
    // The editor may be destroyed while the files are read; the QPointer then turns the final
    // insert into nothing.
    const QPointer<CanvasEditor> editor(this);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString file = files.at(i);
        PathWorkers::runFor(
            canvas, file, [file] { return readPicture(file); },
            [editor, canvas, batch, i](const PictureRead &read) {
                batch->reads[i] = read;
                if (--batch->waiting == 0 && editor)
                    editor->insertPictures(canvas, batch->reads);
            });
    }
}

void CanvasEditor::insertPictures(Canvas *canvas, const QList<PictureRead> &reads)
{
    // The canvas may have left its view, or its view the editor, while the files were read.
    const auto shown = std::find_if(m_views.cbegin(), m_views.cend(),
                                    [canvas](const CanvasView *view) { return view->scene() == canvas; });
    if (shown == m_views.cend())
        return;
    QStringList warnings;
    QList<ImageGraphic *> images;
    // Unsupported files are skipped with a warning. A Failed read holds a null image, so, like a
    // failed allocation, it ends the loop with the memory warning; the pictures before it are
    // still inserted.
    for (const PictureRead &read : reads) {
        if (read.outcome == PictureRead::Outcome::Unsupported) {
            warnings.append(tr("The format is not supported."));
            continue;
        }
        const QPixmap pixmap = QPixmap::fromImage(read.image);
        auto *image = pixmap.isNull() ? nullptr : new (std::nothrow) ImageGraphic(pixmap, read.path);
        if (!image) {
            warnings.append(tr("Insufficient memory."));
            break;
        }
        images.append(image);
    }
    // The inserted pictures make one undo macro: each goes on top at the next cascade offset and
    // is finished as if drawn before its creation step is pushed.
    if (!images.isEmpty()) {
        edits().beginMacro(tr("Undo Insert Image File"));
        for (ImageGraphic *image : std::as_const(images)) {
            image->setZValue(canvas->nextZMax());
            image->setPos(canvas->nextCascadeOffset());
            canvas->addItem(image);
            image->finishDrawing();
            if (m_undoStack)
                m_undoStack->push(new UndoNewGraphic(image));
        }
        edits().endMacro();
        (*shown)->setHasAnnotations(true);
        emit canvasChanged(true);
    }
    // After the step is whole: a box's own event loop lets other answers in.
    for (const QString &warning : std::as_const(warnings))
        showWarning(warning);
}

QGraphicsTextItem *CanvasEditor::editedText() const
{
    // Only a TYPE_TEXT item that holds focus counts, and the cast relies on that type being a
    // TextGraphic.
    QGraphicsScene *scene = m_currentView ? m_currentView->scene() : nullptr;
    QGraphicsItem *focus = scene ? scene->focusItem() : nullptr;
    if (!focus || focus->type() != TYPE_TEXT || !focus->hasFocus())
        return nullptr;
    return static_cast<TextGraphic *>(focus);
}

void CanvasEditor::endTextEditing(QGraphicsTextItem *text, bool clearSceneSelection)
{
    // Switching interaction off ends typing, and the cursor's selection is cleared so that no
    // highlighted text stays behind.
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    QTextCursor cursor = text->textCursor();
    cursor.clearSelection();
    text->setTextCursor(cursor);
    if (clearSceneSelection && text->scene())
        text->scene()->clearSelection();
}

bool CanvasEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Acts only on mouse presses and key presses while a text is being typed; every other event
    // passes through untouched.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    QGraphicsTextItem *text = editedText();
    if (!text)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // The press's own position, not the pointer's: they agree for real input and synthetic presses
        // carry no pointer.
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        QGraphicsItem *under = m_currentView->itemAt(m_currentView->viewport()->mapFromGlobal(global));
        // A press on the text being typed goes on to that text.
        if (under == text)
            return false;
        endTextEditing(text, true);
        // With the text tool the press only ends the typing, where it would start a new text. With any other
        // tool (the typing goes on after its button is chosen) the press is that tool's: the start of a move,
        // a stroke or a selection.
        return m_currentTool == m_textTool && m_currentView->testAttribute(Qt::WA_UnderMouse);
    }
    // Only Escape ends typing from the keyboard; other keys reach the text. Escape is consumed,
    // and the scene selection stays as it is.
    if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    endTextEditing(text, false);
    return true;
}

void CanvasEditor::textLostFocus(QGraphicsTextItem &item)
{
    // Clears the text's highlighted range and the scene selection, then either records the text's
    // pending step or, for an empty text, drops it.
    QTextCursor cursor = item.textCursor();
    cursor.clearSelection();
    item.setTextCursor(cursor);
    QGraphicsScene *scene = item.scene();
    if (scene)
        scene->clearSelection();
    auto *textTool = static_cast<TextTool *>(m_textTool);
    if (item.toPlainText().isEmpty()) {
        // Never written, never recorded: its creation step goes, and the text with it.
        textTool->dropPendingUndo(&item);
        // Not undoable: with its creation step dropped, a delete step would have nothing to bring
        // back.
        deleteItem(&item, false);
        return;
    }
    textTool->flushPendingUndo();
}

// ---- Style of the selection and of new graphics -------------------------------------------------

void CanvasEditor::applyPenChange(QPen &pen, const PenChange &change) const
{
    // Each field of change applies only when it is set. An invalid colour hides the stroke with
    // NoPen; a valid colour on a hidden pen first brings back m_lastPenStyle, so choosing a colour
    // again restores, say, a dashed line. A style in the same change wins, being applied last.
    if (change.color) {
        if (!change.color->isValid()) {
            pen.setStyle(Qt::NoPen);
        } else {
            if (pen.style() == Qt::NoPen)
                pen.setStyle(Qt::PenStyle(m_lastPenStyle));
            pen.setColor(*change.color);
        }
    }
    if (change.width)
        pen.setWidth(*change.width);
    if (change.style)
        pen.setStyle(Qt::PenStyle(*change.style));
}

void CanvasEditor::restyleSelection(unsigned capabilities, const std::function<bool(BaseGraphic *)> &change)
{
    // change runs for each selected graphic that passes hasCapability with the given mask, and
    // canvasChanged is emitted once, only when some call returned true.
    bool changed = false;
    const QList<QGraphicsItem *> selected = selection();
    for (QGraphicsItem *item : selected) {
        auto *graphic = dynamic_cast<BaseGraphic *>(item);
        if (graphic && graphic->hasCapability(capabilities))
            changed = change(graphic) || changed;
    }
    if (changed)
        emit canvasChanged(true);
}

void CanvasEditor::changePen(const PenChange &change)
{
    // The editor's own pen, used for new graphics, changes first; the selection follows.
    applyPenChange(m_pen, change);
    restyleSelection(CAP_PEN | CAP_TEXT, [this, &change](BaseGraphic *graphic) {
        // Graphics with a pen take the whole change. The others, text graphics, take only a valid
        // colour, as their text colour, so a width or style change leaves them out.
        if (graphic->hasCapability(CAP_PEN)) {
            QPen pen = graphic->pen();
            applyPenChange(pen, change);
            graphic->setPen(pen);
            return true;
        }
        if (change.color && change.color->isValid()) {
            graphic->setTextColor(*change.color);
            return true;
        }
        return false;
    });
}

void CanvasEditor::setPenStyle(int style)
{
    // Remembered so that a later valid colour can restore this style after the pen was hidden.
    m_lastPenStyle = style;
    changePen({std::nullopt, std::nullopt, style});
}

void CanvasEditor::setPenWidth(int width)
{
    changePen({std::nullopt, width, std::nullopt});
}

void CanvasEditor::setColor(const QColor &color)
{
    changePen({color, std::nullopt, std::nullopt});
}

void CanvasEditor::setBrush(const QColor &color)
{
    // An invalid colour removes the fill; a valid one gives a solid fill of that colour.
    const auto change = [&color](QBrush &brush) {
        if (!color.isValid()) {
            brush.setStyle(Qt::NoBrush);
        } else {
            brush.setColor(color);
            brush.setStyle(Qt::SolidPattern);
        }
    };
    change(m_brush);
    restyleSelection(CAP_BRUSH, [&change](BaseGraphic *graphic) {
        QBrush brush = graphic->brush();
        change(brush);
        graphic->setBrush(brush);
        return true;
    });
}

void CanvasEditor::setStartAnchor(int kind)
{
    // The kind is stored for new graphics, and every anchored graphic in the selection counts as
    // changed, even one that already had this kind.
    m_startAnchor = kind;
    restyleSelection(CAP_ANCHORS, [kind](BaseGraphic *graphic) {
        graphic->setStartAnchor(kind);
        return true;
    });
}

void CanvasEditor::setEndAnchor(int kind)
{
    m_endAnchor = kind;
    restyleSelection(CAP_ANCHORS, [kind](BaseGraphic *graphic) {
        graphic->setEndAnchor(kind);
        return true;
    });
}

void CanvasEditor::setShapeKind(int kind)
{
    m_shapeKind = kind;
    restyleSelection(CAP_SHAPE_KIND, [kind](BaseGraphic *graphic) {
        graphic->setShapeKind(kind);
        return true;
    });
}

void CanvasEditor::setFontFamily(const QString &family)
{
    // The font for new texts changes at once; a selected graphic counts as changed only when its
    // setter reports a change.
    m_font.setFamily(family);
    restyleSelection(CAP_TEXT, [&family](BaseGraphic *graphic) { return graphic->setFontFamily(family); });
}

void CanvasEditor::setPointSize(double size)
{
    m_font.setPointSizeF(size);
    restyleSelection(CAP_TEXT, [size](BaseGraphic *graphic) { return graphic->setFontPointSize(size); });
}

void CanvasEditor::setBold(bool bold)
{
    m_font.setWeight(bold ? QFont::Bold : QFont::Normal);
    restyleSelection(CAP_TEXT, [bold](BaseGraphic *graphic) { return graphic->setFontBold(bold); });
}

void CanvasEditor::setItalic(bool italic)
{
    m_font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    restyleSelection(CAP_TEXT, [italic](BaseGraphic *graphic) { return graphic->setFontItalic(italic); });
}

void CanvasEditor::setUnderline(bool underline)
{
    m_font.setUnderline(underline);
    restyleSelection(CAP_TEXT, [underline](BaseGraphic *graphic) { return graphic->setFontUnderline(underline); });
}

// ---- Undoable edits of the selection ----------------------------------------------------------

void CanvasEditor::editSelection(const QString &text, unsigned capability, const SelectionEdits::GraphicEdit &edit)
{
    Canvas *canvas = editableCanvas();
    // Does nothing while a tool is drawing or off a Canvas; canvasChanged follows only when
    // editEach reports a change.
    if (canvas && edits().editEach(canvas, text, capability, edit))
        emit canvasChanged(true);
}

void CanvasEditor::editSetOpacity(qreal opacity)
{
    // Each edit saves the old value, applies the new one and returns a command holding the old
    // value, so the change is already made when the command is created.
    editSelection(tr("Undo Opacity"), CAP_OPACITY, [opacity](BaseGraphic *graphic) -> QUndoCommand * {
        QGraphicsItem *item = graphic->graphicItem();
        const double old = item->opacity();
        item->setOpacity(opacity);
        return new UndoOpacityGraphic(item, old);
    });
}

void CanvasEditor::editRotate(qreal degrees)
{
    editSelection(tr("Undo Rotate"), CAP_ROTATE, [degrees](BaseGraphic *graphic) -> QUndoCommand * {
        const double old = graphic->graphicRotation();
        graphic->rotateTo(degrees);
        return new UndoRotateGraphic(graphic->graphicItem(), old);
    });
}

void CanvasEditor::editScale(qreal factor)
{
    // Zero, negative and NaN factors are turned away before any macro or command is made.
    if (!(factor > 0))
        return;
    editSelection(tr("Undo Scale"), CAP_SCALE_X | CAP_SCALE_Y, [factor](BaseGraphic *graphic) -> QUndoCommand * {
        const double old = graphic->graphicScale();
        graphic->scaleTo(factor);
        return new UndoScaleGraphic(graphic->graphicItem(), old);
    });
}

void CanvasEditor::editMirror()
{
    // Mirror and flip are toggles, so their commands carry no old value.
    editSelection(tr("Undo Mirror"), CAP_MIRROR, [](BaseGraphic *graphic) -> QUndoCommand * {
        graphic->mirror();
        return new UndoMirrorGraphic(graphic->graphicItem());
    });
}

void CanvasEditor::editFlip()
{
    editSelection(tr("Undo Flip"), CAP_FLIP, [](BaseGraphic *graphic) -> QUndoCommand * {
        graphic->flip();
        return new UndoFlipGraphic(graphic->graphicItem());
    });
}

void CanvasEditor::restack(bool (SelectionEdits::*move)(Canvas *, const QString &, bool) const, const QString &text,
                           bool forward)
{
    // move is restackToEnd or restackOneStep, and forward picks the direction; canvasChanged
    // follows only when it reports a move.
    Canvas *canvas = editableCanvas();
    if (canvas && (edits().*move)(canvas, text, forward))
        emit canvasChanged(true);
}

void CanvasEditor::editBringToFront()
{
    restack(&SelectionEdits::restackToEnd, tr("Undo Bring to Front"), true);
}
void CanvasEditor::editSendToBack()
{
    restack(&SelectionEdits::restackToEnd, tr("Undo Send to Back"), false);
}
void CanvasEditor::editBringForward()
{
    restack(&SelectionEdits::restackOneStep, tr("Undo Bring Forward"), true);
}
void CanvasEditor::editSendBackward()
{
    restack(&SelectionEdits::restackOneStep, tr("Undo Send Backward"), false);
}

void CanvasEditor::editClone()
{
    Canvas *canvas = editableCanvas();
    if (!canvas)
        return;
    // Clones are made in ascending z order, and each takes the next top z, so the clones keep
    // their relative stacking above everything else. Example: sources at z 2 and 5 with nextZMax
    // at 9 give clones at 9 and 10.
    const QList<QGraphicsItem *> ordered = canvas->selectedItemsByZ(Qt::AscendingOrder);
    if (ordered.isEmpty())
        return;
    edits().beginMacro(tr("Undo Clone"));
    bool changed = false;
    for (QGraphicsItem *item : ordered) {
        auto *graphic = dynamic_cast<BaseGraphic *>(item);
        if (!graphic || !graphic->hasCapability(CAP_CLONE))
            continue;
        QGraphicsItem *copy = GraphicFactory::copy(item);
        // A failed copy closes the macro with the clones made so far and stops after the warning.
        if (!copy) {
            edits().endMacro();
            showWarning(tr("Insufficient memory."));
            if (changed)
                emit canvasChanged(true);
            return;
        }
        copy->setZValue(canvas->nextZMax());
        canvas->addItem(copy);
        // The clone sits 20 units right of and below its source.
        copy->setPos(item->pos() + QPointF(kCloneOffset, kCloneOffset));
        if (m_undoStack)
            m_undoStack->push(new UndoNewGraphic(copy));
        changed = true;
    }
    edits().endMacro();
    if (changed)
        emit canvasChanged(true);
}

// ---- Scene input, handed to the current tool ------------------------------------------------------

void CanvasEditor::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    if (m_currentTool)
        m_currentTool->dragEnterEvent(event);
    // A drag of readable pictures is let in even when the tool does not accept it.
    if (!event->isAccepted() && dragCarriesPictures(event->mimeData()))
        event->accept();
}

void CanvasEditor::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (m_currentTool)
        m_currentTool->dragMoveEvent(event);
    // Every move is accepted once the tool has seen it, so the drag goes on being offered to the
    // canvas.
    event->accept();
}

// Each generated handler passes the event to the current tool, if there is one; without a tool the
// event stays unaccepted, so the canvas hands it to the items.
#define QUILLO_FORWARD_TO_TOOL(Handler, EventType)                                                                     \
    void CanvasEditor::Handler(EventType *event)                                                                       \
    {                                                                                                                  \
        if (m_currentTool)                                                                                             \
            m_currentTool->Handler(event);                                                                             \
    }

QUILLO_FORWARD_TO_TOOL(dragLeaveEvent, QGraphicsSceneDragDropEvent)
QUILLO_FORWARD_TO_TOOL(dropEvent, QGraphicsSceneDragDropEvent)
QUILLO_FORWARD_TO_TOOL(focusInEvent, QFocusEvent)
QUILLO_FORWARD_TO_TOOL(focusOutEvent, QFocusEvent)
QUILLO_FORWARD_TO_TOOL(keyPressEvent, QKeyEvent)
QUILLO_FORWARD_TO_TOOL(keyReleaseEvent, QKeyEvent)
QUILLO_FORWARD_TO_TOOL(mousePressEvent, QGraphicsSceneMouseEvent)
QUILLO_FORWARD_TO_TOOL(mouseMoveEvent, QGraphicsSceneMouseEvent)
QUILLO_FORWARD_TO_TOOL(mouseReleaseEvent, QGraphicsSceneMouseEvent)
QUILLO_FORWARD_TO_TOOL(mouseDoubleClickEvent, QGraphicsSceneMouseEvent)
QUILLO_FORWARD_TO_TOOL(wheelEvent, QGraphicsSceneWheelEvent)

#undef QUILLO_FORWARD_TO_TOOL
