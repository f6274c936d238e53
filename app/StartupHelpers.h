#pragma once

#include <QString>

class QTranslator;

// The log file's name pattern: the logger turns "YYMMDD" into the day and "9999" into a serial number.
inline constexpr char kLogFileNamePattern[] = "QuilloYYMMDD-9999.log";

// Loads the translation named by the setting "language" ("language/Lang_<value>") into translator and
// installs it. A first start writes "eng" and loads its translation.
void loadLanguage(QTranslator *translator);
// The log folder from "logs/logFilesLocation", the default written when missing. Reads the settings alone.
QString logFilesLocation();
// The days a log file is kept, from "logs/logFilesExpiryDate"; 30, written back, when missing or not above 0.
int logFilesExpiryDays();
// The two below work in the log folder, which lies in the user's documents (a share that may stall): the log's
// writer thread runs them before it opens the day's file, never the GUI thread.
// Creates the log folder when missing; the log says when it cannot.
void makeLogFolder(const QString &folder);
// Deletes the log files in folder that are older than days. Only files named as the logger names them are
// touched.
void removeExpiredLogs(const QString &folder, int days);
// The log level from "logs/logLevel", default 5, written back.
int logLevelSetting();
