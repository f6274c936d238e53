#include "PathCaseResolver.h"

#include "MountPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// In one allocation: a search joins a path for every hit.
template<typename Name>
QString joined(const QString &folder, Name name)
{
    const bool slash = !folder.endsWith(QLatin1Char('/'));
    QString path;
    path.reserve(folder.size() + (slash ? 1 : 0) + name.size());
    path.append(folder);
    if (slash)
        path.append(QLatin1Char('/'));
    path.append(name);
    return path;
}

QString joined(const QString &folder, const QString &name)
{
    return joined(folder, QStringView(name));
}

// name.toLower(), without its cost for the names the keyword index keeps, which are lower-cased already.
QString lowered(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return name.toLower();
    }
    return name;
}

// Keys are compared within one process only, and a listing hashes every name of its folder, a search's look-ups
// every hit: a plain ASCII name (most are) is hashed eight characters at a time, as one 64-bit word of its
// bytes, the others by their UTF-16 code units. Which way is told by the lower-cased name alone, so a name read
// from a directory and the same name looked up get the same key.
constexpr size_t kKeyBasis = 14695981039346656037ULL;
constexpr size_t kKeyPrime = 1099511628211ULL;
constexpr quint64 kHighBits = 0x8080808080808080ULL;

size_t mixed(size_t key, quint64 word)
{
    key = (key ^ word) * kKeyPrime;
    // The product's low bits follow only the word's low bits: the high ones are folded in.
    return key ^ (key >> 29);
}

size_t keyOf(QStringView lowerName)
{
    size_t key = kKeyBasis;
    quint64 word = 0;
    int bytes = 0;
    for (const QChar c : lowerName) {
        if (c.unicode() >= 0x80) {
            key = kKeyBasis;
            for (const QChar unit : lowerName)
                key = mixed(key, unit.unicode());
            return key;
        }
        word |= quint64(c.unicode()) << (8 * bytes);
        if (++bytes == 8) {
            key = mixed(key, word);
            word = 0;
            bytes = 0;
        }
    }
    return bytes > 0 ? mixed(key, word) : key;
}

// Eight ASCII bytes with the capitals made small, all at once: a byte's high bit is set by adding 0x3f when it is
// 'A' or above, by adding 0x25 when it is above 'Z', and no sum carries into the next byte.
quint64 folded(quint64 word)
{
    const quint64 capitals = (word + 0x3f3f3f3f3f3f3f3fULL) & ~(word + 0x2525252525252525ULL) & kHighBits;
    return word | (capitals >> 2);
}

// The key of a name as read from the directory, equal to keyOf of its lower-cased decoded form. Most names
// are plain ASCII and are folded as they are hashed; the others go through Qt's Unicode case mapping.
size_t keyOfEntry(const char *name, size_t length)
{
    size_t key = kKeyBasis;
    for (size_t i = 0; i < length; i += 8) {
        quint64 word = 0;
        if (length - i >= 8) {
            word = qFromLittleEndian<quint64>(name + i);
        } else {
            for (size_t j = i; j < length; ++j)
                word |= quint64(static_cast<unsigned char>(name[j])) << (8 * (j - i));
        }
        if (word & kHighBits)
            return keyOf(QFile::decodeName(QByteArray(name, qsizetype(length))).toLower());
        key = mixed(key, folded(word));
    }
    return key;
}

// Whether a name as read from the directory, lower-cased, is lowerName. A search checks thousands of names:
// plain ASCII is folded as it is compared, without decoding; other names go through Qt's decoding and case
// mapping as before.
bool lowerEquals(const char *name, QStringView lowerName)
{
    qsizetype i = 0;
    for (; name[i]; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80)
            return QFile::decodeName(name).toLower() == lowerName;
        if (i == lowerName.size() || lowerName[i] != QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c))
            return false;
    }
    return i == lowerName.size();
}

// Bounds the room set aside for a folder's names by its size, which some file systems report oddly: what a
// folder of 300,000 captures takes.
constexpr qint64 kMostNameBytesReserved = 16 * 1024 * 1024;

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

thread_local qint64 listingsHere = 0;

// Whether a failed look at a path says that it is not there (or that a part of it is no folder), rather than
// that it could not be looked at (no right, an I/O error, a share that went away for a moment).
bool meansGone(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

PathCaseResolver::PathCaseResolver(std::chrono::nanoseconds settleTime)
    : m_settleTime(settleTime)
{
}

PathCaseResolver::~PathCaseResolver() = default;

qint64 PathCaseResolver::listingsOnThisThread()
{
    return listingsHere;
}

void PathCaseResolver::readAhead(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (!clean.startsWith(QLatin1Char('/')))
        return;
    // Copied: resolving may add folders to the table the reference points into.
    const QStringList spellings = resolveFolder(clean).paths;
    for (const QString &spelling : spellings) {
        if (m_readingAhead.contains(spelling) || keptListing(spelling))
            continue;
        m_readingAhead.insert(spelling,
                              QtConcurrent::run(readers(), &PathCaseResolver::readStamped, spelling, m_settleTime));
    }
}

void PathCaseResolver::newBatch()
{
    ++m_batch;
    m_folders.clear();
    // Listings read ahead and never looked in are as old as the batch that asked for them.
    m_readingAhead.clear();
    if (m_keptNames > kMaxKeptNames) {
        m_listings.clear();
        m_keptNames = 0;
    }
}

PathCaseResolver::Found PathCaseResolver::find(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')))
        return {};
    if (clean.size() == 1)
        return {{clean}};
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return findIn(slash == 0 ? QStringLiteral("/") : clean.left(slash), clean.mid(slash + 1));
}

PathCaseResolver::Found PathCaseResolver::findIn(const QString &folder, const QString &name)
{
    if (!isPlainName(name))
        return find(joined(folder, name));
    const FolderLookup lookup = lookupIn(folder);
    return {lookup.resolve({name}).constFirst(), lookup.unsure()};
}

QList<QStringList> PathCaseResolver::resolveAllIn(const QString &folder, const QStringList &names)
{
    QList<QStringList> found(names.size());
    QStringList plain;
    QList<qsizetype> plainAt;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isPlainName(names.at(i))) {
            plain.append(names.at(i));
            plainAt.append(i);
        } else {
            found[i] = resolve(joined(folder, names.at(i)));
        }
    }
    if (plain.isEmpty())
        return found;
    const QList<QStringList> inFolder = lookupIn(folder).resolve(plain);
    for (qsizetype i = 0; i < plain.size(); ++i)
        found[plainAt.at(i)] = inFolder.at(i);
    return found;
}

bool PathCaseResolver::isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/'));
}

PathCaseResolver::FolderLookup PathCaseResolver::lookupIn(const QString &folder)
{
    FolderLookup lookup;
    // Copied: resolving may add folders to the table the reference points into.
    const Found folders = resolveFolder(folder);
    lookup.m_unsure = folders.unsure;
    for (const QString &spelt : folders.paths) {
        bool unreadable = false;
        std::shared_ptr<const Listing> names = listing(spelt, unreadable);
        lookup.m_unsure = lookup.m_unsure || unreadable;
        lookup.m_spellings.append({spelt, std::move(names), unreadable});
    }
    return lookup;
}

QFuture<void> PathCaseResolver::runOnReaders(std::function<void()> work)
{
    return QtConcurrent::run(readers(), std::move(work));
}

QThreadPool *PathCaseResolver::readers()
{
    if (!m_readers) {
        m_readers = std::make_unique<QThreadPool>();
        m_readers->setMaxThreadCount(kReadAheadThreads);
    }
    return m_readers.get();
}

QList<QStringList> PathCaseResolver::FolderLookup::resolve(const QStringList &names) const
{
    QList<QStringList> found(names.size());
    QStringList lowerNames;
    lowerNames.reserve(names.size());
    for (const QString &name : names)
        lowerNames.append(lowered(name));
    for (const Spelling &spelt : m_spellings) {
        for (qsizetype i = 0; i < names.size(); ++i)
            appendPathsIn(spelt.listing.get(), spelt.path, names.at(i), lowerNames.at(i), found[i]);
    }
    return found;
}

const PathCaseResolver::Found &PathCaseResolver::resolveFolder(const QString &folder)
{
    auto it = m_folders.constFind(folder);
    if (it != m_folders.constEnd())
        return *it;
    const Found found = find(folder);
    return *m_folders.insert(folder, found);
}

void PathCaseResolver::appendPathsIn(const Listing *kept, const QString &folder, const QString &name,
                                     const QString &lowerName, QStringList &paths)
{
    const qsizetype first = paths.size();
    qsizetype exact = -1;
    if (kept) {
        const size_t key = keyOf(lowerName);
        const size_t mask = kept->byKey.size() - 1;
        for (size_t slot = key & mask; kept->byKey[slot].second != 0; slot = (slot + 1) & mask) {
            if (kept->byKey[slot].first != key)
                continue;
            const char *entry = kept->names.constData() + kept->byKey[slot].second - 1;
            if (!lowerEquals(entry, lowerName))
                continue;
            // A plain ASCII name decodes to itself: joined straight from its bytes, as a search does thousands.
            const qsizetype length = qsizetype(std::strlen(entry));
            const bool ascii = std::all_of(entry, entry + length,
                                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (ascii) {
                const QLatin1StringView spelling(entry, length);
                if (spelling == name)
                    exact = paths.size();
                paths.append(joined(folder, spelling));
            } else {
                const QString spelling = QFile::decodeName(entry);
                if (spelling == name)
                    exact = paths.size();
                paths.append(joined(folder, spelling));
            }
        }
    }
    // A folder that may be entered but not listed still lets an exact spelling through.
    if (paths.size() == first) {
        QString path = joined(folder, name);
        struct stat info
        {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            paths.append(std::move(path));
    }
    if (exact > first)
        paths.move(exact, first);
}

std::shared_ptr<PathCaseResolver::Listing> PathCaseResolver::keptListing(const QString &folder)
{
    auto it = m_listings.find(folder);
    if (it == m_listings.end())
        return nullptr;
    Listing &kept = **it;
    if (kept.batch == m_batch)
        return *it;
    struct stat info
    {};
    if (kept.settled && ::stat(QFile::encodeName(folder).constData(), &info) == 0
        && kept.stamp
               == Stamp{qint64(info.st_dev), qint64(info.st_ino), nanoseconds(info.st_mtim),
                        nanoseconds(info.st_ctim)}) {
        kept.batch = m_batch;
        return *it;
    }
    m_keptNames -= kept.count;
    m_listings.erase(it);
    return nullptr;
}

std::shared_ptr<const PathCaseResolver::Listing> PathCaseResolver::listing(const QString &folder, bool &unreadable)
{
    Reading fresh;
    const auto ahead = m_readingAhead.find(folder);
    if (ahead != m_readingAhead.end()) {
        // Started only for a folder that had no listing standing, and dropped the one that did not. Taken, not
        // copied: a search takes the listings of a hundred folders of thousands of names.
        fresh = ahead->takeResult();
        m_readingAhead.erase(ahead);
    } else if (std::shared_ptr<Listing> kept = keptListing(folder)) {
        return kept;
    } else {
        fresh = readStamped(folder, m_settleTime);
    }
    unreadable = fresh.unreadable;
    if (!fresh.listing)
        return nullptr;
    fresh.listing->batch = m_batch;
    m_keptNames += fresh.listing->count;
    return *m_listings.insert(folder, std::make_shared<Listing>(std::move(*fresh.listing)));
}

PathCaseResolver::Reading PathCaseResolver::readStamped(const QString &folder, std::chrono::nanoseconds settleTime)
{
    // The clock is read before the folder, so a change made while it is read counts as recent.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat info
    {};
    // A folder on a drive that is not there (the empty place its mount left, or none) says nothing of the
    // drive's files: it is there, unreadable.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {std::nullopt, !meansGone(errno) || MountPlaces::isAway(folder)};
    Listing fresh;
    fresh.stamp = {qint64(info.st_dev), qint64(info.st_ino), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    // A directory's size is about what its names take on the usual file systems: one allocation for most.
    fresh.names.reserve(qsizetype(std::min<qint64>(info.st_size, kMostNameBytesReserved)));
    if (!read(folder, fresh))
        return {std::nullopt, !meansGone(errno) || MountPlaces::isAway(folder)};
    // Asked after the reading: a mount that went while it ran leaves a listing of the folder below.
    if (MountPlaces::isAway(folder))
        return {std::nullopt, true};
    fresh.settled = std::max(fresh.stamp.modifiedNs, fresh.stamp.changedNs) + settleTime.count() < nanoseconds(now);
    return {std::move(fresh), false};
}

bool PathCaseResolver::read(const QString &folder, Listing &listing)
{
    // Read straight from the directory: a search may list folders of thousands of captures, and Qt's
    // iterators cost several times more per entry than the names alone.
    ++listingsHere;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    std::vector<std::pair<size_t, quint32>> entries;
    // readdir tells an error from the end only by errno.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const size_t length = std::strlen(entry->d_name);
        entries.emplace_back(keyOfEntry(entry->d_name, length), quint32(listing.names.size()) + 1);
        listing.names.append(entry->d_name, qsizetype(length) + 1);
        errno = 0;
    }
    // A listing cut short by an I/O error would make every name after it look gone.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        errno = error;
        return false;
    }
    // Placed in the directory's order, so that names of one key are met in that order along their slots.
    listing.count = qsizetype(entries.size());
    listing.byKey.resize(std::bit_ceil(2 * entries.size() + 1));
    const size_t mask = listing.byKey.size() - 1;
    for (const auto &entry : entries) {
        size_t slot = entry.first & mask;
        while (listing.byKey[slot].second != 0)
            slot = (slot + 1) & mask;
        listing.byKey[slot] = entry;
    }
    return true;
}
