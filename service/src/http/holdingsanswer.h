#pragma once

#include "providers/holdingsmapping.h"

#include <QJsonObject>
#include <QList>

namespace lendwise::service {

enum class CopyStatus;

// The one builder of a library result's holdings, whatever the copies came from (our
// imported copies or a library's own system), in the one vocabulary of HoldingState.
// Puts `status` ("ok" or "nobook"), `copies_total`, `copies_available`, `holdings` and,
// when at least one copy's state is known, `available` into `result`. Lost and withdrawn
// copies are neither listed nor counted. Copies past one page (`moreHeld`, of which
// `moreAvailable` on the shelf) are counted, not listed.
void insertHoldings(QJsonObject &result, const QList<RemoteCopy> &copies, qint64 moreHeld = 0,
                    qint64 moreAvailable = 0);

// An imported copy's status in that vocabulary.
HoldingState holdingStateOf(CopyStatus status);

} // namespace lendwise::service
