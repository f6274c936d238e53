#include "PathWorkers.h"

#include "MountPlaces.h"

#include <QHash>
#include <QMutex>
#include <QThreadPool>

namespace {

// The pools of one kind, by mount point; made at their first use and never destroyed: destroying a pool waits for
// its threads, and one a stalled share holds may never end.
class MountPools
{
public:
    MountPools(int threads, const char *name)
        : m_threads(threads)
        , m_name(QString::fromLatin1(name))
    {
    }

    QThreadPool *poolFor(const QString &path)
    {
        const QString mount = MountPlaces::mountOf(path).point;
        QMutexLocker lock(&m_mutex);
        QThreadPool *&pool = m_pools[mount];
        if (!pool) {
            pool = new QThreadPool;
            pool->setMaxThreadCount(m_threads);
            pool->setObjectName(QStringLiteral("%1 %2").arg(m_name, mount));
        }
        return pool;
    }

private:
    const int m_threads;
    const QString m_name;
    QMutex m_mutex;
    QHash<QString, QThreadPool *> m_pools;
};

} // namespace

QThreadPool *PathWorkers::poolFor(const QString &path)
{
    static auto *const pools = new MountPools(kThreadsPerMount, "PathWorkers");
    return pools->poolFor(path);
}

QThreadPool *PathWorkers::inOrderFor(const QString &path)
{
    static auto *const pools = new MountPools(1, "PathWorkers in order");
    return pools->poolFor(path);
}
