#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lendwise::service {

struct MarcSubfield
{
    QChar code;
    QString value;
};

struct MarcField
{
    QString tag;
    QString indicators; // two characters; empty for control fields
    QString data; // control fields only
    QList<MarcSubfield> subfields;

    // The first value of subfield `code`, or an empty text.
    QString first(QChar code) const;
    QStringList all(QChar code) const;
};

enum class MarcFlavour { Marc21, Unimarc };

struct MarcRecord
{
    QString leader;
    QList<MarcField> fields;

    QList<const MarcField *> fieldsWithTag(QStringView tag) const;
    QString controlField(QStringView tag) const;
    // UNIMARC (and CNMARC) keep the title in 200 and the ISBN in 010; MARC21 in 245 and 020.
    MarcFlavour flavour() const;
};

// Reads MARCXML: a single <record> or a <collection> of them, with or without the
// MARC21 slim namespace; the records inside an OPACXML <bibliographicRecord> too.
// Nothing when the text is not well-formed XML.
std::optional<QList<MarcRecord>> readMarcXml(const QByteArray &xml, QString *error = nullptr);

// The bibliographic facts an edition is made of, from either flavour.
struct MarcBibliographic
{
    QStringList isbns; // as written, qualifiers such as "(平装)" removed
    QString title, subtitle, author, publisher, year, callno;
};

MarcBibliographic bibliographicFacts(const MarcRecord &record);

} // namespace lendwise::service
