#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class FolderTreeModel;

namespace Ui {
class FolderChooser;
}

// The box in which the user chooses a folder: a tree of the folders below the file system's root, the user's home
// and the drives the media library lists, opened at the start folder and selecting it, and a field with the
// chosen folder's path, which the user may type into. It looks at nothing on the GUI thread: the tree lists each
// folder on the threads of its mount (FolderTreeModel), so a share that stalls holds its own folder's row while
// the box answers and the rest of the tree expands. Whether the folder can be used is for the caller to find out,
// off the GUI thread too.
class FolderChooser : public QDialog
{
    Q_OBJECT

public:
    explicit FolderChooser(const QString &start, QWidget *parent = nullptr);
    ~FolderChooser() override;

    // The folder the field names, clean and absolute: "~" is the user's home, and a relative path is taken from
    // the folder selected in the tree (the start folder while none is).
    QString chosenFolder() const;

    // Asks modally: the folder chosen, empty when the box was cancelled or its parent went meanwhile.
    static QString choose(QWidget *parent, const QString &start);

private:
    void showSelected();
    // The folder of the row selected in the tree; empty when none is.
    QString selectedFolder() const;

    std::unique_ptr<Ui::FolderChooser> ui;
    FolderTreeModel *m_model;
    QString m_start;
    // The box itself is selecting the revealed start folder: that choice does not end the reveal.
    bool m_selecting = false;
};
