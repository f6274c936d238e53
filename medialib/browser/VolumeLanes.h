#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// Work on the user's files (a file's size and date, a video's length) done off the GUI thread, in lanes: one
// per volume the files lie on (their mount, told from the kernel's mount table by MountPlaces::mountOf, so that
// choosing a lane looks at no file), each running its jobs one after another on a thread of its own. No job
// runs on a pooled thread: Qt's drawing borrows the global pool's threads, and a share holding them stops the
// camera's picture. A share that stalls holds its own lane and no other, so the other volumes' work goes on.
//
// Nothing waits for a job, at any time, the program's end included. Work dropped (the folder it was asked for
// left) is never run, and its answer, when it was already running, reaches no one; a lane whose thread runs
// such a job when new work comes leaves that thread to it (a stalled share holds it in the kernel) and goes
// on with the new work on a thread of its own, up to kMostLeft threads a lane has left running at once, past
// which the new work waits for the share like the rest.
class VolumeLanes : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<QVariant()>;
    using Answers = QList<QPair<QString, QVariant>>;
    // A lane leaves at most this many threads to the jobs dropped under them: each is a share's stalled call
    // (or one about to end), and a share that stalls for good should cost a handful of threads, not one per
    // folder the user looks into meanwhile.
    static constexpr int kMostLeft = 4;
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
    // The threads now working for this object's lanes, those left to dropped jobs included.
    int threads() const;

Q_SIGNALS:
    // The answers of jobs run, by their paths, in the order each lane ran them.
    void answered(const VolumeLanes::Answers &answers);

private:
    struct Shared;
    struct Lane;
    static void run(const std::shared_ptr<Shared> &shared, const QString &volume, const std::shared_ptr<bool> &left);
    void deliver(const Answers &answers, quint64 ticket);

    std::shared_ptr<Shared> m_shared;
};
