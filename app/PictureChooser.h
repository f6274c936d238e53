#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class FolderTreeModel;

namespace Ui {
class PictureChooser;
}

// The box in which the user chooses picture files to put on a drawing: the folder chooser's tree (the file
// system's root, the user's home and the media library's drives), with the files that match the filter shown
// below their folders' sub-folders, opened at the start folder; several files may be chosen at once. It looks at
// nothing on the GUI thread: each folder is listed on the threads of its mount (FolderTreeModel), so a share that
// stalls holds its own folder's row while the box answers. Whether a chosen file can be read is for the caller to
// find out, off the GUI thread too.
class PictureChooser : public QDialog
{
    Q_OBJECT

public:
    // filter is a file dialog's filter text, "All Image Files (*.png *.jpg)", shown as it is.
    PictureChooser(const QString &caption, const QString &start, const QString &filter, QWidget *parent = nullptr);
    ~PictureChooser() override;

    // The files selected, in the tree's order.
    QStringList chosenFiles() const;

    // Asks modally: the files chosen, none when the box was cancelled or its parent went meanwhile.
    static QStringList choose(QWidget *parent, const QString &caption, const QString &start, const QString &filter);
    // The wildcard patterns of a filter's text: those between its last parentheses, apart by spaces.
    static QStringList patternsOf(const QString &filter);

private:
    std::unique_ptr<Ui::PictureChooser> ui;
    FolderTreeModel *m_model;
};
