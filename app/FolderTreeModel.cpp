/*
 * Keeps the folders as a tree of Nodes under an invisible top whose children are the roots; each
 * Node owns its children and stores its own row, so an index and its parent are built from the
 * Node pointer alone. A folder's listing is asked for at most once (by fetchMore, list or a
 * reveal) and runs through PathWorkers off the GUI thread. When it answers, take replaces whatever
 * rows the folder held, and a timer started with the request adds a reading row if the answer is
 * late. A reveal walks from the nearest root toward a target path, stopping at each pending
 * listing and resuming in take. m_revealAt and m_revealTarget are the state that reveal, take and
 * any slot on folderOnWay share.
 */
#include "FolderTreeModel.h"

#include "DriveList.h"
#include "FolderEntries.h"
#include "MediaLibSortFilterModel.h"
#include "MountPlaces.h"
#include "PathWorkers.h"

#include <QDir>
#include <QFileIconProvider>
#include <QIcon>
#include <QTimer>

#include <algorithm>

// The parent pointer does not own; each node is owned by its parent's children vector, and row
// must equal its position there.
struct FolderTreeModel::Node
{
    Node *parent = nullptr;
    int row = 0;
    // Empty for the model's invisible top and for a listing's "Reading this folder..." row.
    QString path;
    QString name;
    bool readingRow = false;
    bool file = false;
    Listing listing = Listing::NotAsked;
    std::vector<std::unique_ptr<Node>> children;

    // Rows from position at onward shift by one and every sibling is renumbered, so a caller wraps
    // this in beginInsertRows with that same row.
    Node *add(std::unique_ptr<Node> child, size_t at)
    {
        child->parent = this;
        Node *added = children.insert(children.begin() + qsizetype(at), std::move(child))->get();
        renumber();
        return added;
    }
    void renumber()
    {
        for (size_t i = 0; i < children.size(); ++i)
            children[i]->row = int(i);
    }
    QString childPath(const QString &childName) const
    {
        // The separator is added only when missing, so root "/" with "usr" gives "/usr", and
        // "/home/a" with "b" gives "/home/a/b".
        return path.endsWith(QLatin1Char('/')) ? path + childName : path + QLatin1Char('/') + childName;
    }
};

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Node>())
    , m_folderIcon(QFileIconProvider().icon(QFileIconProvider::Folder))
    , m_fileIcon(QFileIconProvider().icon(QFileIconProvider::File))
{
    // The top holds the roots, which are given, never listed.
    m_top->listing = Listing::Listed;
}

// Listings still waiting for a thread are skipped: a closed box leaves no work queued for a share that stalls.
FolderTreeModel::~FolderTreeModel()
{
    for (QFuture<Entries> &listing : m_listings)
        listing.cancel();
}

void FolderTreeModel::setFilePatterns(const QStringList &patterns)
{
    // Cleared first, so a call replaces the patterns rather than adding to them; list copies them
    // per request, so a change reaches only later listings.
    m_filePatterns.clear();
    for (const QString &pattern : patterns) {
        m_filePatterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                                 QRegularExpression::CaseInsensitiveOption));
    }
}

void FolderTreeModel::addPlaces()
{
    // Each by its whole path, as the media library names a drive: the text is all it takes.
    const QStringList roots = QStringList{QStringLiteral("/"), QDir::homePath()} + DriveList::drives();
    for (const QString &root : roots)
        addRoot(root, QDir::toNativeSeparators(root));
}

void FolderTreeModel::addRoot(const QString &path, const QString &name)
{
    const auto &roots = m_top->children;
    // Duplicates are found by exact string, so "/home/a" and "/home/a/" would make two roots.
    if (std::any_of(roots.begin(), roots.end(), [&path](const auto &root) { return root->path == path; }))
        return;
    auto root = std::make_unique<Node>();
    root->path = path;
    root->name = name;
    const int row = int(roots.size());
    beginInsertRows(QModelIndex(), row, row);
    m_top->add(std::move(root), size_t(row));
    endInsertRows();
}

QString FolderTreeModel::pathOf(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->path : QString();
}

bool FolderTreeModel::isFile(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->file;
}

FolderTreeModel::Listing FolderTreeModel::listingOf(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->listing : Listing::NotAsked;
}

void FolderTreeModel::list(const QModelIndex &folder)
{
    if (Node *node = nodeOf(folder))
        list(node);
}

void FolderTreeModel::list(Node *node)
{
    // Reading rows and files are never listed, and a folder that is pending, listed or failed is
    // not asked again, so a failed folder stays failed for the model's life.
    if (node->readingRow || node->file || node->listing != Listing::NotAsked)
        return;
    node->listing = Listing::Pending;
    const QString path = node->path;
    // Finished listings are pruned here, keeping m_listings to those the destructor may still have
    // to cancel.
    m_listings.removeIf([](const QFuture<Entries> &listing) { return listing.isFinished(); });
    // Only copies of the path and patterns go to the worker thread; the node is touched solely on
    // the GUI thread, in take.
    m_listings.append(PathWorkers::run(path, [path, patterns = m_filePatterns] { return entriesOf(path, patterns); }));
    // A node lives as long as the model, which owns the answer's watcher and the timer's connection.
    PathWorkers::answerTo(this, m_listings.last(), [this, node](const Entries &answer) { take(node, answer); });
    // The timer fires whatever happens meanwhile; showLate decides whether the row is still
    // wanted.
    QTimer::singleShot(kLateMs, this, [this, node] { showLate(node); });
}

void FolderTreeModel::showLate(Node *node)
{
    // Only a folder still pending with no rows gets the reading row, so a prompt answer never
    // flashes it.
    if (node->listing != Listing::Pending || !node->children.empty())
        return;
    auto reading = std::make_unique<Node>();
    reading->readingRow = true;
    beginInsertRows(indexOf(node), 0, 0);
    node->add(std::move(reading), 0);
    endInsertRows();
}

void FolderTreeModel::take(Node *node, const Entries &answer)
{
    node->listing = answer.readable ? Listing::Listed : Listing::Failed;
    const QModelIndex at = indexOf(node);
    // Until its answer a folder holds nothing but the reading row, once its listing is late.
    const bool hadRows = !node->children.empty();
    // Every row below the folder, the reading row included, is removed before the answer's rows go
    // in, and the removed nodes are destroyed with it.
    if (hadRows) {
        beginRemoveRows(at, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    // Folders come first, then files, and a row is a file when its position is past the folders:
    // folders {a, b} and files {x.png} give rows a, b, x.png with x.png at row 2 marked as a file.
    const QStringList names = answer.folders + answer.files;
    if (!names.isEmpty()) {
        beginInsertRows(at, 0, int(names.size()) - 1);
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto child = std::make_unique<Node>();
            child->path = node->childPath(names.at(i));
            child->name = names.at(i);
            child->file = i >= answer.folders.size();
            node->add(std::move(child), node->children.size());
        }
        endInsertRows();
    } else if (!hadRows) {
        // Nothing came or went below it, yet it no longer has children to show: a view drops its expander only
        // when it lays the folder out again.
        Q_EMIT layoutAboutToBeChanged({QPersistentModelIndex(at)});
        Q_EMIT layoutChanged({QPersistentModelIndex(at)});
    }
    // Sent once the answer's rows are in place, for a readable or unreadable folder alike.
    Q_EMIT listed(at);
    // Taken up where the reveal waited for this answer.
    if (m_revealAt == node)
        revealFrom(nextOnWay(node));
}

FolderTreeModel::Node *FolderTreeModel::childOf(Node *node, const QString &name)
{
    const auto &children = node->children;
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&name](const auto &child) { return child->name == name; });
    return found != children.end() ? found->get() : nullptr;
}

// Used only on the reveal's way, where the child must have a row even when the listing did not
// show it.
FolderTreeModel::Node *FolderTreeModel::childNamed(Node *node, const QString &name)
{
    if (Node *found = childOf(node, name))
        return found;
    auto &children = node->children;
    // Among the folders, which come before the files.
    const auto place = std::find_if(children.begin(), children.end(), [&name](const auto &child) {
        // The search stops at the first file or the first folder whose name sorts after name, so a
        // made-up folder never lands among the files.
        return child->file || MediaLibSortFilterModel::nameLessThan(name, child->name);
    });
    const int row = int(place - children.begin());
    auto child = std::make_unique<Node>();
    child->path = node->childPath(name);
    child->name = name;
    beginInsertRows(indexOf(node), row, row);
    Node *added = node->add(std::move(child), size_t(row));
    endInsertRows();
    return added;
}

void FolderTreeModel::reveal(const QString &path)
{
    stopRevealing();
    // A trailing separator or "." and ".." parts are removed, so the step-by-step match against
    // node paths works on one spelling.
    const QString target = QDir::cleanPath(path);
    Node *root = nullptr;
    for (const auto &candidate : m_top->children) {
        // Of the roots isOnWay accepts, the one with the longest path wins, so a target below the
        // home folder starts at the home root rather than at "/".
        if (MountPlaces::isOnWay(target, candidate->path) && (!root || candidate->path.size() > root->path.size()))
            root = candidate.get();
    }
    if (!root)
        return;
    m_revealTarget = target;
    revealFrom(root);
}

void FolderTreeModel::stopRevealing()
{
    m_revealAt = nullptr;
    m_revealTarget.clear();
}

void FolderTreeModel::revealFrom(Node *node)
{
    if (!node) {
        stopRevealing();
        return;
    }
    // A copy, so a slot on folderOnWay that begins another reveal is noticed by comparing against
    // it.
    const QString target = m_revealTarget;
    // The target's own row is reached but never listed.
    while (node->path != target) {
        m_revealAt = node;
        list(node);
        // Shown open while its listing is under way, so that a late one shows its reading row.
        Q_EMIT folderOnWay(indexOf(node));
        // Whoever took the signal may have stopped this reveal or begun another.
        if (m_revealTarget != target || m_revealAt != node || node->listing == Listing::Pending)
            return;
        node = nextOnWay(node);
        if (!node) {
            stopRevealing();
            return;
        }
    }
    stopRevealing();
    Q_EMIT revealed(indexOf(node));
}

FolderTreeModel::Node *FolderTreeModel::nextOnWay(Node *node)
{
    // The name starts just past the node's path and its separator: node "/" with target "/usr/lib"
    // gives "usr", node "/usr" gives "lib".
    const qsizetype start = node->path.endsWith(QLatin1Char('/')) ? node->path.size() : node->path.size() + 1;
    const QString name = m_revealTarget.mid(start).section(QLatin1Char('/'), 0, 0);
    const Node *listed = childOf(node, name);
    // A folder its parent's listing would show but lacks is not there, and a file leads nowhere: no row is made
    // up for it.
    if ((node->listing == Listing::Listed && !name.startsWith(QLatin1Char('.')) && !listed) || (listed && listed->file))
        return nullptr;
    return childNamed(node, name);
}

FolderTreeModel::Entries FolderTreeModel::entriesOf(const QString &folder,
                                                    const QList<QRegularExpression> &filePatterns)
{
    Entries answer;
    QList<FolderEntries::Entry> entries;
    answer.readable = FolderEntries::read(folder, entries);
    const auto matches = [&filePatterns](const QString &name) {
        return std::any_of(filePatterns.begin(), filePatterns.end(),
                           [&name](const QRegularExpression &pattern) { return pattern.match(name).hasMatch(); });
    };
    for (const FolderEntries::Entry &entry : std::as_const(entries)) {
        // Names beginning with a dot are dropped before their kind is looked at; entries of any
        // other kind than Folder or File are dropped too.
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.kind == FolderEntries::Kind::Folder)
            answer.folders.append(entry.name);
        else if (entry.kind == FolderEntries::Kind::File && matches(entry.name))
            answer.files.append(entry.name);
    }
    MediaLibSortFilterModel::sortNames(answer.folders);
    MediaLibSortFilterModel::sortNames(answer.files);
    return answer;
}

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the invisible top; index, rowCount and hasChildren map it to
    // m_top themselves.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(const Node *node) const
{
    // The top has no index of its own, matching the invalid root index views pass for top-level
    // rows.
    return node == m_top.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = parent.isValid() ? nodeOf(parent) : m_top.get();
    // Only column 0 exists; any other column or an out-of-range row gives an invalid index.
    if (column != 0 || row < 0 || size_t(row) >= node->children.size())
        return QModelIndex();
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node *node = parent.isValid() ? nodeOf(parent) : m_top.get();
    return int(node->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return node->readingRow ? tr("Reading this folder...") : node->name;
    case Qt::ToolTipRole:
        return node->readingRow ? QVariant() : QVariant(QDir::toNativeSeparators(node->path));
    case Qt::DecorationRole:
        if (node->readingRow)
            return QVariant();
        return node->file ? m_fileIcon : m_folderIcon;
    case PathRole:
        return node->path;
    default:
        return QVariant();
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node || node->readingRow)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    const Node *node = parent.isValid() ? nodeOf(parent) : m_top.get();
    if (node->readingRow || node->file)
        return false;
    // Until it is listed a folder may hold folders, as far as anyone knows without looking.
    return node->listing == Listing::NotAsked || node->listing == Listing::Pending || !node->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    // True only until the first request, so a view's fetchMore starts each folder's listing once.
    return node && !node->readingRow && !node->file && node->listing == Listing::NotAsked;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    list(parent);
}
