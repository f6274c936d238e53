/*
 * Builds one mountinfo line, escaping backslashes before blanks so that the backslash of each \040
 * is not escaped again.
 */
#include "MountTable.h"

#include <QFile>

QByteArray MountTable::line(const QString &point, const QByteArray &type, const QByteArray &device)
{
    QByteArray escaped = QFile::encodeName(point);
    escaped.replace('\\', "\\134").replace(' ', "\\040");
    return "31 1 8:17 / " + escaped + " rw,relatime shared:1 - " + type + ' ' + device + " rw\n";
}
