/*
 * Turns each request and answer into one line of space-separated fields and back: paths are
 * percent-encoded so they hold no space, flags are "0" or "1", and each kind is a word. Decoding
 * checks the field count and each field before it returns true.
 */
#include "ThumbnailerProtocol.h"

#include <QList>

#include <algorithm>

namespace {

// Indexed by Kind's value, so the words must stay in the enum's order: Kind::Made, value 2, is
// "made".
const QByteArray kKinds[] = {"current", "gone", "made", "nopicture", "refused"};

QByteArray flag(bool value)
{
    return value ? "1" : "0";
}

bool readFlag(const QByteArray &field, bool *value)
{
    if (field != "0" && field != "1")
        return false;
    *value = field == "1";
    return true;
}

// trimmed() drops the line end; two spaces in a row give an empty field.
QList<QByteArray> fieldsOf(const QByteArray &line)
{
    return line.trimmed().split(' ');
}

} // namespace

QByteArray ThumbnailerProtocol::encode(const Request &request)
{
    return request.video.toUtf8().toPercentEncoding() + ' ' + request.thumbnail.toUtf8().toPercentEncoding() + ' '
           + flag(request.wantsLength);
}

bool ThumbnailerProtocol::decode(const QByteArray &line, Request *request)
{
    const QList<QByteArray> fields = fieldsOf(line);
    if (fields.size() != 3 || !readFlag(fields.at(2), &request->wantsLength))
        return false;
    request->video = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(0)));
    request->thumbnail = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(1)));
    // An empty path, as "a  1" gives in its second field, is refused.
    return !request->video.isEmpty() && !request->thumbnail.isEmpty();
}

QByteArray ThumbnailerProtocol::encode(const Answer &answer)
{
    return kKinds[int(answer.kind)] + ' ' + QByteArray::number(answer.lengthMs) + ' ' + flag(answer.replaced) + ' '
           + flag(answer.changed);
}

bool ThumbnailerProtocol::decode(const QByteArray &line, Answer *answer)
{
    const QList<QByteArray> fields = fieldsOf(line);
    if (fields.size() != 4)
        return false;
    const auto kind = std::find(std::begin(kKinds), std::end(kKinds), fields.at(0));
    bool number = false;
    answer->lengthMs = fields.at(1).toLongLong(&number);
    if (kind == std::end(kKinds) || !number || !readFlag(fields.at(2), &answer->replaced)
        || !readFlag(fields.at(3), &answer->changed))
        return false;
    // The word's place in kKinds is the Kind's value.
    answer->kind = Kind(kind - std::begin(kKinds));
    return true;
}
