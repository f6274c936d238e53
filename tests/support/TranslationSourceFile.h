#pragma once

#include <QSet>
#include <QString>

// A text as a translator sees it in a translation source file (.ts): where it is shown, the text itself, and
// the programmer's note on it.
struct TranslationMessage
{
    QString context;
    QString source;
    QString comment;
    friend bool operator==(const TranslationMessage &a, const TranslationMessage &b) = default;
    friend size_t qHash(const TranslationMessage &m, size_t seed = 0)
    {
        return qHashMulti(seed, m.context, m.source, m.comment);
    }
};

// Reads the texts of a translation source file that are still in use (obsolete and vanished entries left out).
class TranslationSourceFile
{
public:
    static QSet<TranslationMessage> read(const QString &path);
};
