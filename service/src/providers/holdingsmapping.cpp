/*
 * Turns the copy data of library systems into a list of RemoteCopy, from MARC item fields (952,
 * 852 or 905) or from OPAC XML. Both paths read the fields of a copy, settle on one HoldingState,
 * let copyIn() supply the status text, and keep only the copies of the wanted branch. Where the
 * data does not tell a copy's state, the state is Unknown and not a guess. Nothing is kept between
 * calls.
 */
#include "providers/holdingsmapping.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

constexpr int kMaxCopiesPerField = 50; // 905 $f is a count; a typo must not make a thousand rows

// Sets state and text together so that they cannot disagree. Without a wording of its own, the
// copy gets the standard label of its state.
RemoteCopy copyIn(HoldingState state, const QString &wording = {})
{
    RemoteCopy c;
    c.state = state;
    c.statusText = wording.isEmpty() ? QString::fromUtf16(holdingStateInfo(state).label) : wording;
    return c;
}

// Parts are trimmed, and empty or repeated ones dropped, so no stray separator appears: "Main" and
// "Main " joined with a space give "Main", while "H319" and "5" joined with "/" give "H319/5".
QString joinedNonEmpty(std::initializer_list<QString> parts, QStringView separator)
{
    QStringList kept;
    for (const QString &p : parts) {
        const QString t = p.trimmed();
        if (!t.isEmpty() && !kept.contains(t))
            kept.append(t);
    }
    return kept.join(separator);
}

// Koha writes 0 (or nothing) for "no"; anything else is a coded reason.
bool flagged(const QString &value)
{
    const QString v = value.trimmed();
    return !v.isEmpty() && v != u"0";
}

// The first matching test wins, from the most lasting reason to the least: withdrawn, lost, not
// for loan, on loan, on the shelf. A lost item that still has a date in $q is therefore lost and
// not on loan, though dueDate is filled in below.
RemoteCopy kohaItem(const MarcField &f)
{
    RemoteCopy c;
    if (flagged(f.first(u'0')))
        c = copyIn(HoldingState::Lost, u"已剔除"_s);
    else if (flagged(f.first(u'1')))
        c = copyIn(HoldingState::Lost, u"遗失"_s);
    else if (flagged(f.first(u'7')))
        c = copyIn(HoldingState::NotForLoan);
    else if (!f.first(u'q').trimmed().isEmpty())
        c = copyIn(HoldingState::OnLoan);
    else
        c = copyIn(HoldingState::OnShelf);
    c.dueDate = f.first(u'q').trimmed();
    // Koha keeps the current branch in $b and the home branch in $a, which serves when $b is
    // empty.
    c.branch = f.first(u'b').isEmpty() ? f.first(u'a') : f.first(u'b');
    c.location = joinedNonEmpty({f.first(u'b'), f.first(u'c')}, u" ");
    c.callno = f.first(u'o').trimmed();
    c.barcode = f.first(u'p').trimmed();
    return c;
}

RemoteCopy marcLocation(const MarcField &f)
{
    const QString note = f.first(u'z').trimmed();
    const HoldingState state = holdingStateFromWording(note);
    // Field 852 has no status code, so the state comes from the free text in $z. A note that is
    // not understood is dropped in favour of the standard label, or a general remark would be
    // shown as the copy's status.
    RemoteCopy c = copyIn(state, state == HoldingState::Unknown ? QString() : note);
    c.branch = f.first(u'b').trimmed();
    c.location = joinedNonEmpty({f.first(u'b'), f.first(u'c')}, u" ");
    c.callno = joinedNonEmpty({f.first(u'h'), f.first(u'i')}, u" ");
    // $j is used only when $h and $i give no call number.
    if (c.callno.isEmpty())
        c.callno = f.first(u'j').trimmed();
    c.barcode = f.first(u'p').trimmed();
    return c;
}

// An empty branch accepts every copy. Otherwise the whole name has to match, apart from upper and
// lower case.
bool inBranch(const RemoteCopy &c, const QString &branch)
{
    return branch.isEmpty() || c.branch.compare(branch, Qt::CaseInsensitive) == 0;
}

} // namespace

// The names must match exactly, and holdingsMappingName() gives the same ones back; change the two
// together.
std::optional<HoldingsMapping> holdingsMappingFromName(const QString &name)
{
    if (name == u"952")
        return HoldingsMapping::Koha952;
    if (name == u"852")
        return HoldingsMapping::Marc852;
    if (name == u"905")
        return HoldingsMapping::Cnmarc905;
    if (name == u"opac")
        return HoldingsMapping::Opac;
    return std::nullopt;
}

QString holdingsMappingName(HoldingsMapping mapping)
{
    // There is no default case, so compilers can warn when a new mapping is missing here. The
    // empty string below serves values outside the enum.
    switch (mapping) {
    case HoldingsMapping::Koha952:
        return u"952"_s;
    case HoldingsMapping::Marc852:
        return u"852"_s;
    case HoldingsMapping::Cnmarc905:
        return u"905"_s;
    case HoldingsMapping::Opac:
        return u"opac"_s;
    }
    return {};
}

// Only fields with the mapping's own tag are read. Opac has no MARC tag, so it gives an empty
// list.
QList<RemoteCopy> copiesFromMarc(const MarcRecord &record, HoldingsMapping mapping, const QString &branch)
{
    QList<RemoteCopy> copies;
    for (const MarcField &f : record.fields) {
        if (mapping == HoldingsMapping::Koha952 && f.tag == u"952") {
            copies.append(kohaItem(f));
        } else if (mapping == HoldingsMapping::Marc852 && f.tag == u"852") {
            copies.append(marcLocation(f));
        } else if (mapping == HoldingsMapping::Cnmarc905 && f.tag == u"905") {
            // Field 905 says nothing here about loans, so the state stays Unknown.
            RemoteCopy c = copyIn(HoldingState::Unknown);
            c.branch = f.first(u'a').trimmed();
            c.location = f.first(u'c').trimmed();
            c.callno = joinedNonEmpty({f.first(u'd'), f.first(u'e')}, u"/");
            c.barcode = f.first(u'b').trimmed();
            bool ok = false;
            const int count = f.first(u'f').trimmed().toInt(&ok);
            // "3" gives three equal copies and "200" is cut to 50. An empty, unreadable, zero or
            // negative count still gives one, because the field itself shows that the library has
            // the book.
            const int n = ok && count > 0 ? std::min(count, kMaxCopiesPerField) : 1;
            for (int i = 0; i < n; ++i)
                copies.append(c);
            continue;
        } else {
            continue;
        }
    }
    QList<RemoteCopy> kept;
    for (const RemoteCopy &c : copies) {
        if (inBranch(c, branch))
            kept.append(c);
    }
    return kept;
}

// Reads the XML as a stream and makes a copy at each closing </circulation>. Malformed XML ends
// the loop without an error, and the copies completed until then are returned.
QList<RemoteCopy> copiesFromOpacXml(const QByteArray &xml, const QString &branch)
{
    QList<RemoteCopy> copies;
    QXmlStreamReader reader(xml);
    struct Holding
    {
        QString local, shelving, callno;
        int circulations = 0;
    } holding;
    struct Circulation
    {
        bool availableNow = false, onHold = false;
        QString date, restrictions, itemId;
    } circulation;
    int depth = 0; // 1 inside <holding>, 2 inside <circulation>
    auto addCopy = [&](bool withCirculation) {
        HoldingState state = HoldingState::Unknown;
        QString wording;
        if (withCirculation) {
            // Wording that is understood outranks the flags, so a restriction applies even if
            // availableNow is set. After it come the hold, then availability.
            const HoldingState restricted = holdingStateFromWording(circulation.restrictions);
            if (!circulation.restrictions.isEmpty() && restricted != HoldingState::Unknown) {
                state = restricted;
                wording = circulation.restrictions;
            } else if (circulation.onHold) {
                state = HoldingState::OnHold;
            } else if (circulation.availableNow) {
                state = HoldingState::OnShelf;
            } else {
                // Not available now: with a date it is out on loan; systems that say nothing
                // more mean the same.
                state = HoldingState::OnLoan;
            }
        }
        RemoteCopy c = copyIn(state, wording);
        c.branch = holding.local;
        c.location = joinedNonEmpty({holding.local, holding.shelving}, u" ");
        c.callno = holding.callno;
        if (withCirculation) {
            c.barcode = circulation.itemId;
            // For other states the date is not a due date, so it is left out.
            if (state == HoldingState::OnLoan)
                c.dueDate = circulation.date;
        }
        if (inBranch(c, branch))
            copies.append(c);
    };
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        const QStringView name = reader.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == u"holding") {
                // Cleared so that a field missing from this holding does not keep the previous
                // one's value.
                holding = {};
                depth = 1;
            } else if (name == u"circulation" && depth >= 1) {
                circulation = {};
                depth = 2;
            } else if (depth == 1) {
                if (name == u"localLocation")
                    holding.local = reader.readElementText().trimmed();
                else if (name == u"shelvingLocation")
                    holding.shelving = reader.readElementText().trimmed();
                else if (name == u"callNumber")
                    holding.callno = reader.readElementText().trimmed();
            } else if (depth == 2) {
                // The two flags carry their value in an attribute, as in <onHold value="1"/>; the
                // other fields carry it as text.
                const QString value = reader.attributes().value(u"value"_s).toString();
                if (name == u"availableNow")
                    circulation.availableNow = value == u"1" || value == u"true";
                else if (name == u"onHold")
                    circulation.onHold = value == u"1" || value == u"true";
                else if (name == u"availabilityDate")
                    circulation.date = reader.readElementText().trimmed();
                else if (name == u"restrictions")
                    circulation.restrictions = reader.readElementText().trimmed();
                else if (name == u"itemId")
                    circulation.itemId = reader.readElementText().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == u"circulation" && depth == 2) {
                // Uses the holding's fields as read so far, so they have to come before its
                // circulations.
                addCopy(true);
                ++holding.circulations;
                depth = 1;
            } else if (name == u"holding" && depth >= 1) {
                // A holding with two circulations gives two copies; one with none still gives a
                // single copy, of Unknown state.
                if (holding.circulations == 0)
                    addCopy(false);
                depth = 0;
            }
        }
    }
    return copies;
}

} // namespace lendwise::service
