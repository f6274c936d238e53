#pragma once

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Looks, while it runs, whether files shown (a tile's picture, a list row's size and date) have changed since
// they were read: another program may write a file anew in place, or rename another file over it, and the
// folder's names stay as they were, so its watch has nothing to tell. The files' stamps
// (ThumbnailImage::stampOf) are read on the threads of the mount that holds them (PathWorkers), one look at a
// time for each mount, so a slow disk or share costs the GUI thread nothing and holds back only the looks at
// its own files; so are the facts of a changed file.
class FileStampCheck : public QObject
{
    Q_OBJECT

public:
    // How often the files are looked at: a replaced file shows its new tile or row within about this long, for
    // a look at each shown file.
    static constexpr int kIntervalMs = 1000;
    // The files to look at, each with the stamp it was shown with; asked at each look.
    using Source = std::function<QHash<QString, QString>()>;

    explicit FileStampCheck(Source source, QObject *parent = nullptr);
    ~FileStampCheck() override;

    void start();
    // A look under way finishes unheard.
    void stop();
    bool isActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    // Files whose stamp is no longer the one given, each read on the worker: its size and times are held by
    // the QFileInfo (its path as given), so nobody reads the disk for them again. A file that is gone is not
    // among them: its row goes.
    void changed(const QList<QFileInfo> &files);

private:
    using Looking = QFutureWatcher<QList<QFileInfo>>;

    void look();
    void onLooked(Looking *looking);

    Source m_source;
    QTimer m_timer;
    // The look under way at the files of each mount, by its mount point.
    QHash<QString, std::shared_ptr<Looking>> m_looking;
};
