/*
 * Fills a loopback server with canned catalogue answers, so that code which queries library
 * catalogues gets known replies. Each branch of serveOpacFamily registers one family's paths, and
 * serveOpacFamilies runs through all five on one server. Bodies come from sample files, or from
 * the constants here for libstar and tcc-opac. Where a handler is a lambda it looks at the request
 * first, so a client that sends the wrong header or ISBN form gets a refusal or an empty result
 * instead of the book.
 */
#include "opac_standin.h"

#include <QFile>

using namespace Qt::StringLiterals;

// A file that cannot be opened ends the process through qFatal, so a mistyped name cannot pass for
// an empty answer.
QByteArray sample(const QString &name)
{
    QFile f(QStringLiteral(LENDWISE_OPAC_SAMPLES) + u'/' + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return f.readAll();
}

CannedReply html(const QByteArray &body, int status)
{
    CannedReply r;
    r.status = status;
    r.body = body;
    r.contentType = "text/html;charset=UTF-8";
    return r;
}

// The answers of an invented LibStar and tcc-opac of the shapes described for them.
const QByteArray kLibstarSearch = R"({"errCode":0,"errMsg":"","data":{"total":1,"searchResult":[{"recordId":"LS-1001","title":"星河渡口","author":"林远舟著","publisher":"示例文艺出版社","isbn":"978-7-9988-0012-6","publishYear":"2024"}]}})";
// The loan date sits inside the status text of S2, so a client has to split it off; the other two
// copies carry a bare status.
const QByteArray kLibstarItems = R"({"errCode":0,"data":[{"libCode":"XLT","libName":"溪岭市图书馆","items":[{"barcode":"S1","callNo":"I247.5/1","locationName":"一楼","status":"在架"},{"barcode":"S2","callNo":"I247.5/1","locationName":"一楼","status":"借出-应还日期:2026-04-01"}]},{"libCode":"DH","libName":"东湖分馆","items":[{"barcode":"S3","callNo":"I247.5/1","locationName":"借阅室","status":"在架"}]}]})";
// This token has to equal the one the tcc-opac search handler compares with.
const QByteArray kTccToken = R"({"code":200,"data":{"accessToken":"tok-1"}})";
const QByteArray kTccSearch = R"({"code":200,"data":{"total":1,"list":[{"bookrecno":"7700123","title":"星河渡口","author":"林远舟著","isbn":"978-7-9988-0012-6","publisher":"示例文艺出版社","pubdate":"2024"}]}})";
// Read as milliseconds since the epoch, returnDate is 2026-03-31 16:30 UTC, which is already 00:30
// on 1 April at UTC+8: the day depends on the time zone used.
const QByteArray kTccHoldings = R"({"code":200,"data":{"total":2,"list":[{"barcode":"T1","callno":"I247.5/8801","curlib":"XLT","curlibName":"溪岭市图书馆","curlocalName":"二楼","stateName":"在馆"},{"barcode":"T2","callno":"I247.5/8801","curlib":"XLT","curlibName":"溪岭市图书馆","curlocalName":"二楼","stateName":"借出","returnDate":1774974600000}]}})";

void serveOpacFamily(LoopbackServer &server, const QString &family)
{
    if (family == u"interlib") {
        server.on(u"/opac/api/search"_s, [](const RecordedRequest &r) {
            // The stored ISBN has no hyphens here: the first, hyphenated, try finds nothing.
            return CannedReply::json(r.query.queryItemValue(u"q"_s) == u"9787998800126"
                                         ? sample(u"interlib/search_solr.json"_s)
                                         : sample(u"interlib/search_solr_empty.json"_s));
        });
        server.on(u"/opac/api/holding/7700123"_s, CannedReply::json(sample(u"interlib/holding.json"_s)));
    } else if (family == u"libsys") {
        // These samples are read at registration, so a missing one ends the program during setup;
        // those inside lambdas are read at each request.
        server.on(u"/uopac/s/search_result.action"_s, html(sample(u"huiwen/search_result.html"_s)));
        server.on(u"/uopac/s/detail.action"_s, html(sample(u"huiwen/detail.html"_s)));
        server.on(u"/uopac/s/ajax_holding.action"_s, html(sample(u"huiwen/holding.html"_s)));
    } else if (family == u"ilas") {
        server.on(u"/prod-api/bookSearch/search"_s, [](const RecordedRequest &r) {
            if (!r.header("Referer").endsWith("/opac/"))
                return CannedReply::json(sample(u"ilas/auth_401.json"_s));
            return CannedReply::json(sample(u"ilas/search.json"_s));
        });
        server.on(u"/prod-api/book/bookDetail"_s, CannedReply::json(sample(u"ilas/bookDetail.json"_s)));
    } else if (family == u"libstar") {
        server.on(u"/find/unify/search"_s, [](const RecordedRequest &r) {
            // Without a Referer the client gets an error code, but a wrong groupcode gives errCode
            // 0 and no hits, which looks like a valid search for an unknown book.
            if (r.header("Referer").isEmpty())
                return CannedReply::json(R"({"errCode":9999,"errMsg":"非法请求"})");
            if (r.header("groupcode") != "XL001")
                return CannedReply::json(R"({"errCode":0,"data":{"total":0,"searchResult":[]}})");
            return CannedReply::json(kLibstarSearch);
        });
        server.on(u"/find/physical/groupItemsByLibCode"_s, CannedReply::json(kLibstarItems));
    } else if (family == u"tcc-opac") {
        server.on(u"/api/tcc-opac/SEG/system/user/getOpenApiAccessToken"_s, CannedReply::json(kTccToken));
        server.on(u"/api/tcc-opac/SEG/search/"_s, [](const RecordedRequest &r) {
            if (r.header("ACCESS-TOKEN") != "tok-1")
                return CannedReply::json(R"({"code":1003,"msg":"token expired"})");
            return CannedReply::json(kTccSearch);
        });
        server.on(u"/api/tcc-opac/SEG/service/hold/pagelist"_s, CannedReply::json(kTccHoldings));
    }
}

void serveOpacFamilies(LoopbackServer &server)
{
    // A family added to serveOpacFamily must be listed here too, or the combined server will not
    // answer it.
    for (const QString &family : {u"interlib"_s, u"libsys"_s, u"ilas"_s, u"libstar"_s, u"tcc-opac"_s})
        serveOpacFamily(server, family);
}
