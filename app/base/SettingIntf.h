#pragma once

#include <QString>
#include <QVariant>

// The program's persistent settings. Obtain it with SettingImpl::getInstance and give it back with release.
// Every setter answers whether the value reached the file.
class SettingIntf
{
public:
    virtual void release() = 0;
    // The media folder as chosen (the default media folder when none is), without looking whether it is there:
    // it may be on a share that stalls or a stick not plugged in, so the look (SettingImpl::savePathFor) is made
    // off the GUI thread, and what it found is told with savePathLooked.
    virtual QString chosenSavePath() = 0;
    // What a look off the GUI thread found of the chosen media folder: missing (the default folder is taken for
    // now, the choice kept, and the user told once) or there again.
    virtual void savePathLooked(const QString &chosen, bool missing) = 0;
    virtual bool setSavePath(const QString &folder) = 0;
    virtual QString getAudioSource() = 0;
    virtual bool setAudioSource(const QString &name) = 0;
    virtual int getVideoQuality() = 0;
    virtual bool setVideoQuality(int quality) = 0;
    virtual bool getMute() = 0;
    virtual bool setMute(bool mute) = 0;
    virtual unsigned int getElapsedTimeTotalTime() = 0;
    virtual bool setElapsedTimeTotalTime(unsigned int totalTime) = 0;
    virtual unsigned int getElapsedTimePeriod() = 0;
    virtual bool setElapsedTimePeriod(unsigned int period) = 0;
    virtual bool setValue(const QString &key, const QVariant &value) = 0;
    // An absent key reads as an invalid variant.
    virtual QVariant value(const QString &key) = 0;
    virtual QVariant value(const QString &key, const QVariant &defaultValue) = 0;

    virtual ~SettingIntf() {}
};
