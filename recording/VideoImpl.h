#pragma once

#include "VideoIntf.h"
#include "WinMediaService.h"

#include <QPointer>

#include <memory>

class VideoWidget;

// Plays the attached video in its widget through a WinMediaService, one service per attached file.
class VideoImpl : public VideoIntf
{
    Q_OBJECT

public:
    enum Code {
        VIDEO_OK = 0,
        VIDEO_NOT_FOUND = -1000,
        VIDEO_NO_PATH = -2000,
        VIDEO_REFUSED = -2001,
        VIDEO_WRONG_STATE = -2003,
        VIDEO_OUT_OF_RANGE = -3000,
        VIDEO_NOT_SEEKABLE = -3001,
        VIDEO_VOLUME_TOO_HIGH = -4000,
    };

    // A new service whose widget is a child of videoParent.
    static VideoImpl *create(QWidget *videoParent);
    explicit VideoImpl(QWidget *videoParent);
    ~VideoImpl() override;

    QWidget *videoWidget() override;
    void showVideo() override;
    void hideVideo() override;
    int attachVideo(const QString &path) override;
    QString videoPath() override;
    QSize videoSize(const QSize &area) override;
    void resizeVideo(const QSize &size) override;
    int getTotalVideoLengthInSeconds() override;
    int setProgressReportPeriod(int ms) override;
    int start() override;
    int pause() override;
    int resume() override;
    int stop() override;
    int moveTo(int seconds) override;
    int getVolume() override;
    int setVolume(uint percent) override;
    uint actionStatus() override;
    void dropFpsForLoadBalance(int fps) override;

    // The media service of the attached file; nullptr after releaseVideo.
    WinMediaService *mediaService() const;

public Q_SLOTS:
    void positionChanged(qint64 ms);
    void stateChanged(WinMediaService::MEDIA_STATE state);
    void mediaStatusChanged(WinMediaService::MEDIA_STATUS status);
    // Nothing connects it: the rate is never changed.
    void playbackRateChanged(qreal rate);
    void releaseVideo();

private:
    void replaceMediaService();
    void warnInvalid();
    // The box of a file found unplayable after the attach answered, then aborted(); attach names the attach
    // whose file it is.
    void abortPlayback(quint64 attach);

    QString m_path;
    std::unique_ptr<WinMediaService> m_media;
    // Guarded: the widget's parent may delete it first, and then it must not be deleted again here.
    QPointer<VideoWidget> m_widget;
    // A file is attached: the mask tells its state.
    bool m_attached = false;
    // Counts the attaches, so that news of a file attached before is not taken for the present one's.
    quint64 m_attaches = 0;
    // The warning about an unplayable file is shown once per attach, also when the player finds out late.
    bool m_warned = false;
};
