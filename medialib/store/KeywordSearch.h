#pragma once

#include "IndexRows.h"
#include "PathCaseResolver.h"

#include <QStringList>

#include <functional>
#include <optional>

// The keyword index's search, run by its writer: the files one of whose rows (name or keyword) contains every
// word, with their names as they are on disk. The writer's thread only reads the rows: the hits' folders are
// listed on the resolver's threads while the rest of the index is read, and each folder's hits are looked up
// there too. Rows of files that are gone for certain (a fresh look at the disk agrees, and their folder could be
// read) are dropped on the way. The hits on a mount where a look of the index's is still unanswered (a share that
// stalls, MountLook) are left out and their rows kept, as for a folder that cannot be read.
class KeywordSearch
{
public:
    // A search's answer.
    struct Hits
    {
        QStringList paths;
        // The index could not be read (another program holds it): the empty list then means nothing, not no
        // hits.
        bool failed = false;
    };

    // patterns: LIKE patterns, each with its escapes. heldBack tells the files whose rows a write still held back
    // will change: a search leaves their rows alone. movedTo tells where a held-back rename puts a file's rows: a
    // hit whose file is gone from its old name is found under the new one.
    Hits run(IndexRows &rows, const QStringList &patterns, const std::function<bool(const IndexRows::File &)> &heldBack,
             const std::function<std::optional<IndexRows::File>(const IndexRows::File &)> &movedTo);

private:
    // Folder listings kept from one search to the next.
    PathCaseResolver m_resolver;
};
