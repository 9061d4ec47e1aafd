/*
 * Gives failures a reader-facing text and matches a remote library's records to the edition asked
 * for. isbnForms widens one typed ISBN into the spellings a search can try, and chooseRecord then
 * picks from the records that come back, by ISBN first and by title and author after that. Both
 * sides of a title or author comparison go through matchingKey, so they differ only in letters and
 * digits. The functions share no state.
 */
#include "providers/holdingsprovider.h"

#include "search/text.h"

using namespace Qt::StringLiterals;

namespace lendwise::service {

QString HoldingsFailure::message() const
{
    switch (kind) {
    case FailureKind::Connect:
        return u"图书馆系统连接失败"_s;
    case FailureKind::Timeout:
        return u"图书馆系统无响应"_s;
    case FailureKind::Database:
        return u"图书馆系统找不到所配置的数据库"_s;
    case FailureKind::Syntax:
        return u"图书馆系统不提供所需的记录格式"_s;
    case FailureKind::Record:
        return u"图书馆系统返回的记录无法读取"_s;
    case FailureKind::Search:
        return u"图书馆系统检索出错"_s;
    case FailureKind::Paused:
        return u"图书馆系统多次连接失败，暂停查询，请稍后再试"_s;
    case FailureKind::Busy:
        return u"图书馆系统繁忙，请稍后再试"_s;
    case FailureKind::Blocked:
        return u"图书馆网站要求人工验证，暂时无法自动查询"_s;
    case FailureKind::Refused:
        return u"图书馆网站拒绝了查询"_s;
    case FailureKind::Config:
        return u"图书馆系统的地址或设置有误"_s;
    }
    return u"图书馆系统检索出错"_s;
}

QStringList isbnForms(const QString &typed)
{
    QStringList forms;
    auto add = [&forms](const QString &form) {
        if (!form.isEmpty() && !forms.contains(form))
            forms.append(form);
    };
    const QString trimmed = typed.trimmed();
    QString compact;
    for (QChar c : trimmed) {
        if (c.isDigit())
            compact.append(c);
        else if (c == u'x' || c == u'X')
            compact.append(u'X');
    }
    if (compact.isEmpty())
        return forms;
    if (const auto thirteen = isbn13(trimmed)) {
        add(*thirteen);
        if (thirteen->startsWith(u"978"_s)) {
            const QString nine = thirteen->mid(3, 9);
            int sum = 0;
            for (int i = 0; i < 9; ++i)
                sum += (10 - i) * nine.at(i).digitValue();
            // ISBN-10 check digit: for 9780306406157 the nine digits are 030640615, the weighted
            // sum is 130, 130 % 11 is 9, and the check is 2, giving 0306406152. The outer % 11
            // turns 11 into 0.
            const int check = (11 - sum % 11) % 11;
            add(nine + (check == 10 ? u"X"_s : QString::number(check)));
        }
    }
    add(compact);
    add(trimmed);
    return forms;
}

QString matchingKey(const QString &text)
{
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString key;
    key.reserve(folded.size());
    for (QChar c : folded) {
        if (c.isLetterOrNumber())
            key.append(c);
    }
    return key;
}

std::optional<qsizetype> chooseRecord(const QList<MarcBibliographic> &records, const HoldingsQuery &query)
{
    if (const auto wanted = isbn13(query.isbn)) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            for (const QString &isbn : records[i].isbns) {
                // A record ISBN that isbn13 cannot convert yields an empty optional, which never
                // equals the engaged `wanted`.
                if (isbn13(isbn) == wanted)
                    return i;
            }
        }
    }
    const QString title = matchingKey(query.title);
    // Without this return, an empty key would match any record whose title is also empty.
    if (title.isEmpty())
        return std::nullopt;
    const QString author = matchingKey(query.author);
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (matchingKey(records[i].title) != title)
            continue;
        const QString theirs = matchingKey(records[i].author);
        // Containment in either direction accepts a longer or shorter form of the same name.
        if (author.isEmpty() || theirs.isEmpty() || theirs.contains(author) || author.contains(theirs))
            return i;
    }
    return std::nullopt;
}

} // namespace lendwise::service
