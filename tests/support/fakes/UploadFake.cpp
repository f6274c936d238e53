/*
 * Answers every upload service call from the answers the test set, through CallRecorder's record,
 * respond and answer, and binds the object as UploadAccess's provider from construction to
 * destruction. Each method hands over its own name and its arguments packed into a QVariantList,
 * and types outside QVariant's built-ins go in through QVariant::fromValue. The two immediate
 * uploads share uploadNow, which takes the return code and the results list under separate keys
 * with the same arguments.
 */
#include "UploadFake.h"

#include "UploadAccess.h"

#include <QWidget>

UploadFake::UploadFake()
{
    // The provider captures this, so UploadAccess hands out this object until the destructor
    // clears the provider; a fake made later replaces it.
    UploadAccess::setProvider([this] { return this; });
}

UploadFake::~UploadFake()
{
    // The provider is cleared only while this fake is still the one bound: when a second fake was
    // made after this one, destroying the first leaves the second's binding in place.
    if (UploadAccess::service() == this)
        UploadAccess::setProvider({});
}

void UploadFake::release()
{
    record("release");
}
bool UploadFake::reloadAccount(uint service)
{
    return respond<bool>("reloadAccount", {service});
}
AccountRecord UploadFake::account(uint service)
{
    return respond<AccountRecord>("account", {service});
}

int UploadFake::checkAccountName(uint service, AccountRecord account)
{
    // The record is wrapped with QVariant::fromValue, which needs AccountRecord registered with
    // Qt's meta-type system, while service converts to QVariant directly.
    return respond<int>("checkAccountName", {service, QVariant::fromValue(account)});
}

int UploadFake::setAccount(uint service, AccountRecord account)
{
    return respond<int>("setAccount", {service, QVariant::fromValue(account)});
}

bool UploadFake::validateAccounts(QMap<uint, AccountRecord> accounts, QWidget *parent)
{
    return respond<bool>("validateAccounts", {QVariant::fromValue(accounts), QVariant::fromValue(parent)});
}

bool UploadFake::showAccountSetting(uint service, QWidget *parent)
{
    return respond<bool>("showAccountSetting", {service, QVariant::fromValue(parent)});
}

bool UploadFake::verifyAccess(uint service, QWidget *parent)
{
    return respond<bool>("verifyAccess", {service, QVariant::fromValue(parent)});
}

int UploadFake::checkImageUploadInputs(uint serviceMask, QString path, qint64 fileSize, QString title, QString author,
                                       QString description, QStringList keywords)
{
    return respond<int>("checkImageUploadInputs", {serviceMask, path, fileSize, title, author, description, keywords});
}

int UploadFake::uploadImageNow(uint serviceMask, QString path, QString title, QString author, QString description,
                               QStringList keywords, QList<UploadResult> &results)
{
    return uploadNow("uploadImageNow", "uploadImageNow.results",
                     {serviceMask, path, title, author, description, keywords}, results);
}

int UploadFake::queueImageUpload(QMap<uint, QDateTime> times, QString path, QString title, QString author,
                                 QString description, QStringList keywords)
{
    return respond<int>("queueImageUpload", {QVariant::fromValue(times), path, title, author, description, keywords});
}

int UploadFake::checkVideoUploadInputs(uint serviceMask, QString path, qint64 fileSize, QString title, QString author,
                                       QString description, QStringList keywords)
{
    return respond<int>("checkVideoUploadInputs", {serviceMask, path, fileSize, title, author, description, keywords});
}

int UploadFake::uploadVideoNow(uint serviceMask, QString path, QString title, QString author, QString description,
                               QStringList keywords, QList<UploadResult> &results)
{
    return uploadNow("uploadVideoNow", "uploadVideoNow.results",
                     {serviceMask, path, title, author, description, keywords}, results);
}

int UploadFake::queueVideoUpload(QMap<uint, QDateTime> times, QString path, QString title, QString author,
                                 QString description, QStringList keywords)
{
    return respond<int>("queueVideoUpload", {QVariant::fromValue(times), path, title, author, description, keywords});
}

void UploadFake::removeUploadedFiles(QMap<uint, QString> idsByService)
{
    record("removeUploadedFiles", {QVariant::fromValue(idsByService)});
}

// Serves both immediate uploads: the return code comes from the call's own key and the results
// from resultsKey, both looked up with the same argument list.
int UploadFake::uploadNow(const char *name, const char *resultsKey, const QVariantList &args,
                          QList<UploadResult> &results)
{
    const int result = respond<int>(name, args);
    // results is overwritten, not appended to, with whatever the test set under resultsKey.
    results = answer<QList<UploadResult>>(resultsKey, args);
    return result;
}

void UploadFake::showUploadManager()
{
    record("showUploadManager");
}
int UploadFake::confirmExit()
{
    return respond<int>("confirmExit");
}
