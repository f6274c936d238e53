#pragma once

#include "MediaFileStore.h"

#include <QTest>

#include <functional>
#include <optional>

// The media store's removals and renames, each waited for on the calling (GUI) thread, whose event loop takes
// their answers as the window's does: for tests that look at the outcome right after.
namespace StoreCalls {

// Long enough for a loaded machine to answer a rename on a local disk.
constexpr int kAnswerTimeoutMs = 10000;

// Calls start with the store's answer, then waits for it; false when none came in time.
inline bool answered(const std::function<void(MediaFileStore::Done)> &start)
{
    std::optional<bool> told;
    start([&told](bool done) { told = done; });
    return QTest::qWaitFor([&told] { return told.has_value(); }, kAnswerTimeoutMs) && *told;
}

inline bool rename(MediaImpl *record, const QString &newName, bool refresh)
{
    return answered([&](MediaFileStore::Done done) {
        MediaFileStore::getInstance()->renameMediaFile(record, newName, refresh, nullptr, std::move(done));
    });
}

inline bool remove(MediaImpl *record)
{
    return answered([&](MediaFileStore::Done done) {
        MediaFileStore::getInstance()->removeMediaFile(record, nullptr, std::move(done));
    });
}

inline bool removeWithLinks(MediaImpl *record, bool removeOnline)
{
    return answered([&](MediaFileStore::Done done) {
        MediaFileStore::getInstance()->removeMediaFileAndLinks(record, removeOnline, nullptr, std::move(done));
    });
}

} // namespace StoreCalls
