#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Looks, while it runs, whether files shown with a picture made from them have changed since: another program
// may write a picture anew in place, or rename another file over it, and the folder's names stay as they
// were, so its watch has nothing to tell. The files' stamps (ThumbnailImage::stampOf) are read on a worker
// thread, one look at a time, so a slow disk or share costs the GUI thread nothing.
class FileStampCheck : public QObject
{
    Q_OBJECT

public:
    // How often the files are looked at: a replaced picture shows its new tile within about this long, for a
    // look at each tile's file in sight.
    static constexpr int kIntervalMs = 1000;
    // The files to look at, each with the stamp its picture was made from; asked at each look.
    using Source = std::function<QHash<QString, QString>()>;

    explicit FileStampCheck(Source source, QObject *parent = nullptr);
    ~FileStampCheck() override;

    void start();
    // A look under way finishes unheard.
    void stop();
    bool isActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    // Files whose stamp is no longer the one given. A file that is gone is not among them: its row goes.
    void changed(const QStringList &paths);

private:
    void look();
    void onLooked();

    Source m_source;
    QTimer m_timer;
    QFutureWatcher<QStringList> m_looking;
};
