#include "detail/holdings_card_model.h"

#include "detail/holdings.h"
#include "platform/clipboard.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

HoldingsCardModel::HoldingsCardModel(QObject *parent)
    : QObject(parent)
{
}

void HoldingsCardModel::setLib(const QVariant &value)
{
    setLib(value.value<LibraryResult>());
}

void HoldingsCardModel::setLib(const LibraryResult &lib)
{
    m_lib = lib;
    Q_EMIT changed();
}

void HoldingsCardModel::setBook(const QVariant &value)
{
    setBook(value.value<Book>());
}

void HoldingsCardModel::setBook(const Book &book)
{
    if (book == m_book)
        return;
    m_book = book;
    Q_EMIT changed();
}

void HoldingsCardModel::setLibraryName(const QString &name)
{
    if (name == m_libraryName)
        return;
    m_libraryName = name;
    Q_EMIT changed();
}

void HoldingsCardModel::setLibraryCode(const QString &code)
{
    if (code == m_libraryCode)
        return;
    m_libraryCode = code;
    Q_EMIT changed();
}

QString HoldingsCardModel::shownLibraryName() const
{
    // The chosen library's answer goes by our name for it; an answer from any other library
    // by its own, so that it is never shown or copied as the chosen library's holdings.
    const bool fromAnother = !m_libraryCode.isEmpty() && !m_lib.code.isEmpty() && m_lib.code != m_libraryCode;
    if (!fromAnother)
        return m_libraryName;
    return m_lib.name.isEmpty() ? m_lib.code : m_lib.name;
}

void HoldingsCardModel::setOnlyAvailableCopies(bool on)
{
    if (on == m_onlyAvailable)
        return;
    m_onlyAvailable = on;
    Q_EMIT changed();
}

void HoldingsCardModel::setShowAllHoldings(bool on)
{
    if (on == m_showAll)
        return;
    m_showAll = on;
    Q_EMIT changed();
}

void HoldingsCardModel::setCopyFeedback(int ms)
{
    if (ms == m_copyFeedback)
        return;
    m_copyFeedback = ms;
    Q_EMIT copyFeedbackChanged();
}

QString HoldingsCardModel::bigStatus() const
{
    return Holdings::bigStatus(m_lib);
}

QColor HoldingsCardModel::statusColor() const
{
    return Holdings::toneColor(Holdings::statusTone(m_lib));
}

bool HoldingsCardModel::showCounts() const
{
    return Holdings::isHeld(m_lib);
}

QString HoldingsCardModel::countsText() const
{
    return QCoreApplication::translate("HoldingsCard", "可借 %1/%2").arg(m_lib.copiesAvailable).arg(m_lib.copiesTotal);
}

bool HoldingsCardModel::showFilter() const
{
    return m_lib.copiesAvailable >= 1;
}

QString HoldingsCardModel::errorText() const
{
    if (!m_lib.error || m_lib.error->isEmpty())
        return {};
    return QCoreApplication::translate("HoldingsCard", "错误：%1").arg(*m_lib.error);
}

bool HoldingsCardModel::hasHoldings() const
{
    return m_lib.holdings && !m_lib.holdings->isEmpty();
}

bool HoldingsCardModel::showNoDetail() const
{
    return !hasHoldings() && Holdings::isHeld(m_lib);
}

QVariantList HoldingsCardModel::rows() const
{
    if (!hasHoldings())
        return {};
    const QList<Holding> visible = Holdings::visibleHoldings(m_lib, m_onlyAvailable);
    const qsizetype count = m_showAll ? visible.size() : std::min(visible.size(), Holdings::foldLimit);
    QVariantList out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const Holding &holding = visible.at(i);
        out.append(QVariantMap{
            {u"statusText"_s, holding.statusText()},
            {u"available"_s, holding.isAvailable()},
            {u"callno"_s, Holdings::orDash(holding.callnoText())},
            {u"location"_s, Holdings::orDash(Holdings::placeText(holding, m_libraryName))},
            {u"due"_s, Holdings::dueText(holding)},
            {u"accessibleName"_s, Holdings::rowAccessibleLabel(holding, m_libraryName)},
        });
    }
    return out;
}

bool HoldingsCardModel::showFold() const
{
    return hasHoldings() && Holdings::visibleHoldings(m_lib, m_onlyAvailable).size() > Holdings::foldLimit;
}

QString HoldingsCardModel::foldText() const
{
    return Holdings::foldButtonText(Holdings::visibleHoldings(m_lib, m_onlyAvailable).size(), m_showAll);
}

QString HoldingsCardModel::accessibleName() const
{
    return Holdings::cardAccessibleLabel(shownLibraryName(), m_lib);
}

QString HoldingsCardModel::copyLabel() const
{
    return m_copied ? copiedLabel() : QCoreApplication::translate("HoldingsCard", "复制");
}

QString HoldingsCardModel::copiedLabel()
{
    return QCoreApplication::translate("HoldingsCard", "已复制");
}

QString HoldingsCardModel::copySymbol() const
{
    return m_copied ? u"checkmark"_s : u"doc.on.doc"_s;
}

QString HoldingsCardModel::summary() const
{
    return Holdings::librarySummary(shownLibraryName(), m_book, m_lib);
}

bool HoldingsCardModel::copyLibraryInfo()
{
    const bool ok = copyText(summary());
    setCopied(ok);
    // Every successful copy schedules its own reset.
    if (ok)
        QTimer::singleShot(m_copyFeedback, this, [this] { setCopied(false); });
    return ok;
}

void HoldingsCardModel::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    Q_EMIT copiedChanged();
}
