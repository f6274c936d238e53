#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <thread>

// A file whose bytes reach the disk behind its writer: write() copies them into memory, and a thread of the
// file's own puts them on the disk in the order they were written. While the folder keeps up, write() returns
// once its bytes are on the disk (kKeepUpWaitMs at most), so that what was handed over survives a kill as it
// did when written directly; a folder that stalls (a network share answering seconds late) holds that thread
// alone, never the recording's capture or its microphone, and what they captured meanwhile waits in memory
// until the folder answers. The writer asks pendingInProcess() before it hands over more: the memory held is
// its to bound.
class WriteBehindFile
{
public:
    // Runs on the file's thread before each write to the disk (a test's folder that stalls or fails). An
    // errno it returns fails that write as the disk would; 0 lets it go on.
    using WriteHook = std::function<int(const QString &fileName)>;

    // How long a write waits for its bytes to reach the disk when nothing waits ahead of them: a local disk
    // takes a packet within a millisecond or two however busy; a folder slower than this is left behind, and
    // writes do not wait again until it has caught up.
    static constexpr int kKeepUpWaitMs = 20;

    // Takes the open file descriptor fd of fileName; close() closes it.
    WriteBehindFile(int fd, const QString &fileName);
    // Closes the file if close() was not called, waiting for its bytes.
    ~WriteBehindFile();

    // Queues bytes to be written at offset. Nothing more is queued once a write failed.
    void write(qint64 offset, const char *data, qint64 bytes);
    // The errno of the first write that failed; 0 while none did.
    int error() const { return m_error; }
    // Waits until every byte queued is on the disk (however long the folder takes) or a write failed, then
    // truncates the file to size when asked (size >= 0) and closes it. True when all of it reached the file.
    bool close(qint64 truncateTo = -1);

    // What every such file of the process holds in memory now, and has put on the disk so far: a finish
    // moves while the second grows.
    static qint64 pendingInProcess();
    static qint64 writtenInProcess();
    // Replaces the hook of every file (tests); empty: none.
    static void setWriteHook(WriteHook hook);

private:
    struct Piece
    {
        qint64 offset = 0;
        QByteArray data;
    };
    void run();
    // Writes the pieces, in order, joined where they follow on; the errno of a failure, else 0.
    int writeOut(const QList<Piece> &pieces);

    const int m_fd;
    const QString m_fileName;
    QMutex m_mutex;
    QWaitCondition m_changed;
    QList<Piece> m_queue;
    bool m_closing = false;
    bool m_closed = false;
    // The thread is writing pieces it took from the queue.
    bool m_writing = false;
    // Pieces queued, and of them put on the disk (or given up), counted from the first.
    quint64 m_queuedPieces = 0;
    quint64 m_writtenPieces = 0;
    std::atomic<int> m_error{0};
    std::thread m_thread;
};
