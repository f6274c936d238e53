#include "PathWorkers.h"

#include "MountPlaces.h"

#include <QHash>
#include <QMutex>
#include <QThreadPool>

QThreadPool *PathWorkers::poolFor(const QString &path)
{
    static QMutex mutex;
    // Never destroyed: destroying a pool waits for its threads, and one a stalled share holds may never end.
    static auto *const pools = new QHash<QString, QThreadPool *>;
    const QString mount = MountPlaces::mountOf(path).point;
    QMutexLocker lock(&mutex);
    QThreadPool *&pool = (*pools)[mount];
    if (!pool) {
        pool = new QThreadPool;
        pool->setMaxThreadCount(kThreadsPerMount);
        pool->setObjectName(QStringLiteral("PathWorkers %1").arg(mount));
    }
    return pool;
}
