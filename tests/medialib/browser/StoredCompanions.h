#pragma once

#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibraryDatabase.h"

#include <QFile>
#include <QFuture>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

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

// The keywords the file's information file holds.
inline QStringList keywords(const QString &path)
{
    auto *record = new MediaImpl(path);
    MediaFileStore::getInstance()->readInfo(record);
    const QStringList found = record->keywords();
    record->release();
    return found;
}

// Waits, up to timeoutMs, for what the store's worker was handed before: a batch asked for now ends after it.
inline void waitForStore(int timeoutMs)
{
    const QFuture<void> after = MediaFileStore::getInstance()->followChanges({}, {});
    QTRY_VERIFY_WITH_TIMEOUT(after.isFinished(), timeoutMs);
}

// Whether both are gone.
inline bool gone(const QString &path)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    return !store->hasInfoFile(path) && !store->hasThumbnail(path);
}

// The names of the folder's files whose name rows the keyword index holds (as the index keeps them, in lower
// case), sorted, read through a connection of the calling thread's own, so that a read that waits for the
// index's lock holds up no event loop.
inline QStringList indexedNames(const QString &folder)
{
    const QString connection = QStringLiteral("index-check-%1").arg(quintptr(QThread::currentThreadId()));
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(MediaLibraryDatabase::databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select fileName, suffix from 'files' where dirPath = ? and role = 0"));
            query.addBindValue(folder.toLower());
            query.exec();
            while (query.next()) {
                const QString suffix = query.value(1).toString();
                names.append(query.value(0).toString() + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    names.sort();
    return names;
}

} // namespace StoredCompanions
