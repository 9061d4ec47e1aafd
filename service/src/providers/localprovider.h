#pragma once

#include "providers/holdingsprovider.h"

namespace lendwise::service {

class Catalogue;
struct CopyRecord;
struct EditionRecord;
enum class CopyStatus;

// A library's imported copies, asked like any library system. Made for one request on
// the thread that reads it, over that thread's catalogue connection: nothing is waited
// for, so it answers inside lookup() and is never worth the answer cache.
class LocalProvider final : public HoldingsProvider
{
public:
    // `edition` is our record of the book asked for; none when our catalogue lacks it
    // (then no library here holds it).
    LocalProvider(Catalogue &catalogue, const QString &library, const EditionRecord *edition);

    void lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done) override;
    QString protocolLabel() const override;
    bool cacheable() const override { return false; }

    // One imported copy in the vocabulary every source answers in. A copy the import marks
    // unavailable whose own wording says lost or withdrawn is lost, as a library system's is.
    static RemoteCopy copyOf(const CopyRecord &copy, const EditionRecord &edition);

private:
    Catalogue &m_catalogue;
    QString m_library;
    const EditionRecord *m_edition;
};

// An imported copy's status in that vocabulary.
HoldingState holdingStateOf(CopyStatus status);

} // namespace lendwise::service
