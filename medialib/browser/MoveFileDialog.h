#pragma once

#include "FileTransfer.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class MoveFileDialog;
}

// Copies or moves one file of the media library behind a modal progress dialog. The file work runs on a
// transfer thread (FileTransfer): the GUI thread only shows its progress, so a share or drive that stalls holds
// the dialog's bar, never the window, and the dialog can be closed meanwhile. Closing it stops the transfer
// before its copy is put into place, and the destination keeps what it held; once the copy is being put into
// place the close waits for that. The caller has settled the destination's name (and asked before replacing)
// beforehand, or has the dialog look for it (transfer).
class MoveFileDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { ModeCopy = FileTransfer::Copy, ModeMove = FileTransfer::Move };
    // How often the bar follows the transfer: about 25 times a second, smooth to the eye.
    static constexpr int kProgressMs = 40;
    // Longest destination path accepted.
    static constexpr int kMaxPathLength = 239;
    // Told what the look found (FileTransfer::place) before anything is written; false ends the transfer
    // quietly, with nothing done.
    using Placed = std::function<bool(const FileTransfer::Place &)>;

    explicit MoveFileDialog(QWidget *parent = nullptr);
    ~MoveFileDialog() override;

    // Runs the whole copy or move (mode 0 or 1) and answers whether it completed. A source and destination
    // that are the same file already are left alone and count as done.
    bool start(const QString &source, const QString &destination, int mode);
    // The same into target (a folder, or a path in one), under the name FileTransfer::place finds, told to
    // placed first. A source that is no file, or a target in no folder, ends it quietly; a move onto the
    // source itself counts as done.
    bool transfer(const QString &source, const QString &target, int mode, const Placed &placed);
    // Where the last transfer wrote, or would have.
    QString destination() const { return m_destination; }
    qint64 chunkSize() const { return m_chunkSize; }

protected:
    void done(int result) override;

private:
    // Shows the dialog until the transfer ends; the look or the copy has been started.
    bool runDialog();
    void placed();
    void startCopy();
    void transferred();
    void showProgress();
    void setupTexts();
    QString statusText() const;
    void fail(const QString &reason);

    std::unique_ptr<Ui::MoveFileDialog> ui;
    QString m_source;
    QString m_destination;
    int m_mode = ModeCopy;
    Placed m_placed;
    qint64 m_chunkSize = 0;
    bool m_completed = false;
    std::shared_ptr<FileTransfer::Progress> m_progress;
    QFutureWatcher<FileTransfer::Place> m_place;
    QFutureWatcher<FileTransfer::Outcome> m_copy;
    QTimer m_progressTimer;
};
