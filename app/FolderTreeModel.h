#pragma once

#include <QAbstractItemModel>
#include <QFuture>
#include <QIcon>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The folders below a few roots, for choosing a folder: sub-folders only (a link to a folder among them, by its own
// name), hidden ones (a name beginning with a dot) left out, in the media library's name order; given file patterns,
// the files whose names match them are shown too, below each folder's sub-folders, for choosing files. A folder is
// listed when it is first asked for (fetchMore, as a view expands it), on the threads of its mount (PathWorkers), never
// on the GUI thread: a share that stalls holds its own folder's row and nothing else. A listing still under way after
// kLateMs shows a row "Reading this folder..." below its folder, which gives way to the folders when the answer comes;
// a folder that cannot be read shows nothing below it. A folder is listed once, for the model's life.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // As long as the media library's panel lets a folder being entered stay silent: a local folder answers well
    // within it, and a shorter wait would flash the row at every expansion.
    static constexpr int kLateMs = 600;

    enum Role {
        // The folder's whole path ("/" separators); empty for the row of a listing under way.
        PathRole = Qt::UserRole + 1,
    };
    enum class Listing {
        NotAsked,
        Pending,
        Listed,
        // The folder could not be read (no right, gone, a disk or share that fails).
        Failed,
    };

    struct Entries
    {
        bool readable = false;
        QStringList folders;
        QStringList files;
    };

    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // The files shown: those whose names match one of the wildcard patterns ("*.png"), in any letter case; none
    // unless set, before the first listing.
    void setFilePatterns(const QStringList &patterns);

    // Adds a top-level row for the folder at path (clean, absolute), shown as name; a path already a root is
    // not added again.
    void addRoot(const QString &path, const QString &name);
    // Adds the roots a chooser offers: the file system's root, the user's home and the drives the media library
    // lists, named by their paths without a look at them.
    void addPlaces();

    QString pathOf(const QModelIndex &index) const;
    bool isFile(const QModelIndex &index) const;
    Listing listingOf(const QModelIndex &index) const;
    // Asks for the folder's listing when it was never asked for.
    void list(const QModelIndex &folder);

    // Lists, one after another, the folders on the way from the root that holds path (the one nearest to it) to
    // path, each once its parent's listing has answered: folderOnWay tells each as its listing is asked for (a
    // view expands it), then revealed tells path's own row, which is not listed. A folder on the way that its
    // parent's listing cannot show (a hidden one, or one below a folder that cannot be read but may be passed
    // through) gets a row of its own; one that its parent's listing would show and lacks is not there, and the
    // reveal ends at that parent. Nothing when no root holds path; another reveal or stopRevealing ends one
    // under way.
    void reveal(const QString &path);
    void stopRevealing();

    // The sub-folders of folder and its files that match one of filePatterns, each sorted and without hidden ones;
    // readable false when it could not be read. Looks at the disk: never on the GUI thread.
    static Entries entriesOf(const QString &folder, const QList<QRegularExpression> &filePatterns);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

Q_SIGNALS:
    // The folder's listing answered, readable or not.
    void listed(const QModelIndex &folder);
    void folderOnWay(const QModelIndex &folder);
    void revealed(const QModelIndex &folder);

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    void list(Node *node);
    void showLate(Node *node);
    void take(Node *node, const Entries &answer);
    // The sub-folder named name of node; null when it has no row.
    static Node *childOf(Node *node, const QString &name);
    // The row of the sub-folder named name of node, made in its place in the order when the listing lacks it.
    Node *childNamed(Node *node, const QString &name);
    // Goes on with the reveal at node, the next folder on its way.
    void revealFrom(Node *node);
    // The child of node, listed, that the reveal's way goes through; null when the folder is not there.
    Node *nextOnWay(Node *node);

    std::unique_ptr<Node> m_top;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
    QList<QRegularExpression> m_filePatterns;
    // The listings asked for and not known to have ended.
    QList<QFuture<Entries>> m_listings;
    // Where a reveal has got to: the folder whose listing it waits for; null when none runs.
    Node *m_revealAt = nullptr;
    QString m_revealTarget;
};
