#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the system raises. The description is what a reader sees,
// in Simplified Chinese; it is never a raw Qt message.
class LendwiseError : public std::exception
{
public:
    explicit LendwiseError(QString description)
        : m_description(std::move(description))
        , m_what(m_description.toUtf8())
    {
    }

    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

// A JSON document that does not read as the record it should be.
// `detail` names the member and the reason, for tests and diagnostics.
class JsonReadError : public LendwiseError
{
public:
    explicit JsonReadError(QString detail);

    const QString &detail() const noexcept { return m_detail; }

private:
    QString m_detail;
};
