#pragma once

#include "MediaImpl.h"
#include "MediaLibTableModel.h"

#include <QFileInfo>
#include <QStringList>

// The file names of a folder model's rows, for the tests that follow what a folder shows.
namespace ShownRows {

// In the model's order.
inline QStringList names(const MediaLibTableModel *model)
{
    QStringList found;
    for (MediaImpl *record : model->mediaList())
        found.append(QFileInfo(record->path()).fileName());
    return found;
}

// Sorted: rows that come back with a reading come in the folder's order.
inline QStringList sortedNames(const MediaLibTableModel *model)
{
    QStringList found = names(model);
    found.sort();
    return found;
}

} // namespace ShownRows
