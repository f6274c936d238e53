#pragma once

#include <QByteArray>
#include <QString>

// Lines of the kernel's mount table in the text of /proc/self/mountinfo, for the tests that hand MountPlaces a
// table of their own (MountPlaces::setTableSource):
//     MountPlaces::setTableSource([line = MountTable::line(share, "cifs", "//school/class")] { return root + line; });
class MountTable
{
public:
    // A mount of device at point, of the file system type given; the point's blanks and backslashes escaped as
    // the kernel writes them, and an optional field before the separator as the kernel's shared mounts have.
    static QByteArray line(const QString &point, const QByteArray &type = "ext4",
                           const QByteArray &device = "/dev/sdb1");
};
