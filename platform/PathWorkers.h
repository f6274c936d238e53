#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

#include <utility>

class QThreadPool;

// Threads for work that touches the disk at a path: apart from Qt's global pool, whose threads Qt's own drawing
// waits for (a smooth scale of the camera's picture), and grouped by the mount that holds the path
// (MountPlaces::mountOf, told from the path's text, so that choosing the threads looks at no file), so that a
// network share that stalls holds at most kThreadsPerMount threads in the kernel while work on other disks and
// shares goes on beside them; more work for the stalled share waits for its threads. A future cancelled before
// its work got a thread skips the work: a reading given up (another folder entered) costs nothing when the share
// answers. Nothing waits for these threads, the program's end least of all.
class PathWorkers
{
public:
    // What one shown folder keeps going at once: the look at a folder entered, its watch's start, reading and
    // poll's look, the shown view's stamp check, the list's two lanes (its rows' sizes and dates, its videos'
    // lengths), and one look the user asked for (a delete, a Save, a new folder). A share that stalls holds no
    // more than these.
    static constexpr int kThreadsPerMount = 8;

    // The threads of the mount that holds path; made at its first use and never destroyed.
    static QThreadPool *poolFor(const QString &path);
    // One thread for the mount that holds path, apart from those above: work handed to it runs one after another
    // in the order handed over (captures, which must not race for a name).
    static QThreadPool *inOrderFor(const QString &path);
    // QtConcurrent::run on the threads of the mount that holds path.
    template<typename Work, typename... Args>
    static auto run(const QString &path, Work &&work, Args &&...args)
    {
        return QtConcurrent::run(poolFor(path), std::forward<Work>(work), std::forward<Args>(args)...);
    }
    // run, with the work's answer handed to onAnswer on the thread of context (answerTo).
    template<typename Work, typename OnAnswer>
    static void runFor(QObject *context, const QString &path, Work &&work, OnAnswer &&onAnswer)
    {
        answerTo(context, run(path, std::forward<Work>(work)), std::forward<OnAnswer>(onAnswer));
    }
    // The answer of work on these threads handed to onAnswer on the thread of context, an object that may go
    // first: the watcher it owns goes with it, and the answer then reaches no one. (QFuture::then(context)
    // asserts in Qt 6.4 that its context is still there as the work ends, and posts to it from the worker's
    // thread while it may be being destroyed on its own.)
    template<typename Answer, typename OnAnswer>
    static void answerTo(QObject *context, const QFuture<Answer> &future, OnAnswer &&onAnswer)
    {
        auto *watcher = new QFutureWatcher<Answer>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, onAnswer = std::forward<OnAnswer>(onAnswer)]() mutable {
                             watcher->deleteLater();
                             if (!watcher->isCanceled())
                                 onAnswer(watcher->result());
                         });
        watcher->setFuture(future);
    }
};
