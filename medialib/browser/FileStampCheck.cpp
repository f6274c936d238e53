#include "FileStampCheck.h"

#include "ThumbnailImage.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

FileStampCheck::FileStampCheck(Source source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FileStampCheck::look);
    connect(&m_looking, &QFutureWatcher<QList<QFileInfo>>::finished, this, &FileStampCheck::onLooked);
}

FileStampCheck::~FileStampCheck()
{
    // A look under way finishes on its own; nothing waits for it.
    m_looking.disconnect(this);
}

void FileStampCheck::start()
{
    m_timer.start();
}

void FileStampCheck::stop()
{
    m_timer.stop();
}

void FileStampCheck::look()
{
    // A look still under way (a share that answers slowly) is not doubled.
    if (m_looking.isRunning())
        return;
    const QHash<QString, QString> shown = m_source();
    if (shown.isEmpty())
        return;
    m_looking.setFuture(QtConcurrent::run([shown] {
        QList<QFileInfo> found;
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            const QString now = ThumbnailImage::stampOf(it.key());
            if (now.isEmpty() || now == it.value())
                continue;
            // Every attribute read here: the info keeps them, and the GUI thread only asks it.
            QFileInfo info(it.key());
            info.stat();
            if (info.exists())
                found.append(info);
        }
        return found;
    }));
}

void FileStampCheck::onLooked()
{
    // Stopped meanwhile (the view hidden): the files are looked at again when it is shown.
    if (!m_timer.isActive())
        return;
    const QList<QFileInfo> found = m_looking.result();
    if (!found.isEmpty())
        Q_EMIT changed(found);
}
