#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

// A Qt Linguist catalogue as the checks need it: each message with its translation state.
namespace TsCatalogue {

struct Message
{
    QString context;
    QString source;
    bool numerus = false;
    // "unfinished", "vanished", "obsolete" or empty for a finished translation.
    QString type;
    QStringList forms; // one, or one per plural form
};

struct Catalogue
{
    QString language;
    QList<Message> messages;
    QString error;
};

inline Catalogue parse(const QByteArray &xml)
{
    Catalogue catalogue;
    QXmlStreamReader reader(xml);
    QString context;
    Message message;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("TS")) {
                catalogue.language = reader.attributes().value(QLatin1String("language")).toString();
            } else if (name == QLatin1String("name")) {
                context = reader.readElementText();
            } else if (name == QLatin1String("message")) {
                message = Message{
                    context, {}, reader.attributes().value(QLatin1String("numerus")) == QLatin1String("yes"), {}, {}};
            } else if (name == QLatin1String("source")) {
                message.source = reader.readElementText();
            } else if (name == QLatin1String("translation")) {
                message.type = reader.attributes().value(QLatin1String("type")).toString();
                if (!message.numerus)
                    message.forms = {reader.readElementText()};
            } else if (name == QLatin1String("numerusform")) {
                message.forms.append(reader.readElementText());
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("message")) {
            catalogue.messages.append(message);
        }
    }
    if (reader.hasError())
        catalogue.error = reader.errorString();
    return catalogue;
}

inline Catalogue read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Catalogue{{}, {}, file.errorString()};
    return parse(file.readAll());
}

// "%1", "%2" … and "%n" (also as "%Ln"), each counted once.
inline QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%L?(\\d{1,2}|n)"));
    QSet<QString> found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

inline QString where(const Message &message)
{
    return message.context + QStringLiteral(" “") + message.source + QStringLiteral("”");
}

// What keeps a catalogue from being complete: a message unfinished, empty or gone, a plural
// with the wrong number of forms for its language, a translation that lost or gained a
// placeholder.
inline QStringList faults(const Catalogue &catalogue, qsizetype pluralForms)
{
    QStringList out;
    if (!catalogue.error.isEmpty())
        out.append(QStringLiteral("unreadable: ") + catalogue.error);
    for (const Message &message : catalogue.messages) {
        if (!message.type.isEmpty()) {
            out.append(where(message) + QStringLiteral(" is ") + message.type);
            continue;
        }
        if (message.numerus && message.forms.size() != pluralForms)
            out.append(where(message) + QStringLiteral(" has %1 plural forms").arg(message.forms.size()));
        const QSet<QString> expected = placeholders(message.source);
        for (const QString &form : message.forms) {
            if (form.trimmed().isEmpty())
                out.append(where(message) + QStringLiteral(" has an empty translation"));
            else if (placeholders(form) != expected)
                out.append(where(message) + QStringLiteral(" → “") + form
                           + QStringLiteral("” changes the placeholders"));
        }
    }
    return out;
}

} // namespace TsCatalogue
