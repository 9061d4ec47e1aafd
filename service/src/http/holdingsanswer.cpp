#include "http/holdingsanswer.h"

#include "providers/remotefields.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace lendwise::service {

void insertHoldings(QJsonObject &result, const QList<RemoteCopy> &copies, qint64 moreHeld, qint64 moreAvailable)
{
    QJsonArray holdings;
    qint64 total = 0, available = 0;
    bool stateKnown = false;
    for (const RemoteCopy &c : copies) {
        const HoldingStateInfo &info = holdingStateInfo(c.state);
        if (!info.held)
            continue;
        QJsonObject h{{u"status"_s, c.statusText}};
        // Optional members are left out rather than sent empty.
        if (!c.callno.isEmpty())
            h.insert(u"callno"_s, c.callno);
        if (!c.location.isEmpty())
            h.insert(u"location"_s, c.location);
        if (!c.branch.isEmpty())
            h.insert(u"branch"_s, c.branch);
        // Only shelf and loan say yes or no; other states keep the library's own wording,
        // which the client shows when this is absent.
        if (info.reportsAvailability)
            h.insert(u"available"_s, info.available);
        if (!c.dueDate.isEmpty())
            h.insert(u"retudate"_s, c.dueDate);
        holdings.append(h);
        ++total;
        if (info.available)
            ++available;
        stateKnown = stateKnown || c.state != HoldingState::Unknown;
    }
    total += moreHeld;
    available += moreAvailable;
    stateKnown = stateKnown || moreAvailable > 0;
    result.insert(u"status"_s, total > 0 ? u"ok"_s : u"nobook"_s);
    result.insert(u"copies_total"_s, total);
    result.insert(u"copies_available"_s, available);
    result.insert(u"holdings"_s, holdings);
    // Copies listed without any circulation (852 without a note, 905 counts) say nothing
    // about the shelf: `available` is left out rather than sent as false.
    if (total > 0 && stateKnown)
        result.insert(u"available"_s, available > 0);
}

void insertOutcome(QJsonObject &result, const HoldingsOutcome &outcome)
{
    if (const auto *failure = std::get_if<HoldingsFailure>(&outcome)) {
        result.insert(u"status"_s, u"error"_s);
        result.insert(u"error"_s, failure->message());
        result.insert(u"copies_total"_s, 0);
        result.insert(u"copies_available"_s, 0);
        return;
    }
    const HoldingsAnswer &answer = std::get<HoldingsAnswer>(outcome);
    insertHoldings(result, answer.copies, answer.moreHeld, answer.moreAvailable);
    if (answer.moreHeld > 0)
        result.insert(u"note"_s, remote::omittedNote(answer.moreHeld));
}

} // namespace lendwise::service
