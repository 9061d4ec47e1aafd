/*
 * Holds the table of what each copy state means for a reader, and maps a library's free wording to
 * one of those states. holdingStateFromWording folds the text, settles the negative wordings
 * first, and then walks an ordered list of substrings. The state it returns can be passed to
 * holdingStateInfo for the label and the counting flags. Both tables are constant, and both
 * lookups fall back to Unknown.
 */
#include "providers/holdingstatus.h"

#include <array>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Unknown must stay last, because holdingStateInfo returns the last row for a state it does not
// find. The rows are found by their `state` value, so the order of the others is free.
constexpr std::array<HoldingStateInfo, 7> kStates{{
    {HoldingState::OnShelf, u"在架", true, true, true},
    {HoldingState::OnLoan, u"借出", true, false, true},
    {HoldingState::NotForLoan, u"仅供馆内阅览", true, false, false},
    {HoldingState::InTransit, u"在途", true, false, false},
    {HoldingState::OnHold, u"已被预约", true, false, false},
    {HoldingState::Lost, u"遗失或剔除", false, false, false},
    {HoldingState::Unknown, u"馆藏（状态未知）", true, false, false},
}};

// `text` must be written in case-folded form with single spaces, since it is compared with wording
// already brought to that form. An entry with a capital letter would not match.
struct Wording
{
    const char16_t *text;
    HoldingState state;
};

// Matched as substrings of the case-folded wording, first hit wins: the more specific
// wordings ("not for loan", "不外借") come before the ones they contain ("loan", "借").
constexpr std::array<Wording, 37> kWordings{{
    {u"lost", HoldingState::Lost},
    {u"missing", HoldingState::Lost},
    {u"withdrawn", HoldingState::Lost},
    {u"discard", HoldingState::Lost},
    {u"丢失", HoldingState::Lost},
    {u"遗失", HoldingState::Lost},
    {u"剔除", HoldingState::Lost},
    {u"注销", HoldingState::Lost},
    {u"报损", HoldingState::Lost},
    {u"not for loan", HoldingState::NotForLoan},
    {u"library use", HoldingState::NotForLoan},
    {u"reference", HoldingState::NotForLoan},
    {u"in library", HoldingState::NotForLoan},
    {u"不外借", HoldingState::NotForLoan},
    {u"不可外借", HoldingState::NotForLoan},
    {u"馆内阅览", HoldingState::NotForLoan},
    {u"阅览", HoldingState::NotForLoan},
    {u"in transit", HoldingState::InTransit},
    {u"transit", HoldingState::InTransit},
    {u"在途", HoldingState::InTransit},
    {u"调拨", HoldingState::InTransit},
    {u"on hold", HoldingState::OnHold},
    {u"hold shelf", HoldingState::OnHold},
    {u"reserved", HoldingState::OnHold},
    {u"预约", HoldingState::OnHold},
    {u"保留", HoldingState::OnHold},
    {u"on loan", HoldingState::OnLoan},
    {u"checked out", HoldingState::OnLoan},
    {u"due", HoldingState::OnLoan},
    {u"借出", HoldingState::OnLoan},
    {u"已借", HoldingState::OnLoan},
    {u"available", HoldingState::OnShelf},
    {u"on shelf", HoldingState::OnShelf},
    {u"在架", HoldingState::OnShelf},
    {u"在馆", HoldingState::OnShelf},
    {u"可借", HoldingState::OnShelf},
    {u"入藏", HoldingState::OnShelf},
}};

} // namespace

const HoldingStateInfo &holdingStateInfo(HoldingState state)
{
    for (const HoldingStateInfo &info : kStates) {
        if (info.state == state)
            return info;
    }
    return kStates.back();
}

HoldingState holdingStateFromWording(const QString &wording)
{
    // simplified() trims the text and collapses runs of white space, so "On  Loan" becomes "on
    // loan" and matches its entry.
    const QString folded = wording.simplified().toCaseFolded();
    if (folded.isEmpty())
        return HoldingState::Unknown;
    // "unavailable" and "not available" contain "available" but say the opposite.
    if (folded.contains(u"unavailable"_s) || folded.contains(u"not available"_s) || folded.contains(u"不可借"_s))
        return HoldingState::NotForLoan;
    // The order decides when a wording contains several entries: "Reserved, due 1 May" gives
    // OnHold, because "reserved" stands before "due". A new entry has to be placed with this in
    // mind.
    for (const Wording &w : kWordings) {
        if (folded.contains(QStringView(w.text)))
            return w.state;
    }
    return HoldingState::Unknown;
}

} // namespace lendwise::service
