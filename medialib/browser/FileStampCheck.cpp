#include "FileStampCheck.h"

#include "MountPlaces.h"
#include "PathWorkers.h"
#include "ThumbnailImage.h"

#include <utility>

FileStampCheck::FileStampCheck(Source source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FileStampCheck::look);
}

FileStampCheck::~FileStampCheck()
{
    // A look under way finishes on its own; nothing waits for it or hears of it.
    for (const std::shared_ptr<Looking> &looking : std::as_const(m_looking))
        looking->disconnect(this);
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
    const QHash<QString, QString> shown = m_source();
    // The files of each mount, found folder by folder: the shown ones mostly share one.
    QHash<QString, QString> mountOfFolder;
    QHash<QString, QHash<QString, QString>> byMount;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const QString folder = QFileInfo(it.key()).path();
        auto mount = mountOfFolder.constFind(folder);
        if (mount == mountOfFolder.cend())
            mount = mountOfFolder.insert(folder, MountPlaces::mountOf(folder).point);
        byMount[*mount].insert(it.key(), it.value());
    }
    for (auto group = byMount.cbegin(); group != byMount.cend(); ++group) {
        std::shared_ptr<Looking> &looking = m_looking[group.key()];
        // A look still under way (a share that answers slowly) is not doubled.
        if (looking && looking->isRunning())
            continue;
        looking = std::make_shared<Looking>();
        connect(looking.get(), &Looking::finished, this, [this, watched = looking.get()] { onLooked(watched); });
        looking->setFuture(PathWorkers::run(group.key(), [files = group.value()] {
            QList<QFileInfo> found;
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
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
}

void FileStampCheck::onLooked(Looking *looking)
{
    // Stopped meanwhile (the view hidden): the files are looked at again when it is shown.
    if (!m_timer.isActive())
        return;
    const QList<QFileInfo> found = looking->result();
    if (!found.isEmpty())
        Q_EMIT changed(found);
}
