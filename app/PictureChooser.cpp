/*
 * Builds the picture-choosing box over a FolderTreeModel: the filter's patterns go to the model,
 * which lists its places and then walks toward the start folder, expanding each folder on the way
 * and finally making that folder current and scrolled to the top. The Open button follows the
 * selection and is enabled only while a selected row is a file, and a double-click on a file
 * accepts. Any press by the user ends the model's walk. choose() runs the box modally and copies
 * chosenFiles() out when it is accepted.
 */
#include "PictureChooser.h"

#include "FolderTreeModel.h"
#include "ui_PictureChooser.h"

#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <utility>

PictureChooser::PictureChooser(const QString &caption, const QString &start, const QString &filter, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PictureChooser>())
    , m_model(new FolderTreeModel(this))
{
    ui->setupUi(this);
    setWindowTitle(caption);
    ui->filterText->setText(filter);
    m_model->setFilePatterns(patternsOf(filter));
    m_model->addPlaces();
    ui->fileTree->setModel(m_model);

    QPushButton *open = ui->buttons->button(QDialogButtonBox::Open);
    open->setEnabled(false);
    connect(ui->fileTree->selectionModel(), &QItemSelectionModel::selectionChanged, open,
            [this, open] { open->setEnabled(!chosenFiles().isEmpty()); });
    connect(ui->fileTree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_model->isFile(index))
            accept();
    });
    // Shown open on its way, and the start folder scrolled to and current without a file chosen.
    connect(m_model, &FolderTreeModel::folderOnWay, ui->fileTree, &QTreeView::expand);
    connect(m_model, &FolderTreeModel::revealed, this, [this](const QModelIndex &folder) {
        ui->fileTree->expand(folder);
        // NoUpdate makes the folder current without selecting it, so Open stays disabled until the
        // user picks a file.
        ui->fileTree->selectionModel()->setCurrentIndex(folder, QItemSelectionModel::NoUpdate);
        ui->fileTree->scrollTo(folder, QAbstractItemView::PositionAtTop);
    });
    // What the user picks ends the box's own way to the start folder.
    connect(ui->fileTree, &QTreeView::pressed, m_model, &FolderTreeModel::stopRevealing);
    m_model->reveal(QDir::cleanPath(start));
}

PictureChooser::~PictureChooser() = default;

QStringList PictureChooser::chosenFiles() const
{
    QModelIndexList rows = ui->fileTree->selectionModel()->selectedRows();
    // Ordered by parent path (compared as text), then row: two files at rows 3 and 1 of one folder
    // come out 1 then 3. Folder rows are dropped below.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return std::pair(m_model->pathOf(a.parent()), a.row()) < std::pair(m_model->pathOf(b.parent()), b.row());
    });
    QStringList files;
    for (const QModelIndex &row : std::as_const(rows)) {
        if (m_model->isFile(row))
            files.append(m_model->pathOf(row));
    }
    return files;
}

QStringList PictureChooser::choose(QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    // Owned by the parent until it closes: a parent that goes while the box runs takes it along, and exec()
    // then returns with nothing chosen.
    auto *chooser = new PictureChooser(caption, start, filter, parent);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QStringList chosen;
    // The files are read on accepted, before WA_DeleteOnClose deletes the box; chosen outlives the
    // connection because exec() blocks until the box is done.
    connect(chooser, &QDialog::accepted, chooser, [chooser, &chosen] { chosen = chooser->chosenFiles(); });
    chooser->exec();
    return chosen;
}

QStringList PictureChooser::patternsOf(const QString &filter)
{
    // For "Images (*.png *.jpg)", open is 7 and close is 19, giving "*.png *.jpg" and then
    // ["*.png", "*.jpg"]. Without such a pair, the whole text is split.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
