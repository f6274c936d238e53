/*
 * Implements one media-library entry: a reference count whose last release deletes the object, and
 * a nested lock that keeps the entry's file open from the first lock until the matching last
 * unlock. A type is taken from the folder check or the name's suffix and is cached on first
 * demand. The rest stores descriptive texts and keywords, and keeps one status for each of five
 * upload services, read and written through a single switch and merged by priority.
 */
#include "MediaImpl.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QStringList kImageSuffixes = {QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".jpe"),
                                    QStringLiteral(".jfif"), QStringLiteral(".png"),  QStringLiteral(".bmp"),
                                    QStringLiteral(".tiff"), QStringLiteral(".tif")};
const QStringList kVideoSuffixes = {QStringLiteral(".avi"), QStringLiteral(".wmv")};

bool endsWithAny(const QString &path, const QStringList &suffixes)
{
    for (const QString &suffix : suffixes) {
        // Case is ignored, so "PHOTO.JPG" counts as an image.
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

MediaImpl::MediaImpl(const QString &path)
    : m_path(path)
{
}

MediaImpl::~MediaImpl() = default;

void MediaImpl::addRef()
{
    ++m_refCount;
}

void MediaImpl::release()
{
    // The count starts at 1 for the creator, so the last release deletes the object, and nothing
    // may touch it after that call.
    if (--m_refCount == 0)
        delete this;
}

int MediaImpl::lockFile()
{
    // A nested lock only counts and reports success. The file is already open from the first lock.
    if (m_lockCount >= 1) {
        ++m_lockCount;
        return 1;
    }
    m_file.setFileName(m_path);
    // ExistingOnly: a file that vanished must not be brought back as an empty one by the lock.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return kLockFailed;
    // The count is set only after the open succeeds, so a failed lock leaves it at 0.
    m_lockCount = 1;
    return 1;
}

void MediaImpl::unlockFile()
{
    // An extra unlock does not drive the count below 0. The file closes whenever the count is 0.
    if (m_lockCount > 0)
        --m_lockCount;
    if (m_lockCount == 0)
        m_file.close();
}

QString MediaImpl::path() const
{
    return m_path;
}

int MediaImpl::mediaTypeForPath(const QString &path)
{
    return QFileInfo(path).isDir() ? int(TYPE_FOLDER) : mediaTypeForName(path);
}

int MediaImpl::mediaTypeForName(const QString &path)
{
    if (endsWithAny(path, kImageSuffixes))
        return TYPE_IMAGE;
    if (endsWithAny(path, kVideoSuffixes))
        return TYPE_VIDEO;
    return TYPE_OTHER;
}

qsizetype MediaImpl::indexOfPath(const QList<MediaImpl *> &records, const QString &path)
{
    // The exact spelling is searched first. With "A.jpg" and "a.jpg" both listed, "a.jpg" finds
    // its own record, and "A.JPG" finds whichever comes first.
    const auto exact = std::find_if(records.cbegin(), records.cend(),
                                    [&](const MediaImpl *record) { return record->path() == path; });
    if (exact != records.cend())
        return exact - records.cbegin();
    const auto other = std::find_if(records.cbegin(), records.cend(), [&](const MediaImpl *record) {
        return record->path().compare(path, Qt::CaseInsensitive) == 0;
    });
    return other != records.cend() ? other - records.cbegin() : -1;
}

void MediaImpl::setPath(const QString &path)
{
    m_path = path;
}

int MediaImpl::mediaType()
{
    if (m_type == TYPE_UNKNOWN) {
        // Only images, videos and folders get a row: a shown entry named as neither picture nor video is a folder.
        const int byName = mediaTypeForName(m_path);
        // For example, "holiday" has no known suffix and becomes TYPE_FOLDER, unless setType gave
        // a type earlier.
        m_type = byName == TYPE_OTHER ? int(TYPE_FOLDER) : byName;
    }
    return m_type;
}

void MediaImpl::setType(int type)
{
    m_type = type;
}

void MediaImpl::setKeywords(const QString &text)
{
    m_keywords.clear();
    // For example, " a, b,,a " gives ["a","b"]: the empty piece is skipped, and the
    // whitespace-only piece and the repeated "a" are dropped below.
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString keyword = piece.trimmed();
        if (!keyword.isEmpty() && !m_keywords.contains(keyword))
            m_keywords.append(keyword);
    }
}

int *MediaImpl::statusField(uint service)
{
    switch (service) {
    case SERVICE_YOUTUBE:
        return &m_youtubeStatus;
    case SERVICE_FACEBOOK:
        return &m_facebookStatus;
    case SERVICE_PICASA:
        return &m_picasaStatus;
    case SERVICE_TWITPIC:
        return &m_twitpicStatus;
    case SERVICE_DROPBOX:
        return &m_dropboxStatus;
    // The schooltube service has a URL and an ID here but no status field, so it ends here.
    default:
        return nullptr;
    }
}

int MediaImpl::uploadStatus(uint service) const
{
    const int *field = const_cast<MediaImpl *>(this)->statusField(service);
    return field ? *field : 0;
}

void MediaImpl::setUploadStatus(uint service, int status)
{
    if (int *field = statusField(service))
        *field = status;
}

int MediaImpl::overallUploadStatus() const
{
    const int statuses[] = {m_youtubeStatus, m_facebookStatus, m_picasaStatus, m_twitpicStatus, m_dropboxStatus};
    // The priority is queued, then uploaded, then chosen. For example, one service uploaded and
    // another chosen yields STATUS_UPLOADED.
    for (int wanted : {STATUS_QUEUED, STATUS_UPLOADED, STATUS_CHOSEN}) {
        for (int status : statuses) {
            if (status == wanted)
                return wanted;
        }
    }
    return STATUS_NONE;
}
