/*
 * Converts MARC records into the same JSON document the catalogue import takes, so that both kinds
 * of file go through one set of checks. importMarc() reads and splits the file, makes sure the
 * target library can hold copies, lets catalogueFromMarc() build editions and copies with a label
 * for each, and passes the result to importCatalogueDocument(). Problems from reading, conversion
 * and checking end up in one report, in that order. Without skipInvalid, a problem in the first
 * two stages ends the import before the third.
 */
#include "import/marcimport.h"

#include "search/text.h"
#include "store/store.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// The local copy status a remote state is stored as; nothing for copies no longer held.
std::optional<QString> copyStatus(HoldingState state, const QString &due)
{
    // Tests the shape only; whether the day exists is checked later in importDocument().
    static const QRegularExpression date(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    switch (state) {
    case HoldingState::OnShelf:
        // The names returned here must be ones copyStatusFromName() accepts, since
        // importDocument() refuses a copy with any other.
        return u"on_shelf"_s;
    case HoldingState::OnLoan:
        // A loan without a readable due date is still not on the shelf.
        return date.match(due).hasMatch() ? u"on_loan"_s : u"unavailable"_s;
    case HoldingState::NotForLoan:
        return u"library_use"_s;
    case HoldingState::InTransit:
    case HoldingState::OnHold:
    case HoldingState::Unknown:
        return u"unavailable"_s;
    case HoldingState::Lost:
        break;
    }
    return std::nullopt;
}

// The number is the record's place in the file, not its index among the readable ones. The 001
// part is left out when that field is blank.
QString recordName(const MarcRecord &record, int number)
{
    const QString id = record.controlField(u"001").trimmed();
    return u"record "_s + QString::number(number) + (id.isEmpty() ? QString() : u" (001 "_s + id.left(40) + u')');
}

} // namespace

MarcCatalogue catalogueFromMarc(const MarcReadResult &read, const MarcImportOptions &options)
{
    MarcCatalogue out;
    out.problems = read.problems;
    QJsonArray editions, copies;
    for (qsizetype i = 0; i < read.records.size(); ++i) {
        const MarcRecord &record = read.records[i];
        // readMarcFile() fills positions in step with records, so one index serves both. If record
        // 2 was unreadable, index 1 has position 3.
        const QString name = recordName(record, read.positions.value(i));
        const MarcBibliographic facts = bibliographicFacts(record);
        std::optional<QString> isbn;
        for (const QString &candidate : facts.isbns) {
            // Assigns and tests at once: the first candidate that isbn13() accepts wins, and if
            // none does, isbn is left empty for the check below.
            if ((isbn = isbn13(candidate)))
                break;
        }
        QStringList reasons;
        if (!isbn)
            reasons.append(facts.isbns.isEmpty() ? u"no ISBN in 020 or 010"_s
                                                 : u"no valid ISBN in "_s + facts.isbns.join(u", "_s).left(80));
        if (facts.title.isEmpty())
            reasons.append(u"no title in 245, 880 or 200"_s);
        if (!reasons.isEmpty()) {
            out.problems.append(name + u": "_s + reasons.join(u"; "_s));
            continue;
        }
        QJsonObject edition{{u"isbn"_s, *isbn}, {u"title"_s, facts.title}};
        for (const auto &[key, value] : {std::pair{u"subtitle"_s, facts.subtitle},
                                         {u"author"_s, facts.author},
                                         {u"publisher"_s, facts.publisher},
                                         {u"pubdate"_s, facts.year},
                                         {u"callno"_s, facts.callno}}) {
            if (!value.isEmpty())
                edition.insert(key, value);
        }
        editions.append(edition);
        // A label is added for every element appended, here and for copies below, because
        // importDocument() finds the label by the element's index.
        out.labels[u"editions"_s].append(name);
        if (options.library.isEmpty())
            continue;
        // An explicit mapping wins; otherwise the flavour of each record decides, so one file may
        // mix both.
        const HoldingsMapping mapping = options.mapping.value_or(
            record.flavour() == MarcFlavour::Unimarc ? HoldingsMapping::Cnmarc905 : HoldingsMapping::Koha952);
        int n = 0;
        QHash<QString, int> seen;
        for (const RemoteCopy &c : copiesFromMarc(record, mapping)) {
            ++n;
            const auto status = copyStatus(c.state, c.dueDate);
            if (!status)
                continue;
            // Copies are keyed by barcode; one without gets a stable stand-in, and the
            // copies a 905 $f count makes share one barcode, so the later ones are numbered.
            QString barcode = c.barcode.isEmpty() ? u"marc:"_s + *isbn + u':' + QString::number(n) : c.barcode;
            // The count is read before it is raised, so a first "B7" stays as it is and the next
            // ones become "B7#2" and "B7#3". The counts start afresh with each record.
            if (const int repeat = seen[barcode]++; repeat > 0)
                barcode += u'#' + QString::number(repeat + 1);
            QJsonObject copy{{u"library"_s, options.library},
                             {u"isbn"_s, *isbn},
                             {u"barcode"_s, barcode},
                             {u"status"_s, *status},
                             {u"status_text"_s, c.statusText}};
            if (!c.callno.isEmpty())
                copy.insert(u"callno"_s, c.callno);
            if (!c.location.isEmpty())
                copy.insert(u"location"_s, c.location);
            // A loan turned into unavailable for want of a readable date must not carry that text
            // along, as importDocument() would refuse the copy for it.
            if (*status == u"on_loan")
                copy.insert(u"due_date"_s, c.dueDate);
            copies.append(copy);
            out.labels[u"copies"_s].append(name);
        }
    }
    out.document = {{u"editions"_s, editions}, {u"copies"_s, copies}};
    return out;
}

ImportReport importMarc(Store &store, const TextNormaliser &normaliser, const QString &path,
                        const ImportOptions &options, const MarcImportOptions &marc)
{
    ImportReport report;
    const std::optional<QByteArray> bytes = readImportFile(path, report);
    if (!bytes)
        return report;
    const MarcReadResult read = readMarcFile(*bytes, sniffMarc(*bytes), marc.charset);
    if (!read.fatal.isEmpty()) {
        report.fatal = path + u": "_s + read.fatal;
        return report;
    }
    // Checked up front because the document has no libraries section: with an unknown library,
    // every copy would be refused one by one instead of in one fatal line.
    if (!marc.library.isEmpty()) {
        const auto library = store.library(marc.library);
        if (!library) {
            report.fatal = u"no library "_s + marc.library + u" to hold the copies; import it first"_s;
            return report;
        }
        if (!library->holdingsSource.isEmpty()) {
            report.fatal = u"library "_s + marc.library
                + u" answers from its own system; its copies are not imported"_s;
            return report;
        }
    }
    const MarcCatalogue catalogue = catalogueFromMarc(read, marc);
    // The checks of importDocument() have not run yet, so this report lists only what reading and
    // conversion found.
    if (!catalogue.problems.isEmpty() && !options.skipInvalid) {
        report.problems = catalogue.problems;
        return report;
    }
    report = importCatalogueDocument(store, normaliser, catalogue.document, catalogue.labels, path, options);
    // The assignment above replaced the whole report, so the earlier problems are put back in
    // front afterwards.
    report.problems = catalogue.problems + report.problems;
    return report;
}

} // namespace lendwise::service
