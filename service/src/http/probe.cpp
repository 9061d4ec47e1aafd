/*
 * Asks one library's holdings source directly and turns the outcome into a report for an
 * administrator. probeLibrary finds the library, reads its stored source and describes it, then
 * starts the provider's lookup. The lookup's callback adds a hint, the raw record or the failure
 * detail, and the JSON built by RemoteHoldings::answerJson. When there is nothing to ask, the
 * report goes out early with a problem or the local flag set.
 */
#include "http/probe.h"

#include "http/remoteholdings.h"
#include "providers/holdingssource.h"
#include "search/text.h"
#include "store/catalogue.h"

#include <QJsonDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Web sources are described and returned first, so what follows the first block deals only with
// SRU and Z39.50. Optional settings appear only when they are set.
QString describe(const LibraryRecord &library, const HoldingsSource &source)
{
    QString text = library.code + u" ("_s + library.name + u"): "_s;
    if (source.web()) {
        text += holdingsSourceTypeName(source.kind) + u' ' + source.target();
        if (source.kind == HoldingsSource::Kind::Interlib)
            text += u", search "_s + source.search;
        if (!source.memberLibrary.isEmpty())
            text += u", library "_s + source.memberLibrary;
        if (!source.referer.isEmpty())
            text += u", referer "_s + source.referer;
        if (!source.groupCode.isEmpty())
            text += u", group_code "_s + source.groupCode;
        if (!source.branches.isEmpty())
            text += u", branch "_s + source.branches.join(u", "_s);
        text += u", min_interval_ms "_s + QString::number(source.minIntervalMs);
        if (source.tlsLegacy)
            text += u", tls_legacy"_s;
        text += u", time-out "_s + QString::number(source.timeoutMs) + u" ms"_s;
        if (source.baseUrl.scheme() == u"http")
            text += u"\nwarning: base_url is plain http: answers can be read and changed on the way"_s;
        return text;
    }
    if (source.kind == HoldingsSource::Kind::Sru)
        text += u"SRU "_s + source.sruVersion + u' ' + source.target() + u", recordSchema "_s + source.recordSchema;
    else
        text += u"Z39.50 "_s + source.target() + u", syntax "_s + source.syntax;
    text += u", holdings "_s + holdingsMappingName(source.mapping);
    if (!source.recordCharset.isEmpty())
        text += u", records in "_s + source.recordCharset;
    // Only Z39.50 has a query charset in the text; an empty setting is shown as UTF-8.
    if (source.kind == HoldingsSource::Kind::Z3950)
        text += u", query charset "_s + (source.queryCharset.isEmpty() ? u"UTF-8"_s : source.queryCharset);
    text += u", record charset "_s + (source.recordCharset.isEmpty() ? u"UTF-8"_s : source.recordCharset);
    if (!source.branch.isEmpty())
        text += u", branch "_s + source.branch;
    return text + u", time-out "_s + QString::number(source.timeoutMs) + u" ms"_s;
}

// The item fields a rendered record has ("952    $a …" lines).
QStringList holdingsTagsIn(const QByteArray &rendered)
{
    QStringList tags;
    for (const QByteArray &line : rendered.split('\n')) {
        for (const char *tag : {"952", "852", "905"}) {
            // The size test guards at(3), and the space after the tag keeps a line that begins
            // with "9520" from counting as 952. A tag repeated over several lines is listed once.
            if (line.startsWith(tag) && line.size() > 3 && line.at(3) == ' ' && !tags.contains(QLatin1StringView(tag)))
                tags.append(QString::fromLatin1(tag));
        }
    }
    return tags;
}

// What the answer suggests an administrator looks at.
QString hintFor(const HoldingsSource &source, const HoldingsOutcome &outcome)
{
    if (const auto *f = std::get_if<HoldingsFailure>(&outcome)) {
        // For web sources a record failure gives no hint, since record_charset is a setting shown
        // only for the other kinds.
        if (f->kind == FailureKind::Record && !source.web())
            return u"the records could not be read: likely their charset; check record_charset (now "_s
                + (source.recordCharset.isEmpty() ? u"UTF-8"_s : source.recordCharset) + u')';
        if (f->kind == FailureKind::Database)
            return u"check database: the target has no database of that name"_s;
        // The hint names just the settings that the kind uses: LibStar gets "check base_url,
        // referer and group_code", Ilas "check base_url, referer", and other web kinds "check
        // base_url".
        if (f->kind == FailureKind::Config && source.web())
            return u"check base_url"_s
                + (source.kind == HoldingsSource::Kind::Ilas || source.kind == HoldingsSource::Kind::LibStar
                       ? u", referer"_s
                       : QString())
                + (source.kind == HoldingsSource::Kind::LibStar ? u" and group_code"_s : QString());
        return {};
    }
    // Both ways through the failure branch that lead on have returned by now, so the outcome holds
    // an answer.
    const auto &answer = std::get<HoldingsAnswer>(outcome);
    // A field hint makes sense only when a record was found but no copies were read from it, and
    // when the mapping reads item fields that holdingsTagsIn can look for.
    if (source.web() || !answer.recordFound || !answer.copies.isEmpty() || source.mapping == HoldingsMapping::Opac)
        return {};
    const QString wanted = holdingsMappingName(source.mapping);
    QStringList others = holdingsTagsIn(answer.rawRecord);
    others.removeAll(wanted);
    if (others.isEmpty())
        return {};
    return u"记录中没有 "_s + wanted + u" 字段，但有 "_s + others.join(u"、"_s) + u" 字段"_s;
}

} // namespace

void probeLibrary(Catalogue &catalogue, ProviderRegistry &registry, const QString &code, const QString &isbn,
                  std::function<void(ProbeReport)> done, const QString &title, const QString &author)
{
    // Early reports go through a zero timer, so on these paths `done` is not called before
    // probeLibrary has returned. The lambda holds its own copies of `done` and the report; the
    // calling thread needs a running event loop for it to fire.
    auto finish = [done](ProbeReport report) { QTimer::singleShot(0, [done, report] { done(report); }); };
    ProbeReport report;
    const auto library = catalogue.library(code);
    if (!library) {
        report.problem = u"no library "_s + code + u" in the catalogue"_s;
        return finish(report);
    }
    // An empty source setting marks a library that answers from its imported copies.
    if (library->holdingsSource.isEmpty()) {
        report.local = true;
        report.description = library->code + u" ("_s + library->name + u"): imported copies"_s;
        return finish(report);
    }
    QString why;
    const auto source = readHoldingsSource(QJsonDocument::fromJson(library->holdingsSource).object(), &why);
    // The registry is asked only when the settings parsed, so the one null test below covers both
    // unreadable settings and a missing provider.
    HoldingsProvider *provider = source ? registry.provider(library->code, library->holdingsSource) : nullptr;
    if (!provider) {
        report.problem = u"the stored holdings source of "_s + code + u" does not read: "_s + why;
        return finish(report);
    }
    report.description = describe(*library, *source);

    RemoteCheck check;
    check.library = *library;
    // Started before the catalogue lookup, so duration_ms covers that too; answerJson reports 0
    // for a clock that was never started.
    check.clock.start();
    const std::optional<EditionRecord> edition = catalogue.editionForPage(isbn, {}, library->code);
    // The catalogue's title and author come first and the caller's replace them below, each on its
    // own: giving only a title keeps the catalogue's author.
    check.query = {isbn, edition ? edition->title : QString(), edition ? edition->author : QString()};
    if (!title.isEmpty())
        check.query.title = title;
    if (!author.isEmpty())
        check.query.author = author;
    report.query = u"isbn "_s + (isbn.isEmpty() ? u"—"_s : isbn) + u", title "_s
        + (check.query.title.isEmpty() ? u"—"_s : check.query.title) + u", author "_s
        + (check.query.author.isEmpty() ? u"—"_s : check.query.author);
    // The catalogue's ISBN-13 is preferred, then the one derived from the request, then the text
    // as it was given.
    check.editionKey = edition ? edition->isbn13 : isbn13(isbn).value_or(isbn);
    // Fetched now, so that the callback does not need the provider.
    const QString protocol = provider->protocolLabel();
    // Everything is captured by value because the callback may run after this function's locals
    // are gone; it is mutable because it completes its own copy of the report.
    provider->lookup(check.query, [check, protocol, report, done, source = *source](HoldingsOutcome outcome) mutable {
        // The hint and the raw record are read from the outcome before it is moved into answerJson
        // below.
        report.hint = hintFor(source, outcome);
        if (const auto *failure = std::get_if<HoldingsFailure>(&outcome))
            report.detail = failure->detail;
        else
            report.rawRecord = std::get<HoldingsAnswer>(outcome).rawRecord;
        // The outcome is marked as no cache hit with age 0, because the provider was asked
        // directly.
        report.answer = RemoteHoldings::answerJson(check, protocol, CachedOutcome{std::move(outcome), false, 0});
        done(report);
    });
}

} // namespace lendwise::service
