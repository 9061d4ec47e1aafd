#pragma once

#include "providers/holdingsprovider.h"

#include <QJsonObject>
#include <QList>

namespace lendwise::service {

// The one builder of a library result's holdings, whatever the copies came from (our
// imported copies or a library's own system), in the one vocabulary of HoldingState.
// Puts `status` ("ok" or "nobook"), `copies_total`, `copies_available`, `holdings` and,
// when at least one copy's state is known, `available` into `result`. Lost and withdrawn
// copies are neither listed nor counted. Copies past one page (`moreHeld`, of which
// `moreAvailable` on the shelf) are counted, not listed.
void insertHoldings(QJsonObject &result, const QList<RemoteCopy> &copies, qint64 moreHeld = 0,
                    qint64 moreAvailable = 0);

// A provider's outcome into `result`: a failure as `status` "error" with its reader-facing
// `error` and no copies, an answer through insertHoldings (with the note on copies past
// the page).
void insertOutcome(QJsonObject &result, const HoldingsOutcome &outcome);

} // namespace lendwise::service
