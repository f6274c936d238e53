#include "FolderChooser.h"

#include "FolderTreeModel.h"
#include "ui_FolderChooser.h"

#include <QDir>
#include <QPushButton>

FolderChooser::FolderChooser(const QString &start, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FolderChooser>())
    , m_model(new FolderTreeModel(this))
    , m_start(QDir::cleanPath(start))
{
    ui->setupUi(this);
    m_model->addPlaces();
    ui->folderTree->setModel(m_model);
    // As in a file dialog, the field has the focus: Enter takes the folder it shows.
    ui->folderPath->setFocus();

    QPushButton *ok = ui->buttons->button(QDialogButtonBox::Ok);
    connect(ui->folderPath, &QLineEdit::textChanged, ok,
            [ok](const QString &text) { ok->setEnabled(!text.isEmpty()); });
    ui->folderPath->setText(QDir::toNativeSeparators(m_start));
    // What the user picks or types ends the box's own way to the start folder.
    connect(ui->folderPath, &QLineEdit::textEdited, m_model, &FolderTreeModel::stopRevealing);
    // By the selection: a view given the focus makes its first row current without selecting it.
    connect(ui->folderTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderChooser::showSelected);
    connect(m_model, &FolderTreeModel::folderOnWay, ui->folderTree, &QTreeView::expand);
    connect(m_model, &FolderTreeModel::revealed, this, [this](const QModelIndex &folder) {
        m_selecting = true;
        ui->folderTree->setCurrentIndex(folder);
        m_selecting = false;
        ui->folderTree->expand(folder);
        ui->folderTree->scrollTo(folder, QAbstractItemView::PositionAtCenter);
    });
    m_model->reveal(m_start);
}

FolderChooser::~FolderChooser() = default;

void FolderChooser::showSelected()
{
    if (!m_selecting)
        m_model->stopRevealing();
    const QString path = selectedFolder();
    if (!path.isEmpty())
        ui->folderPath->setText(QDir::toNativeSeparators(path));
}

QString FolderChooser::selectedFolder() const
{
    return m_model->pathOf(ui->folderTree->selectionModel()->selectedRows().value(0));
}

QString FolderChooser::chosenFolder() const
{
    QString text = QDir::fromNativeSeparators(ui->folderPath->text());
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    if (QDir::isRelativePath(text)) {
        const QString selected = selectedFolder();
        text = (selected.isEmpty() ? m_start : selected) + QLatin1Char('/') + text;
    }
    return QDir::cleanPath(text);
}

QString FolderChooser::choose(QWidget *parent, const QString &start)
{
    // Owned by the parent until it closes: a parent that goes while the box runs takes it along, and exec()
    // then returns with nothing chosen.
    auto *chooser = new FolderChooser(start, parent);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QString chosen;
    connect(chooser, &QDialog::accepted, chooser, [chooser, &chosen] { chosen = chooser->chosenFolder(); });
    chooser->exec();
    return chosen;
}
