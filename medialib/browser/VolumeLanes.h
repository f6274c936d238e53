#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QThreadPool;

// Work on the user's files (a file's size and date, a video's length) done off the GUI thread, in lanes: one
// per mount the files lie on, each running its jobs one after another on the threads of that mount
// (PathWorkers, which also bounds how many a share that stalls may hold), so that choosing a lane looks at no
// file and a share that stalls holds its own mount's lanes and no other.
//
// Nothing waits for a job, at any time, the program's end included. Work dropped (the folder it was asked for
// left) is never run, and its answer, when it was already running, reaches no one; a lane whose worker runs
// such a job when new work comes leaves the worker to it (a stalled share holds it in the kernel) and goes on
// with the new work on another of the mount's threads, or waits for one when the share holds them all.
class VolumeLanes : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<QVariant()>;
    using Answers = QList<QPair<QString, QVariant>>;
    // A lane hands its answers over at most this often, in one batch, so that a folder's thousand rows cost the
    // GUI thread a few dozen turns rather than a thousand.
    static constexpr int kAnswerBatchMs = 50;

    explicit VolumeLanes(QObject *parent = nullptr);
    // Running jobs finish on their threads, answered to no one.
    ~VolumeLanes() override;

    // Queues the job on the lane of path's volume; its answer comes through answered() unless dropped before.
    void add(const QString &path, Job job);
    // Drops every job added so far: those waiting never run, and those running are answered to no one.
    void dropAll();
    // The workers of this object's lanes now running or waiting for a thread, those left to dropped jobs
    // included.
    int threads() const;

Q_SIGNALS:
    // The answers of jobs run, by their paths, in the order each lane ran them.
    void answered(const VolumeLanes::Answers &answers);

private:
    struct Shared;
    struct Lane;
    static void run(const std::shared_ptr<Shared> &shared, QThreadPool *mount, const std::shared_ptr<bool> &left);
    void deliver(const Answers &answers, quint64 ticket);

    std::shared_ptr<Shared> m_shared;
};
