#pragma once

#include "error.h"
#include "records.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVarLengthArray>

#include <initializer_list>

#include <optional>

// Strict reading of records from JSON: a required member that is missing, null or of the
// wrong type fails the whole read; an optional member that is missing or null is absent;
// nothing is coerced. Server answers are read with their snake_case keys converted to
// camelCase; persisted data is read with keys as written.
enum class KeyStyle {
    Exact,
    FromSnakeCase,
};

QString convertFromSnakeCase(const QString &key);

// Reads one JSON object member by member. Throws JsonReadError.
class JsonObjectReader
{
public:
    // `members` names every member the caller will ask for; with it, a server answer is read
    // in one pass over its keys that matches each key to a member without converting it.
    JsonObjectReader(const QJsonValue &value, KeyStyle style, QString path,
                     std::initializer_list<QLatin1StringView> members = {});

    KeyStyle style() const { return m_style; }
    QString path(QLatin1StringView key) const;

    QString text(QLatin1StringView key) const;
    std::optional<QString> optionalText(QLatin1StringView key) const;
    qint64 integer(QLatin1StringView key) const;
    std::optional<qint64> optionalInteger(QLatin1StringView key) const;
    double floating(QLatin1StringView key) const;
    std::optional<double> optionalFloating(QLatin1StringView key) const;
    bool flag(QLatin1StringView key) const;
    std::optional<bool> optionalFlag(QLatin1StringView key) const;
    QStringList textList(QLatin1StringView key) const;

    // A required member as a raw value (never undefined or null).
    QJsonValue required(QLatin1StringView key) const;
    // An optional member as a raw value; undefined when missing or null.
    QJsonValue optional(QLatin1StringView key) const;

    template<typename Read>
    auto list(QLatin1StringView key, Read read) const
    {
        return readList(required(key), path(key), read);
    }
    template<typename Read>
    auto optionalList(QLatin1StringView key, Read read) const
    {
        using T = decltype(read(QJsonValue(), QString()));
        const QJsonValue v = optional(key);
        return v.isUndefined() ? std::optional<QList<T>>() : std::optional<QList<T>>(readList(v, path(key), read));
    }

    template<typename Read>
    static auto readList(const QJsonValue &value, const QString &path, Read read)
    {
        using T = decltype(read(QJsonValue(), QString()));
        if (!value.isArray())
            throw JsonReadError(QCoreApplication::translate("Json", "%1：应为数组").arg(path));
        const QJsonArray array = value.toArray();
        QList<T> out;
        out.reserve(array.size());
        qsizetype index = 0;
        for (const QJsonValue &element : array)
            out.append(read(element, path + u'[' + QString::number(index++) + u']'));
        return out;
    }

private:
    QJsonValue lookup(QLatin1StringView key) const;

    QJsonObject m_object;
    KeyStyle m_style;
    QString m_path;
    void indexMembers(std::initializer_list<QLatin1StringView> members);
    void convertAllKeys();

    enum class Mode { Direct, Members, Converted };
    Mode m_mode = Mode::Direct;
    // Where each declared member stands in the object (Mode::Members); end() when absent.
    // Reading through the iterator spares Qt a copy of every string value.
    QVarLengthArray<std::pair<QLatin1StringView, QJsonObject::const_iterator>, 16> m_members;
    QJsonObject::const_iterator member(QLatin1StringView key) const;
    // Every key converted (Mode::Converted), for answers with unusual spellings.
    QList<std::pair<QString, QJsonValue>> m_converted;
};

Book readBook(const QJsonValue &value, KeyStyle style, const QString &path = QStringLiteral("book"));
Library readLibrary(const QJsonValue &value, KeyStyle style, const QString &path = QStringLiteral("library"));
Holding readHolding(const QJsonValue &value, KeyStyle style, const QString &path = QStringLiteral("holding"));
LibraryResult readLibraryResult(const QJsonValue &value, KeyStyle style,
                                const QString &path = QStringLiteral("libraryResult"));
JobStats readJobStats(const QJsonValue &value, KeyStyle style, const QString &path = QStringLiteral("stats"));
JobStatus readJobStatus(const QJsonValue &value, KeyStyle style, const QString &path = QStringLiteral("job"));

// Parses bytes as a JSON document whose top level must be an object or array.
QJsonValue parseJson(const QByteArray &bytes);

// The persistence format of a book: optional members only when present, never null.
QJsonObject writeBook(const Book &book);
QByteArray writeBooks(const QList<Book> &books);
// Persisted books are read without key conversion. Throws JsonReadError.
QList<Book> readBooks(const QByteArray &bytes);
// The same through QJsonDocument alone: what the fast reader is checked against.
QList<Book> readBooksReference(const QByteArray &bytes);
