/*
 * Reads a translation source file with a streaming XML reader, carrying the current context name
 * and the message being built from one element to the next. A message goes into the set when its
 * end tag is reached, unless its translation was marked obsolete or vanished. A file that cannot
 * be opened, or XML the reader rejects, ends the program through qFatal rather than returning an
 * empty set.
 */
#include "TranslationSourceFile.h"

#include <QFile>
#include <QXmlStreamReader>

QSet<TranslationMessage> TranslationSourceFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QSet<TranslationMessage> messages;
    QXmlStreamReader xml(&file);
    QString context;
    TranslationMessage message;
    bool inMessage = false;
    bool inUse = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            // Only a name outside a message is taken as the context, so a name element met inside
            // a message cannot replace the context of the messages after it.
            if (name == QLatin1String("name") && !inMessage) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // Each message starts with just the context, so one without a comment has an empty
                // comment; messages equal in all three fields count once in the set.
                message = TranslationMessage{context, {}, {}};
                inMessage = true;
                inUse = true;
            } else if (inMessage && name == QLatin1String("source")) {
                message.source = xml.readElementText();
            } else if (inMessage && name == QLatin1String("comment")) {
                message.comment = xml.readElementText();
            } else if (inMessage && name == QLatin1String("translation")) {
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                // Only the translation's type decides: type="unfinished" or no type keeps the
                // message, and a message with no translation element stays in use.
                inUse = type != QLatin1String("obsolete") && type != QLatin1String("vanished");
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            if (inUse)
                messages.insert(message);
            inMessage = false;
        }
    }
    if (xml.hasError())
        qFatal("%s is not a translation file: %s", qPrintable(path), qPrintable(xml.errorString()));
    return messages;
}
