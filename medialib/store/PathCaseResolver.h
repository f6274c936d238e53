#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QThreadPool;

// Finds the files on disk behind a path whose letter case was lost (the keyword index keeps lower-cased
// paths, while Linux file systems tell "Photo.jpg" from "photo.jpg").
//
// Listing folders is what costs, so listings are kept from one batch of look-ups to the next. A kept
// listing is used only while its folder's stamp (device, inode, modification and change times) is the one
// it had when it was read; each folder's stamp is checked once per batch. A folder changed shortly before
// it was read is listed again in the next batch, because a second change within the same tick of the file
// system's clock would leave its stamp as it was.
//
// A caller that knows which folders it will look in (a search, from the rows it reads) may have them listed
// ahead, on threads of the resolver's own, while it does other work, and then look names up in each folder on
// those threads too (lookupIn, runOnReaders): a FolderLookup holds what it needs and is read only.
//
// Finding nothing tells that a path is gone only when every folder on the way could be read, or was itself
// gone: a folder another program made unreadable for a moment (its mode, a network share's I/O error) hides
// files that are still there, and a look through it is unsure (find, findIn, FolderLookup::find).
class PathCaseResolver
{
public:
    // How long a folder must have been left alone before its listing is trusted in later batches: more than
    // the coarsest modification time Linux file systems keep (two seconds on FAT).
    static constexpr std::chrono::milliseconds kSettleTime{3000};
    // Bounds what is kept between batches: 300,000 names (some 20 MB) cover a library three times the
    // largest one the search is tuned for.
    static constexpr qsizetype kMaxKeptNames = 300000;

    // Folders listed at once ahead of their look-ups: a listing is mostly the kernel reading the directory, and
    // four keep up with the index's reading of 100,000 rows on a busy machine without taking every processor.
    static constexpr int kReadAheadThreads = 4;

    explicit PathCaseResolver(std::chrono::nanoseconds settleTime = kSettleTime);
    ~PathCaseResolver();

    // The spellings found of a path, and whether a folder on the way could not be read (it exists, but its
    // listing or the look at the exact spelling was refused or failed): then finding none says nothing.
    struct Found
    {
        QStringList paths;
        bool unsure = false;
        // Whether the path is gone for certain.
        bool gone() const { return paths.isEmpty() && !unsure; }
    };

    // Every existing absolute path that equals path when letter case is ignored, component by component;
    // a path spelt exactly as on disk comes first. Empty when nothing matches.
    QStringList resolve(const QString &path) { return find(path).paths; }
    Found find(const QString &path);
    // As resolve() of the name in the folder (an absolute path): a search resolves thousands of hits, each
    // already in its two parts.
    QStringList resolveIn(const QString &folder, const QString &name) { return findIn(folder, name).paths; }
    Found findIn(const QString &folder, const QString &name);
    // As resolveIn() of each name in the folder, in the same order: a search's hits are thousands of names in
    // a few folders, and each folder is then looked up once.
    QList<QStringList> resolveAllIn(const QString &folder, const QStringList &names);
    // Whether name is one name in a folder (not empty, not "." or "..", no slash), which a FolderLookup finds.
    static bool isPlainName(const QString &name);

    class FolderLookup;
    // What the look-ups of plain names in the folder need in this batch, read now (waiting for a listing read
    // ahead): a search looks up the hits of its folders on the resolver's threads at once.
    FolderLookup lookupIn(const QString &folder);
    // Runs work on the resolver's threads, after the listings asked for so far.
    QFuture<void> runOnReaders(std::function<void()> work);
    bool exists(const QString &path) { return !resolve(path).isEmpty(); }
    // Starts listing, ahead of this batch's look-ups in it, every spelling of the folder (any case) that is
    // not kept already.
    void readAhead(const QString &folder);
    // Starts a new batch: the disk may have changed since the last look-up.
    void newBatch();
    // How many folders resolvers have listed on the calling thread: for tests that check which thread lists.
    static qint64 listingsOnThisThread();

private:
    struct Stamp
    {
        qint64 device = 0;
        qint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp &other) const = default;
    };
    struct Listing
    {
        Stamp stamp;
        // Kept only when the folder had settled before it was read.
        bool settled = false;
        quint64 batch = 0;
        // The entry names as the directory gives them, each ended by a NUL.
        QByteArray names;
        qsizetype count = 0;
        // An open-addressing table, twice the names or more and a power of two long: the key of each lower-cased
        // name and one past the name's offset in names (0 for a free slot). A name is found by its key's first
        // slot and the ones after it; names of one key follow one another in the directory's order.
        std::vector<std::pair<size_t, quint32>> byKey;
    };

    // A folder's reading: its listing, or none, and then whether the folder is there but could not be read.
    struct Reading
    {
        std::optional<Listing> listing;
        bool unreadable = false;
    };
    // One spelling of a folder as a FolderLookup holds it.
    struct Spelling
    {
        QString path;
        std::shared_ptr<const Listing> listing;
        bool unreadable = false;
    };

    friend class FolderLookup;

    QThreadPool *readers();
    const Found &resolveFolder(const QString &folder);
    // Appends the paths in the folder whose names equal name when letter case is ignored, found by its listing
    // (none when it could not be read) or, failing that, by the exact spelling, which comes first.
    static void appendPathsIn(const Listing *kept, const QString &folder, const QString &name, const QString &lowerName,
                              QStringList &paths);
    // Shared with the look-ups that use it, which may outlive its place here; none when the folder could not be
    // read, and then unreadable tells whether it is there all the same.
    std::shared_ptr<const Listing> listing(const QString &folder, bool &unreadable);
    // The folder's kept listing, when it was made in this batch or stands for it (settled, stamp unchanged);
    // a kept listing that does not stand is dropped.
    std::shared_ptr<Listing> keptListing(const QString &folder);
    // Reads the folder with its stamp (no batch set). Any thread.
    static Reading readStamped(const QString &folder, std::chrono::nanoseconds settleTime);
    static bool read(const QString &folder, Listing &listing);

    std::chrono::nanoseconds m_settleTime;
    quint64 m_batch = 0;
    QHash<QString, std::shared_ptr<Listing>> m_listings;
    qsizetype m_keptNames = 0;
    // Real spellings of the folders met in this batch.
    QHash<QString, Found> m_folders;
    // Listings being read ahead for this batch, by folder.
    QHash<QString, QFuture<Reading>> m_readingAhead;
    // Made at the first read-ahead; waited for as the resolver goes.
    std::unique_ptr<QThreadPool> m_readers;
};

// The spellings of one folder and their listings, as a batch of a PathCaseResolver found them: read only, so
// that any thread may look names up in it.
class PathCaseResolver::FolderLookup
{
public:
    // As PathCaseResolver::resolveAllIn() of names that are all plain names.
    QList<QStringList> resolve(const QStringList &names) const;
    // Whether a name found in none of the folder's spellings may still be there: the folder, or a folder on
    // its way, could not be read.
    bool unsure() const { return m_unsure; }

private:
    friend class PathCaseResolver;
    // Each spelling of the folder with its listing, none when it could not be read.
    QList<Spelling> m_spellings;
    bool m_unsure = false;
};
