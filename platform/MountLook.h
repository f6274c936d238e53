#pragma once

#include "MountPlaces.h"
#include "PathWorkers.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSemaphore>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// A look at the disk that a thread other than the GUI's waits for, but only so long: the work runs on the
// threads of the path's mount (PathWorkers) and an answer that does not come within the deadline counts as
// none, "unsure", while the work itself goes on and its late answer is dropped. A mount with such a look still
// unanswered is a share that stalls: further looks on it answer "unsure" at once, so that the waiter loses the
// deadline once per stall, not once per look, and adds no thread to those the share already holds.
class MountLook
{
public:
    // A listing of a folder of tens of thousands of files on a busy machine, or a share's answer over a slow
    // link, takes well under it, as does the wait for a thread of the mount's (their 4 shared with the browser's
    // readings): a mount taken for stalled leaves its searches' hits out until the look answers, so a live one
    // must seldom be. A share that has not answered by then has stopped answering for now; the waiter (the
    // index's writer, never the window) loses it once per stall.
    static constexpr int kAnswerMs = 5000;
    // How often a waiter asks whether it is to stop waiting (the program ends).
    static constexpr int kGiveUpCheckMs = 50;

    // Runs work(); its result, or none when it did not answer within deadlineMs, when giveUp() said so
    // meanwhile, or when a look on the same mount is still unanswered.
    template<typename Work>
    static std::optional<std::invoke_result_t<Work>>
    run(const QString &path, Work work, const std::function<bool()> &giveUp = {}, int deadlineMs = kAnswerMs)
    {
        using Result = std::invoke_result_t<Work>;
        const QString mount = MountPlaces::mountOf(path).point;
        if (stalled(mount))
            return std::nullopt;
        const std::shared_ptr<Answer> answer = std::make_shared<Answer>();
        QFuture<Result> future = PathWorkers::run(path, [answer, work = std::move(work)]() mutable {
            Result result = work();
            answer->give();
            return result;
        });
        if (!waitFor(answer, mount, giveUp, deadlineMs))
            return std::nullopt;
        return future.result();
    }
    // Whether a look on the mount (MountPlaces::mountOf) is still unanswered past its deadline.
    static bool stalled(const QString &mount);
    // Whether path lies on such a mount, its letter case ignored: for paths kept lower-cased.
    static bool stalledAnyCase(const QString &path);

private:
    // Given by the work once it is done: what the waiter waits for, and what tells a stalled mount.
    struct Answer
    {
        QSemaphore done;
        std::atomic<bool> given{false};
        void give()
        {
            given = true;
            done.release();
        }
    };
    // The looks past their deadline, by mount, until each is done.
    static QHash<QString, QList<std::shared_ptr<Answer>>> &unanswered();
    static bool waitFor(const std::shared_ptr<Answer> &answer, const QString &mount,
                        const std::function<bool()> &giveUp, int deadlineMs);
};
