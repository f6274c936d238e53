#pragma once

#include "CountedService.h"
#include "SettingIntf.h"

#include <functional>
#include <memory>

class QSettings;

// Settings in "Settings.ini" in the user's application-data folder. Nothing is cached: every operation
// opens the file, does its one read or write and closes it, so a value written through one reference is
// read at once through any other and has reached the disk when the call returns.
class SettingImpl : public SettingIntf, public CountedService<SettingImpl>
{
public:
    // The process-wide service; each call is one reference, given back with release().
    static SettingImpl *getInstance();
    SettingImpl *addRef();

    void release() override;
    QString chosenSavePath() override;
    void savePathLooked(const QString &chosen, bool missing) override;
    // The folder new files go to for chosen: chosen, or the default one when chosen is missing; ending in "/".
    // For a caller off the GUI thread, since it looks at the disk. Tells nothing.
    static QString savePathFor(const QString &chosen);
    bool setSavePath(const QString &folder) override;
    QString getAudioSource() override;
    bool setAudioSource(const QString &name) override;
    int getVideoQuality() override;
    bool setVideoQuality(int quality) override;
    bool getMute() override;
    bool setMute(bool mute) override;
    unsigned int getElapsedTimeTotalTime() override;
    bool setElapsedTimeTotalTime(unsigned int totalTime) override;
    unsigned int getElapsedTimePeriod() override;
    bool setElapsedTimePeriod(unsigned int period) override;
    bool setValue(const QString &key, const QVariant &value) override;
    QVariant value(const QString &key) override;
    QVariant value(const QString &key, const QVariant &defaultValue) override;

    // What the service has to tell the user beyond the log; each notice is given once, until its cause is
    // gone, and one raised before a handler is set waits for it.
    enum class Notice {
        // The stored media folder is missing; folder is the stored one, the default stands in for it.
        MediaFolderMissing,
        // The data folder (settings, upload schedules, media information) cannot be written; folder is it.
        DataFolderNotWritable,
        // The settings file could not be read, and every setting is back to its default; folder is the path the
        // old file was kept under, or empty when it could not be moved aside (then it stays where it was).
        SettingsReset,
        // The settings file was there at the start but could not be read (its mode, or a folder standing at its
        // name): every setting is at its default, and the file is left as it is, so nothing the user changes is
        // kept until it can be read and written; folder is the file's path. It stands for SettingsNotSaved too.
        SettingsUnreadable,
        // A setting could not be written to the settings file, though the data folder takes files (the file's
        // mode, a folder at its name); folder is the file's path.
        SettingsNotSaved,
    };
    // May be called on any thread, under a lock of the service's: it must only hand the notice on.
    using NoticeHandler = std::function<void(Notice notice, const QString &folder)>;
    // The window sets it while it lives; an empty handler takes it away.
    static void setNoticeHandler(NoticeHandler handler);

    // Why the calling thread's last write did not reach the settings file, in the file system's words ("Is a
    // directory", "Read-only file system"); empty when it could not be told.
    static QString lastWriteFailure();
    // With true, a write on the calling thread that fails raises no notice: its caller tells the user itself,
    // with lastWriteFailure(). Set back to false once its writes are done.
    static void setFailuresToldByCaller(bool toldByCaller);

    // The settings file's full path.
    static QString settingsFilePath();
    // The default media folder: "<Documents>/Quillo/Media Library/", absolute, ending in "/".
    static QString defaultMediaFolder();

private:
    SettingImpl();
    ~SettingImpl() override;
};
