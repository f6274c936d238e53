#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// Tells when the entries of one folder change, by the kernel's inotify as QFileSystemWatcher does, but lets the
// caller choose the thread that starts the watch: the start walks the folder's path, which a network share that
// stalls holds for as long, while the object, its events and its end stay on the thread it lives on, which looks
// at no path.
class DirectoryWatch : public QObject
{
    Q_OBJECT

public:
    // Opens a watch instance of the kernel's; looks at no path.
    explicit DirectoryWatch(QObject *parent = nullptr);
    ~DirectoryWatch() override;

    // The work that starts watching folder, for a thread of the caller's choice: true when the folder is watched,
    // false when it is no folder or cannot be watched (no watches left, a file system without them). It holds the
    // kernel's instance while it runs, so it may outlive this object.
    std::function<bool()> starter(const QString &folder) const;
    // The starter's answer, given on this object's thread.
    void started(bool watching);
    // From the starter's true until the folder was deleted, moved away or unmounted.
    bool isWatching() const { return m_started && !m_ended; }

Q_SIGNALS:
    // The folder's entries changed, or the folder itself went.
    void changed();

private:
    void readEvents();

    struct Instance;
    std::shared_ptr<Instance> m_instance;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_started = false;
    bool m_ended = false;
};
