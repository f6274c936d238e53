#include "MoveFileDialog.h"

#include "MessageBoxes.h"
#include "ui_MoveFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Where a path lies: the name of its folder, or for a file straight in a root that root without slashes. Its
// text only: nothing is looked at.
QString place(const QFileInfo &info)
{
    const QDir folder = info.absoluteDir();
    if (folder.isRoot())
        return folder.absolutePath().remove(QLatin1Char('/'));
    return folder.dirName();
}

QString cut(const QString &text)
{
    // Parts longer than 50 characters keep 47 and end in three dots.
    return text.size() > 50 ? text.left(47) + QStringLiteral("...") : text;
}

} // namespace

MoveFileDialog::MoveFileDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::MoveFileDialog>())
{
    ui->setupUi(this);
    ui->progressBar->reset();
    ui->statusLabel->setText(QString());
    m_progressTimer.setInterval(kProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &MoveFileDialog::showProgress);
    connect(&m_place, &QFutureWatcher<FileTransfer::Place>::finished, this, &MoveFileDialog::placed);
    connect(&m_copy, &QFutureWatcher<FileTransfer::Outcome>::finished, this, &MoveFileDialog::transferred);
}

// A transfer still under way goes on on its thread, heard by nobody; what it writes it puts into place whole
// or not at all.
MoveFileDialog::~MoveFileDialog() = default;

bool MoveFileDialog::start(const QString &source, const QString &destination, int mode)
{
    m_source = source;
    m_destination = destination;
    m_mode = mode;
    m_placed = {};
    if (destination.size() > kMaxPathLength) {
        MessageBoxes::warning(this, tr("Error"), tr("Path is invalid"));
        return false;
    }
    startCopy();
    return runDialog();
}

bool MoveFileDialog::transfer(const QString &source, const QString &target, int mode, const Placed &placed)
{
    m_source = source;
    // Until the look names it: the name the file keeps.
    m_destination = QDir(target).filePath(QFileInfo(source).fileName());
    m_mode = mode;
    m_placed = placed;
    m_progress.reset();
    m_place.setFuture(QtConcurrent::run(FileTransfer::threads(), &FileTransfer::place, source, target,
                                        FileTransfer::Mode(mode)));
    return runDialog();
}

bool MoveFileDialog::runDialog()
{
    m_completed = false;
    m_chunkSize = 0;
    setupTexts();
    m_progressTimer.start();
    exec();
    m_progressTimer.stop();
    return m_completed;
}

void MoveFileDialog::placed()
{
    // A look that ends after the dialog was closed finds nothing more to do.
    if (!isVisible())
        return;
    const FileTransfer::Place place = m_place.result();
    if (!place.sourceIsFile || place.destination.isEmpty())
        return done(-1);
    m_destination = place.destination;
    setupTexts();
    if (m_placed && !m_placed(place))
        return done(-1);
    // Onto itself by another path: already where it should be, and nothing may be removed.
    if (m_mode == ModeMove && place.sameFile) {
        m_completed = true;
        return done(1);
    }
    if (m_destination.size() > kMaxPathLength) {
        MessageBoxes::warning(this, tr("Error"), tr("Path is invalid"));
        return done(-1);
    }
    startCopy();
}

void MoveFileDialog::startCopy()
{
    m_progress = std::make_shared<FileTransfer::Progress>();
    m_copy.setFuture(QtConcurrent::run(FileTransfer::threads(), &FileTransfer::run, m_source, m_destination,
                                       FileTransfer::Mode(m_mode), m_progress));
}

void MoveFileDialog::showProgress()
{
    if (!m_progress)
        return;
    const qint64 size = m_progress->size;
    if (size <= 0)
        return;
    ui->progressBar->setValue(int(qMin<qint64>(99, m_progress->copied * 100 / size)));
}

void MoveFileDialog::transferred()
{
    // A transfer that ends after the dialog was closed (a stop) finds nothing more to do.
    if (!isVisible())
        return;
    // The outcome is what the bar shows from now on: a tick of the progress timer inside the box's own event loop
    // would take a full bar back to 99.
    m_progressTimer.stop();
    const FileTransfer::Outcome outcome = m_copy.result();
    m_chunkSize = outcome.chunkSize;
    switch (outcome.result) {
    case FileTransfer::Result::Done: {
        m_completed = true;
        ui->progressBar->setValue(100);
        MessageBoxes::Request box;
        box.parent = this;
        box.title = tr("Information");
        box.icon = QMessageBox::Information;
        box.text = tr("Completed");
        MessageBoxes::exec(box);
        return done(1);
    }
    case FileTransfer::Result::SameFile:
        m_completed = true;
        return done(1);
    case FileTransfer::Result::OpenFailed:
        MessageBoxes::warning(this, tr("File error"), tr("Open file failed"));
        return done(-1);
    case FileTransfer::Result::Failed:
        return fail(outcome.error);
    case FileTransfer::Result::Stopped:
        return done(-1);
    }
}

void MoveFileDialog::setupTexts()
{
    ui->progressBar->reset();
    ui->progressBar->setRange(0, 100);
    setWindowTitle((m_mode == ModeMove ? tr("Move ") : tr("Copy ")) + tr("file..."));
    ui->statusLabel->setText(statusText().replace(QLatin1Char('/'), QDir::separator()));
}

QString MoveFileDialog::statusText() const
{
    const QFileInfo source(m_source);
    const QFileInfo destination(m_destination);
    const QString from = cut(QStringLiteral("%1/%2").arg(place(source), source.fileName()));
    const QString to = cut(QStringLiteral("To %1/%2").arg(place(destination), destination.fileName()));
    return tr("From ") + from + QLatin1Char('\n') + to;
}

void MoveFileDialog::fail(const QString &reason)
{
    MessageBoxes::warning(this, tr("Error"), m_mode == ModeMove ? tr("Move Copy file failed") : tr("Copy file failed"),
                          reason);
    done(-1);
}

void MoveFileDialog::done(int result)
{
    // Closed by the user while the copy runs: the transfer stops before its copy is put into place, and the
    // destination keeps what it held. Once it is being put into place, the close waits for it to end; one that
    // has ended, unheard yet, is taken as it ended.
    if (!m_completed && m_progress && !FileTransfer::stop(*m_progress)) {
        if (!m_copy.isFinished())
            return;
        const FileTransfer::Result ended = m_copy.result().result;
        m_completed = ended == FileTransfer::Result::Done || ended == FileTransfer::Result::SameFile;
    }
    QDialog::done(result);
}
