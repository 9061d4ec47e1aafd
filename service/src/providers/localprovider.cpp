/*
 * Answers a holdings query from the catalogue store instead of a remote system. lookup() reads one
 * library's copies of the edition fixed at construction, and copyOf() shapes each one, taking its
 * state from holdingStateOf(). The query argument plays no part, and done runs before lookup()
 * returns.
 */
#include "providers/localprovider.h"

#include "store/catalogue.h"

using namespace Qt::StringLiterals;

namespace lendwise::service {

LocalProvider::LocalProvider(Catalogue &catalogue, const QString &library, const EditionRecord *edition)
    : m_catalogue(catalogue)
    , m_library(library)
    , m_edition(edition)
{
}

void LocalProvider::lookup(const HoldingsQuery &, std::function<void(HoldingsOutcome)> done)
{
    HoldingsAnswer answer;
    // Without an edition the store is not read, yet done is still called, with an empty copy list.
    if (m_edition) {
        answer.recordFound = true;
        const QList<CopyRecord> copies = m_catalogue.copies(m_edition->id, m_library);
        answer.copies.reserve(copies.size());
        for (const CopyRecord &c : copies)
            answer.copies.append(copyOf(c, *m_edition));
    }
    done(std::move(answer));
}

QString LocalProvider::protocolLabel() const
{
    return u"本地馆藏库"_s;
}

RemoteCopy LocalProvider::copyOf(const CopyRecord &copy, const EditionRecord &edition)
{
    HoldingState state = holdingStateOf(copy.status);
    // The wording is consulted for Unavailable copies only; one marked OnLoan stays so whatever
    // its text says.
    if (copy.status == CopyStatus::Unavailable && holdingStateFromWording(copy.statusText) == HoldingState::Lost)
        state = HoldingState::Lost;
    return {state, copy.statusText, copy.callno.isEmpty() ? edition.callno : copy.callno, copy.location, copy.dueDate,
            copy.barcode, {}};
}

HoldingState holdingStateOf(CopyStatus status)
{
    switch (status) {
    case CopyStatus::OnShelf:
        return HoldingState::OnShelf;
    case CopyStatus::OnLoan:
        return HoldingState::OnLoan;
    case CopyStatus::LibraryUse:
    case CopyStatus::Unavailable:
        break;
    }
    return HoldingState::NotForLoan;
}

} // namespace lendwise::service
