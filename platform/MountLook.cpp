/*
 * Tracks disk looks that missed their deadline, grouped by mount. waitFor waits for a look's
 * answer and, when it times out, records the look under its mount. stalled then treats that mount
 * as stuck until every recorded look has given its answer, and prunes the answered ones as it
 * goes.
 */
#include "MountLook.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>

#include <algorithm>

namespace {

// Guards the map returned by unanswered().
QMutex unansweredMutex;

} // namespace

QHash<QString, QList<std::shared_ptr<MountLook::Answer>>> &MountLook::unanswered()
{
    static QHash<QString, QList<std::shared_ptr<Answer>>> looks;
    return looks;
}

bool MountLook::stalled(const QString &mount)
{
    QMutexLocker lock(&unansweredMutex);
    const auto found = unanswered().find(mount);
    if (found == unanswered().end())
        return false;
    // Looks that have answered since they were recorded are removed; a mount left with none is
    // erased.
    found->removeIf([](const std::shared_ptr<Answer> &look) { return look->given.load(); });
    if (!found->isEmpty())
        return true;
    unanswered().erase(found);
    return false;
}

bool MountLook::stalledAnyCase(const QString &path)
{
    QStringList mounts;
    {
        QMutexLocker lock(&unansweredMutex);
        // The keys are copied and the lock is released, because stalled takes the same mutex
        // again.
        mounts = unanswered().keys();
    }
    return std::any_of(mounts.cbegin(), mounts.cend(), [&](const QString &mount) {
        return MountPlaces::isOnWay(path, mount, Qt::CaseInsensitive) && stalled(mount);
    });
}

bool MountLook::waitFor(const std::shared_ptr<Answer> &answer, const QString &mount,
                        const std::function<bool()> &giveUp, int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    while (true) {
        // With giveUp, the wait runs in slices of at most 50 ms, so a 5000 ms deadline makes up to
        // 100 checks; without it, there is one wait for the whole deadline.
        const qint64 slice = giveUp ? std::min<qint64>(kGiveUpCheckMs, deadline.remainingTime()) : deadlineMs;
        if (answer->done.tryAcquire(1, int(std::max<qint64>(slice, 0))))
            return true;
        if (deadline.hasExpired() || (giveUp && giveUp()))
            break;
    }
    QMutexLocker lock(&unansweredMutex);
    // It may have come just now: a look that answered stalls nothing.
    if (answer->given)
        return true;
    // Recorded so that later looks on this mount return none at once, until this one is given.
    unanswered()[mount].append(answer);
    return false;
}
