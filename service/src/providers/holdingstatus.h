#pragma once

#include <QString>

namespace lendwise::service {

// What a copy's circulation state means for a reader, whatever the library system calls it.
enum class HoldingState {
    OnShelf, // can be borrowed now
    OnLoan, // borrowed; usually with a due date
    NotForLoan, // reference copy, reading room, library use only
    InTransit, // on its way between branches
    OnHold, // set aside for another reader
    Lost, // lost, missing or withdrawn: the library no longer holds it
    Unknown, // held, but the system says nothing about its circulation
};

struct HoldingStateInfo
{
    HoldingState state;
    const char16_t *label; // the wording shown when the library gives none
    bool held; // counts towards copiesTotal
    bool available; // counts towards copiesAvailable
    bool reportsAvailability; // `available` is sent (true or false) rather than left out
};

// The one table of states: label, whether the copy counts as held and as available.
const HoldingStateInfo &holdingStateInfo(HoldingState state);

// The state a library's own wording stands for ("在架", "On loan", "Not for loan",
// "丢失", …); Unknown when the wording says nothing we recognise.
HoldingState holdingStateFromWording(const QString &wording);

} // namespace lendwise::service
