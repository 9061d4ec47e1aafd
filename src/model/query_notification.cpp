/*
 * Builds the notification text for a library query job from its first result and the selected
 * book, if there is one; it fills in the fields and posts nothing.
 */
#include "query_notification.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

Notification queryNotification(const JobStatus &job, const std::optional<Book> &selected)
{
    Notification n;
    n.identifier = u"library-query-"_s + job.id;
    // One notification per book: a later check of the same book replaces the earlier one.
    if (selected)
        n.group = u"book:"_s + selected->id();
    // A missing book and a book with an empty title both get the general title.
    n.title = selected && !selected->title.isEmpty() ? selected->title
                                                     : QCoreApplication::translate("QueryNotification", "馆藏查询完成");

    // Returns early because constFirst() below needs a non-empty list; the body stays empty.
    if (job.results.isEmpty()) {
        n.subtitle = QCoreApplication::translate("QueryNotification", "查询已结束，但没有返回结果");
        return n;
    }
    const LibraryResult &r = job.results.constFirst();
    switch (r.outcome()) {
    case HoldingsOutcome::Available:
        n.subtitle = QCoreApplication::translate("QueryNotification", "%1有可借馆藏").arg(r.name);
        // translate() fills %n with the total and leaves %1 for arg(): one copy available of three
        // reads "可借 1 / 共 3 册".
        n.body = QCoreApplication::translate("QueryNotification", "可借 %1 / 共 %n 册", nullptr, int(r.copiesTotal))
                     .arg(r.copiesAvailable);
        break;
    // Copies in an unknown state are reported like copies that are all out, so the reader is not
    // promised one.
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        n.subtitle = QCoreApplication::translate("QueryNotification", "%1暂无可借馆藏").arg(r.name);
        n.body = QCoreApplication::translate("QueryNotification", "馆藏共 %n 册", nullptr, int(r.copiesTotal));
        break;
    case HoldingsOutcome::NotHeld:
        n.subtitle = QCoreApplication::translate("QueryNotification", "%1未找到这本书").arg(r.name);
        break;
    case HoldingsOutcome::Failed:
        n.subtitle = QCoreApplication::translate("QueryNotification", "%1查询失败").arg(r.name);
        // The library's own error text is preferred; the advice to try later stands in when there
        // is none.
        n.body = r.error ? *r.error : QCoreApplication::translate("QueryNotification", "请稍后重试");
        break;
    }
    return n;
}
