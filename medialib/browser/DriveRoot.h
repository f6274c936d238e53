#pragma once

#include <QString>

// Whether a folder is the root of a drive as the media library lists drives: the file system's root or
// the place where a volume is mounted. Drive roots get no context menu and cannot be renamed, and show
// their whole path as their name. Told from the kernel's mount table (MountPlaces), never from the folder.
bool isDriveRoot(const QString &path);

// A drive root's name as shown: its whole path in the platform's separators.
QString driveRootName(const QString &path);

// The kind of drive mounted at path, in OsHelpers' codes (kDriveRemovable, kDriveRemote, ...): from its
// mount's file system type and its disk's facts in sysfs, never from the folder; kDriveNoRootDir for a path
// where nothing is mounted.
quint32 driveKind(const QString &path);
