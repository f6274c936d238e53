/*
 * Turns a negative upload error code into a translated text for one of four places: the access
 * error box, the account dialog, a validation row and an upload manager row. Each place has its
 * own table of rows, which lookUp scans for the code, falling back to that place's default text.
 * The literal found is then passed to QCoreApplication::translate in the same context its
 * QT_TRANSLATE_NOOP marker names. The box and the manager row answer nullopt for codes of zero or
 * more. Refused credentials are handled apart from the tables, except in the validation table.
 */
#include "UploadErrorTexts.h"

#include "UploadErrorCode.h"
#include "UploadServiceBit.h"

#include <QCoreApplication>

namespace {

// Pairs an error code with its untranslated source text; the text stays a literal so translate can
// find its translation by that exact string.
struct Row
{
    int code;
    const char *text;
};

// Each place's table holds its texts whole, as literals marked in the context the place translates them in:
// the translation source file is extracted from the sources, and a text put together or chosen from a table
// of another context at run time would never reach it, so no translation could be made for it. The rows the
// places share therefore stand in each table, and the validation row's texts carry their red.
constexpr char kAccessErrorContext[] = "UploadIntf";
// Has no row for refused credentials: accessErrorBox answers nullopt for them before any lookup.
constexpr Row kAccessErrorRows[] = {
    {SN_ERR_UNREACHABLE, QT_TRANSLATE_NOOP("UploadIntf", "Social network is unreachable.")},
    {SN_ERR_CANNOT_CONNECT, QT_TRANSLATE_NOOP("UploadIntf", "Cannot connect to social network.")},
    {SN_ERR_DISCONNECTED, QT_TRANSLATE_NOOP("UploadIntf", "Social network disconnected.")},
    {SN_ERR_TIMED_OUT, QT_TRANSLATE_NOOP("UploadIntf", "Social network access timed out.")},
    {SN_ERR_PROTOCOL, QT_TRANSLATE_NOOP("UploadIntf", "Social network protocol error. Please contact us.")},
    {SN_ERR_AUTHORIZATION, QT_TRANSLATE_NOOP("UploadIntf", "Authorization failed.")},
    {SN_ERR_TOO_OFTEN, QT_TRANSLATE_NOOP("UploadIntf", "You are trying too often. Please try again later.")},
    {SN_ERR_PRIVILEGE, QT_TRANSLATE_NOOP("UploadIntf", "The linked account privilege is not enough!")},
    {SN_ERR_NOT_CONFIGURED, QT_TRANSLATE_NOOP("UploadIntf", "This service is not set up in this build of Quillo.")},
};
constexpr const char *kAccessErrorDefault = QT_TRANSLATE_NOOP("UploadIntf", "Social network unknown error!");

// Must equal the context written in every marker of kAccountRows and the texts below, or translate
// finds no translation and returns the English source.
constexpr char kAccountContext[] = "AccountSettingDlg";
// Also lacks the refused-credential codes; accountDialog replaces the lookup's result for them.
constexpr Row kAccountRows[] = {
    {SN_ERR_UNREACHABLE, QT_TRANSLATE_NOOP("AccountSettingDlg", "Social network is unreachable.")},
    {SN_ERR_CANNOT_CONNECT, QT_TRANSLATE_NOOP("AccountSettingDlg", "Cannot connect to social network.")},
    {SN_ERR_DISCONNECTED, QT_TRANSLATE_NOOP("AccountSettingDlg", "Social network disconnected.")},
    {SN_ERR_TIMED_OUT, QT_TRANSLATE_NOOP("AccountSettingDlg", "Social network access timed out.")},
    {SN_ERR_PROTOCOL, QT_TRANSLATE_NOOP("AccountSettingDlg", "Social network protocol error. Please contact us.")},
    {SN_ERR_AUTHORIZATION, QT_TRANSLATE_NOOP("AccountSettingDlg", "Authorization failed.")},
    {SN_ERR_TOO_OFTEN, QT_TRANSLATE_NOOP("AccountSettingDlg", "You are trying too often. Please try again later.")},
    {SN_ERR_PRIVILEGE, QT_TRANSLATE_NOOP("AccountSettingDlg", "The linked account privilege is not enough!")},
    {SN_ERR_NOT_CONFIGURED,
     QT_TRANSLATE_NOOP("AccountSettingDlg", "This service is not set up in this build of Quillo.")},
};
constexpr const char *kAccountDefault = QT_TRANSLATE_NOOP("AccountSettingDlg", "Unknown error with Social network.");
constexpr const char *kAccountRefused = QT_TRANSLATE_NOOP("AccountSettingDlg",
                                                          "The user name or password is incorrect.");
// Chosen only for the YouTube service with an '@' in the user name.
constexpr const char *kAccountAtInUserName = QT_TRANSLATE_NOOP("AccountSettingDlg",
                                                               "Youtube access cannot user account with '@'!");

constexpr char kValidationContext[] = "ValidationProcess";
// The only table holding both refused-credential codes and the '@' code; both refused codes map to
// the same text.
constexpr Row kValidationRows[] = {
    {SN_ERR_UNREACHABLE,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>Social network is unreachable.</font>")},
    {SN_ERR_CANNOT_CONNECT,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>Cannot connect to social network.</font>")},
    {SN_ERR_DISCONNECTED,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>Social network disconnected.</font>")},
    {SN_ERR_TIMED_OUT,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>Social network access timed out.</font>")},
    {SN_ERR_PROTOCOL, QT_TRANSLATE_NOOP("ValidationProcess",
                                        "<font color='red'>Social network protocol error. Please contact us.</font>")},
    {SN_ERR_AUTHORIZATION, QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>Authorization failed.</font>")},
    {SN_ERR_TOO_OFTEN, QT_TRANSLATE_NOOP("ValidationProcess",
                                         "<font color='red'>You are trying too often. Please try again later.</font>")},
    {SN_ERR_PRIVILEGE,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>The linked account privilege is not enough!</font>")},
    {SN_ERR_NOT_CONFIGURED,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>This service is not set up in this build of "
                                            "Quillo.</font>")},
    {SN_ERR_CREDENTIALS_REFUSED,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>The user name or password is incorrect.</font>")},
    {SN_ERR_CREDENTIALS_REFUSED_2,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>The user name or password is incorrect.</font>")},
    {SN_ERR_AT_IN_USER_NAME,
     QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>Youtube access cannot user account with '@'!</font>")},
};
constexpr const char *kValidationDefault =
    QT_TRANSLATE_NOOP("ValidationProcess", "<font color='red'>Unknown error with Social network.</font>");

constexpr char kManagerContext[] = "ScheduleItemView";
// Adds the file codes the other tables lack; any other code, a timeout for example, falls to
// "Upload failed!". Only its too-often row carries the red markup.
constexpr Row kManagerRows[] = {
    {SN_ERR_FILE_NOT_FOUND, QT_TRANSLATE_NOOP("ScheduleItemView", "File does not exist.")},
    {SN_ERR_FILE_TOO_LARGE, QT_TRANSLATE_NOOP("ScheduleItemView", "File size is too large.")},
    {SN_ERR_FILE_TOO_LONG, QT_TRANSLATE_NOOP("ScheduleItemView", "File length is too long.")},
    {SN_ERR_TOO_OFTEN, QT_TRANSLATE_NOOP("ScheduleItemView",
                                         "<font color='red'>You are trying too often. Please try again later.</font>")},
    {SN_ERR_PRIVILEGE, QT_TRANSLATE_NOOP("ScheduleItemView", "The linked account privilege is not enough!")},
};
constexpr const char *kManagerDefault = QT_TRANSLATE_NOOP("ScheduleItemView", "Upload failed!");

// Scans in table order and returns the first row whose code matches; N comes from the array
// itself, so no end marker row is needed.
template<std::size_t N>
const char *lookUp(const Row (&rows)[N], int code, const char *fallback)
{
    for (const Row &row : rows) {
        if (row.code == code)
            return row.text;
    }
    return fallback;
}

bool isRefusedCredentials(int code)
{
    return code == SN_ERR_CREDENTIALS_REFUSED || code == SN_ERR_CREDENTIALS_REFUSED_2;
}

} // namespace

std::optional<QString> UploadErrorTexts::accessErrorBox(int code)
{
    // A code of zero or more is no error, so there is no box. Refused credentials are also left
    // out, because they get the account dialog instead of a box.
    if (code >= 0 || isRefusedCredentials(code))
        return std::nullopt;
    return QCoreApplication::translate(kAccessErrorContext, lookUp(kAccessErrorRows, code, kAccessErrorDefault));
}

QString UploadErrorTexts::accountDialog(int code, uint serviceBit, const QString &userName)
{
    // Starts from the table text, or the account default for a code with no row.
    const char *text = lookUp(kAccountRows, code, kAccountDefault);
    if (isRefusedCredentials(code)) {
        // With the YouTube service and user name "a@b", this picks the '@' text; every other
        // refused-credential case gets the wrong-password text.
        text = serviceBit == SERVICE_YOUTUBE && userName.contains(QLatin1Char('@')) ? kAccountAtInUserName
                                                                                    : kAccountRefused;
    }
    return QCoreApplication::translate(kAccountContext, text);
}

// Has no check for codes of zero or more, so 0 finds no row and gets the red unknown-error text.
QString UploadErrorTexts::validationRow(int code)
{
    return QCoreApplication::translate(kValidationContext, lookUp(kValidationRows, code, kValidationDefault));
}

std::optional<QString> UploadErrorTexts::managerRow(int code)
{
    if (code >= 0)
        return std::nullopt;
    // A cancelled upload gets an empty text rather than nullopt, which keeps it apart from "no
    // error".
    if (code == SN_ERR_CANCELLED)
        return QString(QLatin1String(""));
    return QCoreApplication::translate(kManagerContext, lookUp(kManagerRows, code, kManagerDefault));
}
