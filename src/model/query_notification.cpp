#include "query_notification.h"

using namespace Qt::StringLiterals;

Notification queryNotification(const JobStatus &job, const std::optional<Book> &selected)
{
    Notification n;
    n.identifier = u"library-query-"_s + job.id;
    // One notification per book: a later check of the same book replaces the earlier one.
    if (selected)
        n.group = u"book:"_s + selected->id();
    n.title = selected && !selected->title.isEmpty() ? selected->title : u"馆藏查询完成"_s;

    if (job.results.isEmpty()) {
        n.subtitle = u"查询已结束，但没有返回结果"_s;
        return n;
    }
    const LibraryResult &r = job.results.constFirst();
    switch (r.outcome()) {
    case HoldingsOutcome::Available:
        n.subtitle = r.name + u"有可借馆藏"_s;
        n.body = u"可借 "_s + QString::number(r.copiesAvailable) + u" / 共 "_s + QString::number(r.copiesTotal)
            + u" 册"_s;
        break;
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        n.subtitle = r.name + u"暂无可借馆藏"_s;
        n.body = u"馆藏共 "_s + QString::number(r.copiesTotal) + u" 册"_s;
        break;
    case HoldingsOutcome::NotHeld:
        n.subtitle = r.name + u"未找到这本书"_s;
        break;
    case HoldingsOutcome::Failed:
        n.subtitle = r.name + u"查询失败"_s;
        n.body = r.error ? *r.error : u"请稍后重试"_s;
        break;
    }
    return n;
}
