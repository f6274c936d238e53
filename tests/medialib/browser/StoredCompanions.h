#pragma once

#include "MediaFileStore.h"
#include "MediaImpl.h"

#include <QFile>
#include <QString>
#include <QTest>

// What the store keeps for a media file beside it, for the tests that follow a folder changed under them.
namespace StoredCompanions {

// An information file with the keyword (and so the keyword in the index), and a thumbnail.
inline void give(const QString &path, const QString &keyword)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    auto *record = new MediaImpl(path);
    record->setKeywords(keyword);
    store->makeCacheFolder(path);
    QVERIFY(store->writeInfo(record));
    record->release();
    QFile thumbnail(store->thumbnailPath(path));
    QVERIFY(thumbnail.open(QIODevice::WriteOnly));
}

// Whether the file still has its information file and its thumbnail.
inline bool kept(const QString &path)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    return store->hasInfoFile(path) && store->hasThumbnail(path);
}

// Whether both are gone.
inline bool gone(const QString &path)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    return !store->hasInfoFile(path) && !store->hasThumbnail(path);
}

} // namespace StoredCompanions
