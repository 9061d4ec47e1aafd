/*
 * Turns the answers of several library catalogue systems, some JSON and some HTML, into common
 * search records and copies. JSON bodies go through jsonObject and HTML bodies through parseHtml
 * and the tree helpers; then facts builds the records, and addCopy cleans and caps the copies. A
 * parser that returns nothing has filled in its ParseError, whereas an empty list is a valid
 * answer meaning no hits or no copies. That difference keeps a login or error page from being read
 * as "not held". The parsers keep no state between calls, so a caller passes on ids, tokens and
 * paths itself.
 */
#include "providers/http/webrecords.h"

#include "search/text.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrlQuery>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace lendwise::service::web {

namespace {

// ---- HTML through libxml2's parser -------------------------------------------------

struct DocFree
{
    // The node pointers used below belong to this document, so they are valid only as long as its
    // HtmlDoc lives; freeing the document frees the whole tree.
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using HtmlDoc = std::unique_ptr<xmlDoc, DocFree>;

// Parses leniently: broken markup still gives a tree where possible, and the parser loads nothing
// from the network. The result can be null, for instance for an empty body, which rootOf passes on
// as a null root.
HtmlDoc parseHtml(const QByteArray &body)
{
    // The pages these systems send say UTF-8 in a meta element, or nothing; bytes that
    // are valid UTF-8 are read as such, others left to the page's own declaration.
    QStringDecoder probe(QStringDecoder::Utf8);
    (void)probe.decode(body);
    const char *encoding = probe.hasError() ? nullptr : "UTF-8";
    return HtmlDoc(htmlReadMemory(body.constData(), int(body.size()), nullptr, encoding,
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                      | HTML_PARSE_NOBLANKS));
}

// libxml2 keeps its strings in UTF-8 whatever the page's encoding was, so this conversion fits
// every node.
QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

bool isElement(const xmlNode *n, const char *name)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// A missing attribute and an empty one both read as an empty string; hasAttribute tells them
// apart. The node must be an element, as walk guarantees for its visitors. libxml2 allocates the
// value, so it is freed once copied.
QString attribute(const xmlNode *n, const char *name)
{
    for (const xmlAttr *a = n->properties; a; a = a->next) {
        if (xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar *>(name)) == 0) {
            xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
            const QString value = fromXml(v);
            xmlFree(v);
            return value;
        }
    }
    return {};
}

bool hasAttribute(const xmlNode *n, const char *name)
{
    for (const xmlAttr *a = n->properties; a; a = a->next) {
        if (xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar *>(name)) == 0)
            return true;
    }
    return false;
}

// Compares whole, case-sensitive class names: "bookmeta odd" has the class "bookmeta", but
// "bookmeta2" does not.
bool hasClass(const xmlNode *n, const QString &cls)
{
    return attribute(n, "class").split(u' ', Qt::SkipEmptyParts).contains(cls);
}

// Joins the text of all descendants and squeezes each run of white space to one space, so line
// breaks and indentation in the markup don't reach titles or comparisons.
QString textOf(const xmlNode *n)
{
    xmlChar *t = xmlNodeGetContent(n);
    const QString text = fromXml(t);
    xmlFree(t);
    return text.simplified();
}

// Depth-first over the elements under `n`; `visit` returns false to skip the children.
void walk(const xmlNode *n, const std::function<bool(const xmlNode *)> &visit)
{
    // The loop visits `n` itself and the siblings after it, not only its descendants. To stay
    // inside one element, pass its children, as the callers below do; passing the element would
    // also search what follows it.
    for (const xmlNode *c = n; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (visit(c))
            walk(c->children, visit);
    }
}

// Gives the first match in document order, or null, also for a null root. After the hit the walk
// still steps over the remaining siblings but descends no further.
const xmlNode *firstElement(const xmlNode *root, const std::function<bool(const xmlNode *)> &match)
{
    const xmlNode *found = nullptr;
    walk(root, [&](const xmlNode *n) {
        if (found)
            return false;
        if (match(n)) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

// Descends into matches as well, so a match nested in another one is listed too, after the outer
// one.
QList<const xmlNode *> allElements(const xmlNode *root, const std::function<bool(const xmlNode *)> &match)
{
    QList<const xmlNode *> found;
    walk(root, [&](const xmlNode *n) {
        if (match(n))
            found.append(n);
        return true;
    });
    return found;
}

const xmlNode *rootOf(const HtmlDoc &doc)
{
    return doc ? xmlDocGetRootElement(doc.get()) : nullptr;
}

// ---- JSON ----------------------------------------------------------------------------

std::optional<QJsonObject> jsonObject(const QByteArray &body, ParseError *error)
{
    // Common entry for JSON answers: a body that does not parse, or whose top level is an array,
    // is a Record failure. HTML gets its own wording, since a login or error page sent with the
    // data's address is a different problem from damaged JSON.
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject()) {
        error->kind = FailureKind::Record;
        error->detail = looksLikeHtml(body) ? u"HTML where JSON was expected"_s
                                            : u"not a JSON object: "_s + e.errorString();
        return std::nullopt;
    }
    return doc.object();
}

// Ids and codes come as strings or as numbers.
QString scalar(const QJsonValue &v)
{
    // Whole numbers go through qint64 because QString::number on a double keeps six digits:
    // 1234567 would turn into "1.23457e+06" and no longer work as an id. Null, booleans, arrays
    // and objects give an empty string.
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    return {};
}

// The order of the keys is their priority, and an empty value counts as missing: with an empty
// "isbn", the next key is tried.
QString firstOf(const QJsonObject &o, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *k : keys) {
        const QString v = scalar(o.value(QStringView(k)));
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// The first key that holds an array wins, even if that array is empty; with none, the result is an
// empty array as well.
QJsonArray arrayOf(const QJsonObject &o, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *k : keys) {
        const QJsonValue v = o.value(QStringView(k));
        if (v.isArray())
            return v.toArray();
    }
    return {};
}

// Returns false so that a bool check can end with `return fail(...)`. Parsers that return an
// optional ignore the result and return nullopt themselves.
bool fail(ParseError *error, FailureKind kind, const QString &detail)
{
    error->kind = kind;
    error->detail = detail;
    return false;
}

// Each field passes through remoteText, the short ones with tighter caps. The ISBN list stays
// empty when there is no ISBN, so that no blank entry can be compared with a real one.
MarcBibliographic facts(const QString &title, const QString &author, const QString &publisher, const QString &year,
                        const QString &isbn, const QString &callno = {})
{
    MarcBibliographic b;
    b.title = remoteText(title);
    b.author = remoteText(author);
    b.publisher = remoteText(publisher);
    b.year = remoteText(year, 20);
    b.callno = remoteText(callno, 60);
    const QString i = remoteText(isbn, 40);
    if (!i.isEmpty())
        b.isbns.append(i);
    return b;
}

// The families' wordings: only the on-shelf one is available; a wording we know as
// lost stays lost; everything else is a known state that is not on the shelf.
HoldingState stateOf(const QString &wording, const QString &onShelf)
{
    // The family's own on-shelf wording is tested first and exactly. A wording the general table
    // takes for on the shelf, but which is not this family's, becomes NotForLoan, as does an
    // unknown one: a doubtful copy must not be shown as available.
    if (wording == onShelf)
        return HoldingState::OnShelf;
    if (wording.contains(u"报废"_s))
        return HoldingState::Lost;
    const HoldingState s = holdingStateFromWording(wording);
    if (s == HoldingState::OnShelf || s == HoldingState::Unknown)
        return HoldingState::NotForLoan;
    return s;
}

// Copies beyond kMaxCopies are dropped without an error, which bounds the result however long the
// answer is. Each one kept goes through checkedCopy, so the parsers may fill in raw text.
void addCopy(QList<RemoteCopy> &copies, RemoteCopy copy)
{
    if (copies.size() < kMaxCopies)
        copies.append(checkedCopy(std::move(copy)));
}

} // namespace

// An empty filter keeps every copy. Otherwise the code or the name has to match an entry exactly;
// empty values are not looked up, so a copy that names no library is dropped.
bool BranchFilter::keeps(const QString &code, const QString &name) const
{
    if (branches.isEmpty())
        return true;
    return (!code.isEmpty() && branches.contains(code)) || (!name.isEmpty() && branches.contains(name));
}

QString remoteText(const QString &text, qsizetype cap)
{
    return remote::cleanText(text, cap);
}

RemoteCopy checkedCopy(RemoteCopy c)
{
    remote::cleanCopy(c);
    return c;
}

// Example: 1704126600000 is 16:30 UTC on 1 January 2024, thus 00:30 on 2 January in China, and
// gives "2024-01-02". Zero, which is also what a missing JSON number reads as, gives no date
// instead of one in 1970.
QString chinaDateFromEpochMs(qint64 ms)
{
    // China keeps UTC+8 all year: a loan due at 00:30 there is due that day, not the one before.
    if (ms <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(8 * 3600)).date().toString(u"yyyy-MM-dd"_s);
}

// "20240305" gives "2024-03-05"; an impossible day such as "20240230", or any other shape, gives
// an empty string.
QString dateFromCompact(const QString &yyyymmdd)
{
    const QDate d = QDate::fromString(yyyymmdd.trimmed(), u"yyyyMMdd"_s);
    return d.isValid() ? d.toString(u"yyyy-MM-dd"_s) : QString();
}

// Takes the first date in a longer wording and pads it: "应还 2024/3/5" gives "2024-03-05". If that
// first match is not a real day the result is empty; later dates in the text are not tried.
QString dateInText(const QString &text)
{
    static const QRegularExpression date(u"(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})"_s);
    const auto m = date.match(text);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return d.isValid() ? d.toString(u"yyyy-MM-dd"_s) : QString();
}

// Looks only at the first 512 bytes, which is enough to see the opening tag after leading blanks.
// An XML declaration does not count as HTML.
bool looksLikeHtml(const QByteArray &body)
{
    const QByteArray start = body.left(512).trimmed().toLower();
    return start.startsWith('<') && !start.startsWith("<?xml");
}

// Tells a challenge page from real data. The cheap byte searches come first, and the page is
// parsed only when its title has to decide.
bool isVerificationPage(const QByteArray &body)
{
    // Plain data is let through here, so that a JSON answer listing a book with 验证 in its title is
    // not taken for a challenge. The script test still admits pages that open with something other
    // than a tag.
    if (!looksLikeHtml(body) && !body.contains("<script"))
        return false;
    // 汇文's challenge sets its cookie from a script: the cookie's name is the sign.
    if (body.contains("securitycam") || body.contains("slideVerify") || body.contains("captchaVerification"))
        return true;
    const HtmlDoc doc = parseHtml(body);
    const xmlNode *title = firstElement(rootOf(doc), [](const xmlNode *n) { return isElement(n, "title"); });
    if (!title)
        return false;
    const QString t = textOf(title);
    return t.contains(u"验证"_s) || t.contains(u"captcha"_s, Qt::CaseInsensitive);
}

// ---- Interlib ---------------------------------------------------------------------------

std::optional<Search> interlibSolrSearch(const QByteArray &body, ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root)
        return std::nullopt;
    const QJsonObject response = root->value(u"response"_s).toObject();
    // An empty docs array is a valid search without hits; a missing one means that the answer has
    // another shape. A missing "response" ends here too, as it reads as an empty object.
    if (!response.value(u"docs"_s).isArray()) {
        fail(error, FailureKind::Record, u"no response.docs in the search answer"_s);
        return std::nullopt;
    }
    Search s;
    // The total is the server's own count. It can exceed the records returned, as entries without
    // an id are skipped.
    s.total = qint64(response.value(u"numFound"_s).toDouble());
    for (const QJsonValue v : response.value(u"docs"_s).toArray()) {
        const QJsonObject d = v.toObject();
        const QString id = remoteText(scalar(d.value(u"id"_s)), 40);
        if (id.isEmpty())
            continue;
        s.records.append({id, facts(scalar(d.value(u"title_meta"_s)), scalar(d.value(u"author_meta"_s)),
                                    scalar(d.value(u"publisher_meta"_s)), scalar(d.value(u"pubdate_meta"_s)),
                                    scalar(d.value(u"isbn_meta"_s)))});
    }
    return s;
}

std::optional<Search> interlibHtmlSearch(const QByteArray &body, ParseError *error)
{
    const HtmlDoc doc = parseHtml(body);
    const xmlNode *root = rootOf(doc);
    if (!root) {
        fail(error, FailureKind::Record, u"the search page does not read as HTML"_s);
        return std::nullopt;
    }
    Search s;
    // Class and attribute are both required: the class marks a hit, and the attribute carries the
    // record id that the hit is known by.
    for (const xmlNode *meta : allElements(
             root, [](const xmlNode *n) { return hasClass(n, u"bookmeta"_s) && hasAttribute(n, "bookrecno"); })) {
        const QString id = remoteText(attribute(meta, "bookrecno"), 40);
        auto linkText = [meta](const QString &cls) {
            // The search starts at the children of this hit, so a link missing here stays blank
            // and is not borrowed from the next hit.
            const xmlNode *a = firstElement(meta->children, [&cls](const xmlNode *n) { return hasClass(n, cls); });
            return a ? textOf(a) : QString();
        };
        if (!id.isEmpty())
            s.records.append({id, facts(linkText(u"title-link"_s), linkText(u"author-link"_s),
                                        linkText(u"publisher-link"_s), {}, {})});
    }
    // The total here is the number of hits read from this page, not a count stated by the server.
    s.total = s.records.size();
    const QString text = textOf(root);
    // No hit and no word of a result: some other page, not "not held".
    if (s.records.isEmpty() && !text.contains(u"检索到"_s) && !text.contains(u"没有"_s)) {
        fail(error, FailureKind::Record, u"the page is not a search result"_s);
        return std::nullopt;
    }
    return s;
}

std::optional<QList<RemoteCopy>> interlibHoldings(const QByteArray &body, const BranchFilter &filter,
                                                  ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root)
        return std::nullopt;
    if (!root->value(u"holdingList"_s).isArray()) {
        fail(error, FailureKind::Record, u"no holdingList in the holdings answer"_s);
        return std::nullopt;
    }
    // Copies carry codes, and these maps beside the list give their names. A missing map reads as
    // an empty object, and then the code itself is shown as branch, location or status.
    const QJsonObject libs = root->value(u"libcodeMap"_s).toObject();
    const QJsonObject locals = root->value(u"localMap"_s).toObject();
    const QJsonObject states = root->value(u"holdStateMap"_s).toObject();
    const QJsonObject loans = root->value(u"loanWorkMap"_s).toObject();
    QList<RemoteCopy> copies;
    for (const QJsonValue v : root->value(u"holdingList"_s).toArray()) {
        const QJsonObject h = v.toObject();
        const QString lib = scalar(h.value(u"curlib"_s));
        const QString libName = libs.value(lib).isString() ? libs.value(lib).toString() : lib;
        // The filter gets the code and the name, so a source may list its branches either way.
        if (!filter.keeps(lib, libName))
            continue;
        RemoteCopy c;
        c.barcode = scalar(h.value(u"barcode"_s));
        c.callno = scalar(h.value(u"callno"_s));
        c.branch = libName;
        const QString local = scalar(h.value(u"curlocal"_s));
        c.location = locals.value(local).isString() ? locals.value(local).toString() : local;
        const QString code = scalar(h.value(u"state"_s));
        const QString name = scalar(states.value(code).toObject().value(u"stateName"_s));
        c.statusText = name.isEmpty() ? code : name;
        // A state code without a name cannot be judged, so the copy counts as NotForLoan and its
        // status text shows the bare code.
        c.state = name.isEmpty() ? HoldingState::NotForLoan : stateOf(name, u"在馆"_s);
        // Loans by barcode: the map may also hold barcodes this list does not show.
        if (const QJsonValue loan = loans.value(c.barcode); loan.isObject())
            c.dueDate = chinaDateFromEpochMs(qint64(loan.toObject().value(u"returnDate"_s).toDouble()));
        addCopy(copies, std::move(c));
    }
    return copies;
}

// ---- 汇文 Libsys -------------------------------------------------------------------------

QString libsysIsbnQuery(const QString &isbn)
{
    // Puts a wildcard between all characters, so hyphens in the stored number don't matter:
    // "7-5321-001X" becomes "7*5*3*2*1*0*0*1*X". A lower-case check digit is raised to X.
    QStringList digits;
    for (QChar c : isbn) {
        if (c.isDigit() || c == u'x' || c == u'X')
            digits.append(QString(c.toUpper()));
    }
    return digits.join(u'*');
}

std::optional<Search> libsysSearch(const QByteArray &body, ParseError *error)
{
    const HtmlDoc doc = parseHtml(body);
    const xmlNode *root = rootOf(doc);
    if (!root) {
        fail(error, FailureKind::Record, u"the search page does not read as HTML"_s);
        return std::nullopt;
    }
    Search s;
    for (const xmlNode *item :
         allElements(root, [](const xmlNode *n) { return hasClass(n, u"searchcontent"_s); })) {
        // Only a link directly inside an h2 is the title link; other links of the same hit are
        // passed over. A hit without one has no id to offer and is skipped.
        const xmlNode *link = firstElement(item->children, [](const xmlNode *n) {
            return isElement(n, "a") && n->parent && isElement(n->parent, "h2");
        });
        if (!link)
            continue;
        // "detail.action;jsessionid=…?id=N"
        const QString href = attribute(link, "href");
        // Everything up to the question mark is cut off, session id included:
        // "detail.action;jsessionid=…?id=42" gives "42". An id that is too long is skipped, not
        // shortened, because a shortened id could name another record.
        const qsizetype q = href.indexOf(u'?');
        const QString id = q < 0 ? QString() : QUrlQuery(href.mid(q + 1)).queryItemValue(u"id"_s);
        if (id.isEmpty() || id.size() > 40)
            continue;
        // "林远舟著 / 示例文艺出版社 / 9787998800126 / 2024"
        const xmlNode *line = firstElement(item->children, [](const xmlNode *n) { return isElement(n, "p"); });
        const QStringList parts = line ? textOf(line).split(u'/') : QStringList();
        // A line with fewer parts gives empty fields instead of an index out of range. The call
        // below hands over part 3 before part 2, because the page has the ISBN before the year and
        // facts expects the year first.
        auto part = [&parts](qsizetype i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
        s.records.append({remoteText(id, 40), facts(textOf(link), part(0), part(1), part(3), part(2))});
    }
    static const QRegularExpression count(u"有\\s*(\\d+)\\s*项"_s);
    const xmlNode *found = firstElement(root, [](const xmlNode *n) { return attribute(n, "id") == u"found"; });
    // "有 3 项" gives 3. When the element is there but its text doesn't match, the capture is empty
    // and the total is 0.
    if (found)
        s.total = count.match(textOf(found)).captured(1).toLongLong();
    // No hit and no word of a result: a login or error page, not "not held".
    if (s.records.isEmpty() && !found && !textOf(root).contains(u"没有"_s)) {
        fail(error, FailureKind::Record, u"the page is not a search result"_s);
        return std::nullopt;
    }
    return s;
}

// Each library has a tab: a link in a list item points to a panel by its id, and an element in
// that panel holds the path of the holdings page as text. The caller fetches each path and gives
// the answer to libsysHoldings.
std::optional<QList<LibsysTab>> libsysDetail(const QByteArray &body, ParseError *error)
{
    const HtmlDoc doc = parseHtml(body);
    const xmlNode *root = rootOf(doc);
    const xmlNode *tabs = root ? firstElement(root, [](const xmlNode *n) { return attribute(n, "id") == u"tabs"; })
                               : nullptr;
    if (!tabs) {
        fail(error, FailureKind::Record, u"the detail page has no holdings tabs"_s);
        return std::nullopt;
    }
    QList<LibsysTab> result;
    for (const xmlNode *a : allElements(tabs->children, [](const xmlNode *n) {
             return isElement(n, "a") && n->parent && isElement(n->parent, "li");
         })) {
        const QString href = attribute(a, "href");
        if (!href.startsWith(u'#'))
            continue;
        const QString panelId = href.mid(1);
        const xmlNode *panel
            = firstElement(tabs->children, [&panelId](const xmlNode *n) { return attribute(n, "id") == panelId; });
        // The id "data" is looked up inside the panel, not in the whole page, so each tab gets the
        // path from its own panel.
        const xmlNode *data = panel ? firstElement(panel->children,
                                                   [](const xmlNode *n) { return attribute(n, "id") == u"data"; })
                                    : nullptr;
        if (!data)
            continue;
        LibsysTab tab;
        // The library code is the panel id without its prefix: "loca_A1" gives "A1". An id without
        // the prefix is used whole.
        tab.code = remoteText(panelId.startsWith(u"loca_"_s) ? panelId.mid(5) : panelId, 40);
        tab.name = remoteText(textOf(a));
        tab.holdingsPath = textOf(data).trimmed();
        // A tab with an empty or overlong path is left out, as it gives nothing to request. The
        // result may therefore be an empty list, which is not an error.
        if (!tab.holdingsPath.isEmpty() && tab.holdingsPath.size() < 2000)
            result.append(tab);
    }
    return result;
}

// Reads the copies of one library. The branch of each copy is the name passed in, not something
// read from its row, and no branch filter is applied here, so the choice of libraries has to be
// made among the tabs.
std::optional<QList<RemoteCopy>> libsysHoldings(const QByteArray &body, const QString &libraryName,
                                                ParseError *error)
{
    const HtmlDoc doc = parseHtml(body);
    const xmlNode *root = rootOf(doc);
    if (!root) {
        fail(error, FailureKind::Record, u"the holdings page does not read as HTML"_s);
        return std::nullopt;
    }
    QList<RemoteCopy> copies;
    // Copy rows are recognised by their centred alignment and white background, in either letter
    // case, which sets them apart from headings and layout rows.
    for (const xmlNode *row : allElements(root, [](const xmlNode *n) {
             return isElement(n, "tr") && attribute(n, "align").compare(u"center"_s, Qt::CaseInsensitive) == 0
                 && attribute(n, "bgcolor").compare(u"#FFFFFF"_s, Qt::CaseInsensitive) == 0;
         })) {
        QList<const xmlNode *> cells;
        // Counts only direct td children, so cells of a table nested in a row cannot shift the
        // column positions used below.
        for (const xmlNode *c = row->children; c; c = c->next) {
            if (isElement(c, "td"))
                cells.append(c);
        }
        if (cells.size() < 6)
            continue; // the footer "可借 / 馆藏 (2 / 5)" is one wide cell
        RemoteCopy c;
        c.callno = textOf(cells[0]);
        c.barcode = textOf(cells[1]);
        c.branch = libraryName;
        c.location = textOf(cells[4]);
        c.statusText = textOf(cells[5]);
        // "借出" is tested as a prefix because the due date follows in the same cell: "借出
        // 2024-03-05" gives OnLoan and "2024-03-05". "可借" has to be the whole text.
        if (c.statusText == u"可借")
            c.state = HoldingState::OnShelf;
        else if (c.statusText.startsWith(u"借出"_s)) {
            c.state = HoldingState::OnLoan;
            c.dueDate = dateInText(c.statusText);
        } else
            c.state = stateOf(c.statusText, u"可借"_s);
        addCopy(copies, std::move(c));
    }
    return copies;
}

// ---- ILAS ---------------------------------------------------------------------------------

namespace {

// A missing code passes as 200, and the caller's own check of the data then decides. Codes 401 and
// 403 are reported as Config, since asking again without changing the settings won't help; any
// other code is a failed search.
bool ilasCodeOk(const QJsonObject &root, ParseError *error)
{
    const int code = root.value(u"code"_s).toInt(200);
    if (code == 401 || code == 403)
        return fail(error, FailureKind::Config,
                    u"code "_s + QString::number(code) + u": "_s + remoteText(root.value(u"msg"_s).toString()));
    if (code != 200)
        return fail(error, FailureKind::Search,
                    u"code "_s + QString::number(code) + u": "_s + remoteText(root.value(u"msg"_s).toString()));
    return true;
}

} // namespace

std::optional<Search> ilasSearch(const QByteArray &body, ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root || !ilasCodeOk(*root, error))
        return std::nullopt;
    // Each missing level reads as an empty object, so the single check for the list below covers
    // data and pageList too.
    const QJsonObject page = root->value(u"data"_s).toObject().value(u"pageList"_s).toObject();
    if (!page.value(u"list"_s).isArray()) {
        fail(error, FailureKind::Record, u"no data.pageList.list in the search answer"_s);
        return std::nullopt;
    }
    Search s;
    s.total = qint64(page.value(u"totalElements"_s).toDouble());
    for (const QJsonValue v : page.value(u"list"_s).toArray()) {
        const QJsonObject d = v.toObject();
        const QString id = remoteText(scalar(d.value(u"id"_s)), 40);
        if (!id.isEmpty())
            s.records.append({id, facts(scalar(d.value(u"name"_s)), scalar(d.value(u"author"_s)),
                                        scalar(d.value(u"publish"_s)), scalar(d.value(u"pubyear"_s)),
                                        firstOf(d, {u"isbn", u"isbnsrh"}), scalar(d.value(u"callno"_s)))});
    }
    return s;
}

std::optional<QList<RemoteCopy>> ilasHoldings(const QByteArray &body, const BranchFilter &filter, ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root || !ilasCodeOk(*root, error))
        return std::nullopt;
    const QJsonObject data = root->value(u"data"_s).toObject();
    // One of the two lists is enough, since a title may have all its copies in the library or all
    // of them out. Only when both are missing is the answer rejected.
    if (!data.value(u"inList"_s).isArray() && !data.value(u"outList"_s).isArray()) {
        fail(error, FailureKind::Record, u"neither inList nor outList in the detail answer"_s);
        return std::nullopt;
    }
    static const QHash<QString, QString> labels{{u"a"_s, u"采编"_s}, {u"b"_s, u"在馆"_s}, {u"c"_s, u"借出"_s},
                                                {u"d"_s, u"租出"_s}, {u"e"_s, u"预约"_s}};
    QList<RemoteCopy> copies;
    QSet<QString> seen;
    for (const auto *list : {u"inList", u"outList"}) {
        for (const QJsonValue v : data.value(QStringView(list)).toArray()) {
            const QJsonObject h = v.toObject();
            const QString libCode = scalar(h.value(u"curlibcode"_s)), libName = scalar(h.value(u"curlib"_s));
            // A copy present in both lists is taken once, from inList, because that list is read
            // first. A copy with neither holding id nor barcode cannot be compared and is kept
            // each time.
            const QString key = firstOf(h, {u"holdingId", u"barcode"});
            if (!filter.keeps(libCode, libName) || (!key.isEmpty() && seen.contains(key)))
                continue;
            seen.insert(key);
            RemoteCopy c;
            c.barcode = scalar(h.value(u"barcode"_s));
            c.callno = scalar(h.value(u"callno"_s));
            c.branch = libName.isEmpty() ? libCode : libName;
            c.location = firstOf(h, {u"curlocal", u"curlocalcode"});
            const QString status = scalar(h.value(u"status"_s));
            // The label is only for display; the state is derived from the letter itself. An
            // unknown letter is shown as it is and counts as NotForLoan.
            c.statusText = labels.value(status, status);
            c.state = status == u"b"   ? HoldingState::OnShelf
                : status == u"c" || status == u"d" ? HoldingState::OnLoan
                : status == u"e"                   ? HoldingState::OnHold
                                                   : HoldingState::NotForLoan;
            const QString due = scalar(h.value(u"retudate"_s));
            if (due != u"0")
                c.dueDate = dateFromCompact(due);
            addCopy(copies, std::move(c));
        }
    }
    return copies;
}

// ---- LibStar ------------------------------------------------------------------------------

namespace {

// A missing code reads as 0, which is success here, just as 200 is.
bool libstarCodeOk(const QJsonObject &root, ParseError *error)
{
    const int code = root.value(u"errCode"_s).toInt(0);
    if (code == 0 || code == 200)
        return true;
    // 9999 is what it says when the Referer is missing: a setting, not an outage.
    return fail(error, code == 9999 ? FailureKind::Config : FailureKind::Search,
                u"errCode "_s + QString::number(code) + u": "_s + remoteText(root.value(u"errMsg"_s).toString()));
}

} // namespace

std::optional<Search> libstarSearch(const QByteArray &body, ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root || !libstarCodeOk(*root, error))
        return std::nullopt;
    const QJsonObject data = root->value(u"data"_s).toObject();
    const QJsonArray list = arrayOf(data, {u"searchResult", u"records", u"list"});
    Search s;
    // Without a numeric total, the length of the list stands in for it.
    s.total = qint64(data.value(u"total"_s).toDouble(list.size()));
    for (const QJsonValue v : list) {
        const QJsonObject d = v.toObject();
        const QString id = remoteText(firstOf(d, {u"recordId", u"id"}), 60);
        if (!id.isEmpty())
            s.records.append({id, facts(firstOf(d, {u"title"}), firstOf(d, {u"author"}), firstOf(d, {u"publisher"}),
                                        firstOf(d, {u"publishYear", u"pubYear", u"year"}), firstOf(d, {u"isbn"}))});
    }
    return s;
}

// The answer is grouped by library, so the filter decides once for a whole group, and the group's
// name or code becomes the branch of each copy in it.
std::optional<QList<RemoteCopy>> libstarHoldings(const QByteArray &body, const BranchFilter &filter,
                                                 ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root || !libstarCodeOk(*root, error))
        return std::nullopt;
    if (!root->value(u"data"_s).isArray()) {
        fail(error, FailureKind::Record, u"no data list in the items answer"_s);
        return std::nullopt;
    }
    QList<RemoteCopy> copies;
    for (const QJsonValue g : root->value(u"data"_s).toArray()) {
        const QJsonObject group = g.toObject();
        const QString libCode = firstOf(group, {u"libCode"}), libName = firstOf(group, {u"libName"});
        if (!filter.keeps(libCode, libName))
            continue;
        for (const QJsonValue v : arrayOf(group, {u"items", u"itemList"})) {
            const QJsonObject h = v.toObject();
            RemoteCopy c;
            c.barcode = firstOf(h, {u"barcode"});
            c.callno = firstOf(h, {u"callNo", u"callno"});
            c.branch = libName.isEmpty() ? libCode : libName;
            c.location = firstOf(h, {u"locationName", u"location"});
            c.statusText = firstOf(h, {u"status", u"processType"});
            // Loans are handled before stateOf because their wording also carries the due date:
            // "借出 2024/3/5" gives OnLoan and "2024-03-05". Everything else is measured against
            // this family's on-shelf wording, 在架.
            if (c.statusText.startsWith(u"借出"_s)) {
                c.state = HoldingState::OnLoan;
                c.dueDate = dateInText(c.statusText);
            } else {
                c.state = stateOf(c.statusText, u"在架"_s);
            }
            addCopy(copies, std::move(c));
        }
    }
    return copies;
}

// ---- tcc-opac -----------------------------------------------------------------------------

TccCode tccCode(const QByteArray &body, int *code)
{
    // A body that is not JSON reads as an empty object, hence code 0 and Ok. That is left to
    // tccToken, tccSearch or tccHoldings, which report it through jsonObject. The raw code is
    // handed back in each case, so the caller can name it.
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    *code = root.value(u"code"_s).toInt(0);
    if (*code == 200 || *code == 0)
        return TccCode::Ok;
    if (*code == 1003)
        return TccCode::TokenExpired;
    if (*code == 43001 || *code == -1 || *code == -402)
        return TccCode::Verification;
    return TccCode::Other;
}

std::optional<QString> tccToken(const QByteArray &body, ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root)
        return std::nullopt;
    const QJsonValue data = root->value(u"data"_s);
    // The token is either the data value itself or a field inside it. When data is a string, no
    // field is looked up.
    QString token = data.isString() ? data.toString() : firstOf(data.toObject(), {u"accessToken", u"token"});
    // It goes back into a header: printable ASCII only.
    for (QChar c : std::as_const(token)) {
        // One unfit character discards the whole token: with characters removed it would no longer
        // be the token the server issued, and a line break would end the header early.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) {
            token.clear();
            break;
        }
    }
    if (token.isEmpty() || token.size() > 2000) {
        fail(error, FailureKind::Record, u"no usable token in the answer"_s);
        return std::nullopt;
    }
    return token;
}

std::optional<Search> tccSearch(const QByteArray &body, ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root)
        return std::nullopt;
    const QJsonObject data = root->value(u"data"_s).toObject();
    const QJsonArray list = arrayOf(data, {u"list", u"records", u"dataList"});
    // An empty list under a known key means no hits. Only when none of the three keys exists is
    // the answer refused, so that a changed format is not reported as "not held".
    if (list.isEmpty() && !data.contains(u"list"_s) && !data.contains(u"records"_s) && !data.contains(u"dataList"_s)) {
        fail(error, FailureKind::Record, u"no data.list in the search answer"_s);
        return std::nullopt;
    }
    Search s;
    s.total = qint64(data.value(u"total"_s).toDouble(list.size()));
    for (const QJsonValue v : list) {
        const QJsonObject d = v.toObject();
        const QString id = remoteText(firstOf(d, {u"bookrecno", u"recordId", u"id"}), 40);
        if (!id.isEmpty())
            s.records.append({id, facts(firstOf(d, {u"title"}), firstOf(d, {u"author"}), firstOf(d, {u"publisher"}),
                                        firstOf(d, {u"pubdate", u"pubYear"}), firstOf(d, {u"isbn"}))});
    }
    return s;
}

std::optional<QList<RemoteCopy>> tccHoldings(const QByteArray &body, const BranchFilter &filter, ParseError *error)
{
    const auto root = jsonObject(body, error);
    if (!root)
        return std::nullopt;
    const QJsonObject data = root->value(u"data"_s).toObject();
    if (!data.value(u"list"_s).isArray()) {
        fail(error, FailureKind::Record, u"no data.list in the holdings answer"_s);
        return std::nullopt;
    }
    QList<RemoteCopy> copies;
    for (const QJsonValue v : data.value(u"list"_s).toArray()) {
        const QJsonObject h = v.toObject();
        const QString libCode = firstOf(h, {u"curlib"}), libName = firstOf(h, {u"curlibName"});
        if (!filter.keeps(libCode, libName))
            continue;
        RemoteCopy c;
        c.barcode = firstOf(h, {u"barcode"});
        c.callno = firstOf(h, {u"callno"});
        c.branch = libName.isEmpty() ? libCode : libName;
        c.location = firstOf(h, {u"curlocalName", u"curlocal"});
        // The state name is preferred. If only a code is given, it does not equal 在馆, so the copy
        // is not shown as on the shelf.
        c.statusText = firstOf(h, {u"stateName", u"state"});
        c.state = stateOf(c.statusText, u"在馆"_s);
        // The due date comes as epoch milliseconds or as text. A null or missing value reads as
        // empty text and leaves the date empty.
        const QJsonValue due = h.value(u"returnDate"_s);
        c.dueDate = due.isDouble() ? chinaDateFromEpochMs(qint64(due.toDouble())) : dateInText(due.toString());
        addCopy(copies, std::move(c));
    }
    return copies;
}

} // namespace lendwise::service::web
