/*
 * Drives the book search of an AppModel against a scripted HTTP server and checks what its session
 * then shows: suggestions, highlight, results, filters, recent queries and status text. A test
 * builds its own ModelFixture, registers replies by path, starts the model, acts on the session
 * and compares both the session's state and the requests the server recorded. Replies must be
 * registered before the step that triggers the request. QTRY checks wait for something to happen,
 * while fixed waits give an unwanted request or late answer time to show up before the test says
 * it did not.
 */
#include "model_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reads the searched title back out of a recorded search body. A body that is not a JSON object,
// or has no title string, gives an empty string, so a comparison with the expected title then
// fails instead of crashing.
QString titleOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object().value(u"title"_s).toString();
}

// Builds a JSON reply that the server holds back for ms milliseconds. Tests use it to keep an
// answer in flight while they change the text, cancel or start another search.
CannedReply delayed(const QByteArray &body, int ms, int status = 200)
{
    CannedReply reply = CannedReply::json(body, status);
    reply.delay = std::chrono::milliseconds(ms);
    return reply;
}

// The suggestion server answers with three suggestions built from the query it received.
CannedReply echoSuggestions(const RecordedRequest &request)
{
    // Full decoding turns percent-encoded Chinese back into text, so the suggestions match what
    // was typed. For the query "ab" the answer is ab1, ab2, ab3, which shows which request a list
    // on screen came from.
    const QString q = request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded);
    return CannedReply::json(suggestionsBody(q, {q + u"1"_s, q + u"2"_s, q + u"3"_s}));
}

} // namespace

// Qt Test runs the private slots as tests and uses a slot with the _data suffix to supply rows to
// the slot of the same name. No fixture is shared between tests, so recorded requests, settings
// and recent queries start afresh for each run and each data row.
class ModelSearchTest : public QObject
{
    Q_OBJECT

private:
    // Types a text and lets the model react as the search field would.
    static void type(AppModel &m, const QString &text)
    {
        // The order matters: updateSuggestions takes no text, so the title has to be in the
        // session first. Tests that call setTitle alone rely on it not asking for suggestions by
        // itself.
        m.session()->setTitle(text);
        m.session()->updateSuggestions();
    }

private Q_SLOTS:
    // The three texts come 60 ms apart, inside the debounce time, so each one restarts the wait.
    // Had "ba" or "bai" been sent as well, the request count would be above 1 even if the final
    // list were right.
    void debounceSendsOneRequestForTheFinalText()
    {
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s, echoSuggestions);
        AppModel &m = f.start();
        type(m, u"ba"_s);
        QTest::qWait(60);
        type(m, u"bai"_s);
        QTest::qWait(60);
        type(m, u"bain"_s);
        QTRY_COMPARE(m.session()->suggestions(), QStringList({u"bain1"_s, u"bain2"_s, u"bain3"_s}));
        const auto requests = f.server.requestsTo(u"/api/book_suggestions"_s);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"bain"_s);
        QCOMPARE(m.session()->selectedSuggestionIndex(), -1);
    }

    void oneCharacterClearsWithoutRequest_data()
    {
        QTest::addColumn<QString>("text");
        // The rows are about what counts as one character. White space at both ends, including the
        // line break and the ideographic space U+3000, is not counted. The astral character takes
        // two UTF-16 units and the decomposed letter two code points, so a plain QString::size()
        // test would take either for two characters and send a request.
        QTest::addRow("one Chinese character") << u"活"_s;
        QTest::addRow("one character in spaces and breaks") << u" \n活\u3000"_s;
        QTest::addRow("one astral character") << u"𠀀"_s;
        QTest::addRow("one accented letter, decomposed") << u"e\u0301"_s;
        QTest::addRow("empty") << QString();
    }

    void oneCharacterClearsWithoutRequest()
    {
        QFETCH(QString, text);
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s, echoSuggestions);
        AppModel &m = f.start();
        // Starts from a filled list with the first entry highlighted, so that clearing has
        // something to undo. With an empty list the checks below would pass even if nothing were
        // cleared.
        type(m, u"活着"_s);
        QTRY_COMPARE(m.session()->suggestions().size(), 3);
        m.session()->moveSuggestion(SearchSession::MoveDirection::Down);
        type(m, text);
        // No waiting here: the list and the highlight must be gone as soon as the short text is
        // entered, not after the debounce. The wait that follows outlasts the debounce, and the
        // one recorded request is the earlier one for the two-character text.
        QVERIFY(m.session()->suggestions().isEmpty());
        QCOMPARE(m.session()->selectedSuggestionIndex(), -1);
        QTest::qWait(f.timing.suggestionDebounce.count() + 100);
        QCOMPARE(f.server.requestsTo(u"/api/book_suggestions"_s).size(), 1);
    }

    // The answer comes back after the field changed: applied only while the trimmed text is
    // the one asked for.
    void lateSuggestionAnswer_data()
    {
        QTest::addColumn<QString>("changedTo");
        QTest::addColumn<bool>("applied");
        QTest::addRow("other text") << u"活着吗"_s << false;
        QTest::addRow("cleared") << QString() << false;
        QTest::addRow("only white space and a break added") << u" 活着\n"_s << true;
        QTest::addRow("canonically equal") << u"活着"_s << true;
    }

    void lateSuggestionAnswer()
    {
        // The 300 ms delay leaves room to change the title after the server has the request but
        // before it answers. Waiting for the finished count matters most for the rows that expect
        // nothing: without it the list would be empty simply because the answer had not arrived
        // yet.
        QFETCH(QString, changedTo);
        QFETCH(bool, applied);
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s,
                    [](const RecordedRequest &) { return delayed(suggestionsBody(u"活着"_s, {u"活着"_s}), 300); });
        AppModel &m = f.start();
        type(m, u"活着"_s);
        QTRY_COMPARE(f.server.requestsTo(u"/api/book_suggestions"_s).size(), 1);
        // Written straight into the field (as clearing it does): the pending task is not cancelled.
        m.session()->setTitle(changedTo);
        QTRY_COMPARE(f.finished(u"/api/book_suggestions"_s), 1);
        QCOMPARE(m.session()->suggestions(), applied ? QStringList({u"活着"_s}) : QStringList());
    }

    void newKeystrokeDropsTheAnswerInFlight()
    {
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s, [](const RecordedRequest &r) {
            CannedReply reply = echoSuggestions(r);
            // The older query is answered after 400 ms and the newer one at once, so the answers
            // would arrive in the wrong order. The later 500 ms wait goes past the slow one.
            reply.delay = std::chrono::milliseconds(r.query.queryItemValue(u"q"_s) == u"ab"_s ? 400 : 0);
            return reply;
        });
        AppModel &m = f.start();
        QSignalSpy changes(m.session(), &SearchSession::suggestionsChanged);
        type(m, u"ab"_s);
        QTRY_COMPARE(f.server.requestsTo(u"/api/book_suggestions"_s).size(), 1);
        type(m, u"abc"_s);
        QTRY_COMPARE(m.session()->suggestions(), QStringList({u"abc1"_s, u"abc2"_s, u"abc3"_s}));
        QTest::qWait(500);
        QCOMPARE(m.session()->suggestions(), QStringList({u"abc1"_s, u"abc2"_s, u"abc3"_s}));
        // One change in total: the list was empty when "abc" was typed, so only the answer for
        // "abc" changes it. A second signal would mean the "ab" answer had been applied, even if
        // only for a moment.
        QCOMPARE(changes.size(), 1);
    }

    void suggestionFailureIsSilent()
    {
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s, echoSuggestions);
        AppModel &m = f.start();
        type(m, u"活着"_s);
        QTRY_COMPARE(m.session()->suggestions().size(), 3);
        // Replaces the handler for the same path, so only the second request gets the unreadable
        // body. The status stays 200, which makes this a parsing failure rather than an HTTP
        // error.
        f.server.on(u"/api/book_suggestions"_s, CannedReply::json("not json"_ba, 200));
        type(m, u"活着吧"_s);
        QTRY_COMPARE(f.finished(u"/api/book_suggestions"_s), 2);
        // The three suggestions for the earlier text must not survive the failed request, since
        // they would belong to a text no longer in the field. No error is shown, because the
        // reader did not ask for suggestions explicitly.
        QVERIFY(m.session()->suggestions().isEmpty());
        QCOMPARE(m.errorMessage(), std::nullopt);
    }

    void movingTheHighlight()
    {
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s, echoSuggestions);
        AppModel &m = f.start();
        m.session()->moveSuggestion(SearchSession::MoveDirection::Down); // nothing to move through
        QCOMPARE(m.session()->selectedSuggestionIndex(), -1);
        type(m, u"ab"_s);
        QTRY_COMPARE(m.session()->suggestions().size(), 3);

        QList<int> seen;
        using D = SearchSession::MoveDirection;
        // With three suggestions the index runs from -1 (nothing highlighted) to 2. Four steps
        // down give 0, 1, 2, 2, as the end does not wrap. Left and right leave it at 2. Four steps
        // up give 1, 0, -1, -1, so the reader can go back to the typed text.
        for (D d : {D::Down, D::Down, D::Down, D::Down, D::Left, D::Right, D::Up, D::Up, D::Up, D::Up}) {
            m.session()->moveSuggestion(d);
            seen.append(m.session()->selectedSuggestionIndex());
        }
        QCOMPARE(seen, QList<int>({0, 1, 2, 2, 2, 2, 1, 0, -1, -1}));
    }

    void submitSearchesHighlightedOrTyped()
    {
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s, echoSuggestions);
        AppModel &m = f.start();
        type(m, u"ab"_s);
        QTRY_COMPARE(m.session()->suggestions().size(), 3);
        // Two steps down from -1 reach index 1, which is "ab2". Submitting must put that text in
        // the field and search for it instead of the typed "ab".
        m.session()->moveSuggestion(SearchSession::MoveDirection::Down);
        m.session()->moveSuggestion(SearchSession::MoveDirection::Down);
        m.session()->submitSearch();
        QCOMPARE(m.session()->title(), u"ab2"_s);
        QVERIFY(m.session()->suggestions().isEmpty());
        QCOMPARE(m.session()->lastSearchQuery(), u"ab2"_s);
        // Lets the first search end before the second starts, so both requests reach the server in
        // a known order. No reply is registered for the search path here; the requests are
        // recorded all the same.
        QTRY_VERIFY(!m.session()->searching());

        m.session()->setTitle(u"百年孤独"_s); // nothing highlighted any more: suggestions are empty
        m.session()->submitSearch();
        QTRY_COMPARE(f.server.requestsTo(u"/api/search_book"_s).size(), 2);
        QCOMPARE(titleOf(f.server.requestsTo(u"/api/search_book"_s).at(0)), u"ab2"_s);
        QCOMPARE(titleOf(f.server.requestsTo(u"/api/search_book"_s).at(1)), u"百年孤独"_s);
    }

    // A search, a chosen suggestion and a chosen recent query put a text in the field; no
    // suggestions come for it (they would cover the results), until the reader edits again.
    void noSuggestionsForTheTextASearchSet_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("searched");
        QTest::addRow("typed, searched within the debounce") << u"typed"_s << u"abc"_s;
        QTest::addRow("chosen suggestion") << u"suggestion"_s << u"ab2"_s;
        QTest::addRow("recent query") << u"recent"_s << u"红楼梦"_s;
    }
    void noSuggestionsForTheTextASearchSet()
    {
        QFETCH(QString, how);
        QFETCH(QString, searched);
        ModelFixture f;
        f.server.on(u"/api/book_suggestions"_s, echoSuggestions);
        AppModel &m = f.start();
        // As the search field does: every change of the title asks for suggestions.
        connect(m.session(), &SearchSession::titleChanged, m.session(), &SearchSession::updateSuggestions);
        m.session()->setTitle(u"ab"_s);
        QTRY_COMPARE(m.session()->suggestions().size(), 3);

        // Three ways to set the searched text. In the first, the search starts right after the
        // change, while the debounce for "abc" is still pending and has to be dropped. In the
        // other two the session changes the title itself, which fires the connection above and
        // must still not lead to a suggestion request.
        if (how == u"typed"_s) {
            m.session()->setTitle(searched);
            m.session()->search();
        } else if (how == u"suggestion"_s) {
            m.session()->chooseSuggestion(searched);
        } else {
            m.session()->searchRecentQuery(searched);
        }
        QCOMPARE(m.session()->title(), searched);
        QVERIFY(m.session()->suggestions().isEmpty());
        QTRY_VERIFY(!m.session()->searching());
        // Waits past the debounce plus time for an answer. The recorded queries are then checked
        // too, because an empty list alone could also mean that a request was sent and its answer
        // ignored. The first request, for "ab", is expected and differs from every searched text.
        QTest::qWait(int(f.timing.suggestionDebounce.count()) + 200);
        QVERIFY2(m.session()->suggestions().isEmpty(), qPrintable(m.session()->suggestions().join(u',')));
        for (const RecordedRequest &request : f.server.requestsTo(u"/api/book_suggestions"_s))
            QVERIFY(request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded) != searched);

        // The reader edits the text: suggestions again.
        m.session()->setTitle(searched + u"d"_s);
        QTRY_COMPARE(m.session()->suggestions().size(), 3);
        QCOMPARE(m.session()->suggestions().first(), searched + u"d1"_s);
    }

    void searchTrimming_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("query"); // empty: no search at all
        // A search strips spaces and tabs but keeps a line break, so "活着\n" is sent, remembered
        // and shown as the last query with the break in it. Suggestions differ: there a break at
        // the end is ignored when texts are compared.
        QTest::addRow("spaces around") << u"  活着 "_s << u"活着"_s;
        QTest::addRow("tab") << u"\t活着"_s << u"活着"_s;
        QTest::addRow("line break kept") << u"活着\n"_s << u"活着\n"_s;
        QTest::addRow("only spaces") << u"   "_s << QString();
        QTest::addRow("empty") << QString() << QString();
    }

    void searchTrimming()
    {
        QFETCH(QString, title);
        QFETCH(QString, query);
        ModelFixture f;
        AppModel &m = f.start();
        QSignalSpy searching(m.session(), &SearchSession::searchingChanged);
        m.session()->setTitle(title);
        m.session()->search();
        // A title that trims to nothing must leave no trace: no searching signal, no recent query
        // and no settings key. The return is needed because the checks below expect a request that
        // this case does not send.
        if (query.isEmpty()) {
            QVERIFY(!m.session()->hasSearched());
            QVERIFY(m.session()->recentQueries().isEmpty());
            QCOMPARE(searching.size(), 0);
            QVERIFY(!f.settings->contains(u"recentBookQueries"_s));
            return;
        }
        // These values are set inside search() itself, before any answer. The query therefore
        // enters the recent list whether or not the search later succeeds.
        QVERIFY(m.session()->searching());
        QVERIFY(m.session()->hasSearched());
        QCOMPARE(m.session()->lastSearchQuery(), query);
        QCOMPARE(m.session()->recentQueries(), QStringList({query}));
        QTRY_COMPARE(f.server.requestsTo(u"/api/search_book"_s).size(), 1);
        QCOMPARE(titleOf(f.server.requestsTo(u"/api/search_book"_s).at(0)), query);
    }

    void recentQueries()
    {
        ModelFixture f;
        AppModel &m = f.start();
        // The two spellings differ only in case and count as one query; the later spelling
        // replaces the earlier one.
        for (const QString &q : {u"abc"_s, u"Abc"_s})
            m.session()->searchRecentQuery(q);
        QCOMPARE(m.session()->recentQueries(), QStringList({u"Abc"_s}));

        // Together with "Abc" this makes ten distinct queries, but the list holds eight, newest
        // first. So "Abc" and 书1 drop off the end and the list runs from 书9 to 书2.
        for (int i = 1; i <= 9; ++i)
            m.session()->searchRecentQuery(u"书%1"_s.arg(i));
        QCOMPARE(m.session()->recentQueries().size(), 8);
        QCOMPARE(m.session()->recentQueries().first(), u"书9"_s);
        QCOMPARE(m.session()->recentQueries().last(), u"书2"_s);
        QCOMPARE(f.storedSettings()->stringArray(u"recentBookQueries"_s),
                 std::optional<QStringList>(m.session()->recentQueries()));

        m.session()->clearRecentQueries();
        QVERIFY(m.session()->recentQueries().isEmpty());
        // Clearing removes the key from the stored settings rather than leaving an empty array
        // behind.
        QVERIFY(!f.storedSettings()->contains(u"recentBookQueries"_s));
    }

    void searchStateResetBeforeTheAnswer()
    {
        ModelFixture f;
        const QList<Book> books{makeBook(u"1"_s, u"活着"_s, u"1"_s, u"作家出版社"_s, u"2012-8"_s)};
        f.server.on(u"/api/search_book"_s,
                    [books](const RecordedRequest &) { return delayed(searchBody(u"活着"_s, books), 200); });
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        QTRY_VERIFY(!m.session()->searching());
        QCOMPARE(m.session()->books(), books);
        QCOMPARE(m.session()->searchSourceMessage(), u"已获取最新书目信息并写入缓存"_s);
        // Sets both filters and opens a book so that the second search has a selection, a job and
        // two non-default filters to reset. The signal spy is created only afterwards, so these
        // calls are not in its count.
        m.session()->setPublisherFilter(u"作家出版社"_s);
        m.session()->setYearFilter(u"2012"_s);
        m.check()->openBook(books.first());

        QSignalSpy filters(m.session(), &SearchSession::filtersChanged);
        m.session()->search();
        // Cleared at once; the status line stays until the new answer.
        QVERIFY(m.session()->searching());
        // The checks run straight after search() without returning to the event loop, so the
        // delayed second answer cannot have filled anything in yet.
        QVERIFY(m.session()->books().isEmpty());
        QCOMPARE(m.check()->selected(), std::nullopt);
        QCOMPARE(m.check()->job(), std::nullopt);
        QCOMPARE(m.session()->publisherFilter(), u"全部出版社"_s);
        QCOMPARE(m.session()->yearFilter(), u"全部年份"_s);
        QCOMPARE(m.session()->searchSourceMessage(), u"已获取最新书目信息并写入缓存"_s);
        QCOMPARE(filters.size(), 3); // books, publisher, year
    }

    void sourceMessages_data()
    {
        QTest::addColumn<std::optional<bool>>("cacheHit");
        QTest::addColumn<std::optional<bool>>("stale");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stillSearching");
        // An absent flag counts as false: a hit without a stale flag is treated as fresh, and no
        // flags at all as a newly fetched result. Only a hit that is also stale keeps the session
        // searching, because a background refresh is still to come.
        QTest::addRow("cache hit, fresh")
            << std::optional<bool>(true) << std::optional<bool>(false) << u"已从本地缓存快速加载"_s << false;
        QTest::addRow("cache hit, stale absent")
            << std::optional<bool>(true) << std::optional<bool>() << u"已从本地缓存快速加载"_s << false;
        QTest::addRow("cache hit, stale")
            << std::optional<bool>(true) << std::optional<bool>(true) << u"已显示本地缓存，正在后台更新"_s << true;
        QTest::addRow("no cache hit") << std::optional<bool>(false) << std::optional<bool>()
                                      << u"已获取最新书目信息并写入缓存"_s << false;
        QTest::addRow("flags absent") << std::optional<bool>() << std::optional<bool>()
                                      << u"已获取最新书目信息并写入缓存"_s << false;
    }

    void sourceMessages()
    {
        QFETCH(std::optional<bool>, cacheHit);
        QFETCH(std::optional<bool>, stale);
        QFETCH(QString, message);
        QFETCH(bool, stillSearching);
        ModelFixture f;
        f.server.on(u"/api/search_book"_s,
                    CannedReply::json(searchBody(u"活着"_s, {makeBook(u"1"_s, u"活着"_s)}, cacheHit, stale)));
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        // The state is compared as soon as the book appears. In the stale row, waiting longer
        // would let the refresh finish and end the searching state.
        QTRY_COMPARE(m.session()->books().size(), 1);
        QCOMPARE(m.session()->searchSourceMessage(), message);
        QCOMPARE(m.session()->searching(), stillSearching);
    }

    void staleThenFresh()
    {
        ModelFixture f;
        const QList<Book> cached{makeBook(u"old"_s, u"活着（旧）"_s)};
        const QList<Book> fresh{makeBook(u"new1"_s, u"活着"_s), makeBook(u"new2"_s, u"活着 典藏"_s)};
        f.server.on(u"/api/search_book"_s, [&f, cached, fresh](const RecordedRequest &) {
            // The server records a request before it calls the handler, so the count already
            // includes the current one: 1 means the first search, 2 the refresh. The fixture is
            // captured by reference and must outlive the handler's calls.
            const bool first = f.server.requestsTo(u"/api/search_book"_s).size() == 1;
            return CannedReply::json(first ? searchBody(u"活着"_s, cached, true, true)
                                           : searchBody(u"活着"_s, fresh, false, false));
        });
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        QTRY_COMPARE(m.session()->books(), cached);
        QCOMPARE(m.session()->searchSourceMessage(), u"已显示本地缓存，正在后台更新"_s);
        QVERIFY(m.session()->searching());
        // The cached books are shown while only one request has been made, so the refresh starts
        // after a pause and not together with the first answer.
        QCOMPARE(f.server.requestsTo(u"/api/search_book"_s).size(), 1);

        QTRY_COMPARE(m.session()->books(), fresh);
        // The refresh answer has the same flags as an ordinary fetch, yet the message differs: the
        // wording depends on the answer having come from a background refresh.
        QCOMPARE(m.session()->searchSourceMessage(), u"书目信息已在后台更新"_s);
        QVERIFY(!m.session()->searching());
        const auto requests = f.server.requestsTo(u"/api/search_book"_s);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(titleOf(requests.at(1)), u"活着"_s);
    }

    void refreshOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stillStale");
        QTest::addRow("refresh still stale keeps the cached books") << 200 << true;
        QTest::addRow("refresh fails silently") << 500 << false;
    }

    void refreshOutcomes()
    {
        QFETCH(int, status);
        QFETCH(bool, stillStale);
        ModelFixture f;
        const QList<Book> cached{makeBook(u"old"_s, u"活着（旧）"_s)};
        f.server.on(u"/api/search_book"_s, [&f, cached, status, stillStale](const RecordedRequest &) {
            if (f.server.requestsTo(u"/api/search_book"_s).size() == 1)
                return CannedReply::json(searchBody(u"活着"_s, cached, true, true));
            if (status != 200)
                return CannedReply::json(errorBody(u"搜索服务暂不可用"_s), status);
            // The refresh returns a different book on purpose. If a still stale answer were
            // applied, the comparison with the cached list would fail; returning the same books
            // would hide that.
            return CannedReply::json(searchBody(u"活着"_s, {makeBook(u"x"_s, u"别的"_s)}, true, stillStale));
        });
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        // Two finished requests mean the refresh outcome has been handled. The session is no
        // longer searching, so a stale refresh does not start another one, and the HTTP 500 leaves
        // the cached books, their message and the empty error as they were.
        QTRY_COMPARE(f.finished(u"/api/search_book"_s), 2);
        QVERIFY(!m.session()->searching());
        QCOMPARE(m.session()->books(), cached);
        QCOMPARE(m.session()->searchSourceMessage(), u"已显示本地缓存，正在后台更新"_s);
        QCOMPARE(m.errorMessage(), std::nullopt);
    }

    void changedTextAbandonsTheRefresh()
    {
        ModelFixture f;
        const QList<Book> cached{makeBook(u"old"_s, u"活着（旧）"_s)};
        f.server.on(u"/api/search_book"_s, CannedReply::json(searchBody(u"活着"_s, cached, true, true)));
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        QTRY_COMPARE(m.session()->books(), cached);
        // The title changes during the pause before the refresh. The searching state has to end
        // without a second request, and the cached results stay although the field now holds
        // another text.
        m.session()->setTitle(u"活着吗"_s);
        QTRY_VERIFY(!m.session()->searching());
        QTest::qWait(100);
        QCOMPARE(f.server.requestsTo(u"/api/search_book"_s).size(), 1);
        QCOMPARE(m.session()->books(), cached);
    }

    // A new search during the pause, or while the refresh is out, cancels the refresh.
    void newSearchCancelsTheRefresh_data()
    {
        QTest::addColumn<bool>("duringPause");
        QTest::addRow("during the pause") << true;
        QTest::addRow("while the refresh request is out") << false;
    }

    void newSearchCancelsTheRefresh()
    {
        QFETCH(bool, duringPause);
        ModelFixture f;
        const QList<Book> cached{makeBook(u"old"_s, u"活着（旧）"_s)};
        const QList<Book> other{makeBook(u"b"_s, u"兄弟"_s)};
        f.server.on(u"/api/search_book"_s, [&f, cached, other](const RecordedRequest &r) {
            // The title is tested before the count because the new search may be request 2 or 3.
            // The refresh answer is held for 300 ms and the new search for 200 ms, so an
            // uncancelled refresh would arrive last and overwrite the new results.
            const int n = int(f.server.requestsTo(u"/api/search_book"_s).size());
            if (titleOf(r) == u"兄弟"_s)
                return delayed(searchBody(u"兄弟"_s, other), 200);
            if (n == 1)
                return CannedReply::json(searchBody(u"活着"_s, cached, true, true));
            return delayed(searchBody(u"活着"_s, {makeBook(u"late"_s, u"迟到"_s)}), 300);
        });
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        QTRY_COMPARE(m.session()->books(), cached);
        if (!duringPause)
            QTRY_COMPARE(f.server.requestsTo(u"/api/search_book"_s).size(), 2);

        m.session()->setTitle(u"兄弟"_s);
        m.session()->search();
        QVERIFY(m.session()->searching());
        QTRY_COMPARE(m.session()->books(), other);
        QVERIFY(!m.session()->searching());
        QCOMPARE(m.session()->searchSourceMessage(), u"已获取最新书目信息并写入缓存"_s);
        // Long enough for a refresh that was only pausing to be sent, and for one already out to
        // be answered. The totals are 2 requests when the pause was interrupted (first search, new
        // search) and 3 when the refresh had already gone out.
        QTest::qWait(f.timing.staleSearchRefresh.count() + 200);
        QCOMPARE(m.session()->books(), other);
        QCOMPARE(f.server.requestsTo(u"/api/search_book"_s).size(), duringPause ? 2 : 3);
    }

    void searchFailure()
    {
        ModelFixture f;
        f.server.on(u"/api/search_book"_s, CannedReply::json(errorBody(u"豆瓣接口超时"_s), 502));
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        QTRY_VERIFY(!m.session()->searching());
        // The error text is a fixed prefix followed by the message from the server's error body.
        // Unlike a failed refresh or failed suggestions, a search the reader started reports its
        // failure.
        QCOMPARE(m.errorMessage(), std::optional<QString>(u"搜索失败：豆瓣接口超时"_s));
        QVERIFY(m.session()->books().isEmpty());
    }

    void cancelledSearchAppliesNothing()
    {
        ModelFixture f;
        f.server.on(u"/api/search_book"_s, [](const RecordedRequest &) {
            return delayed(searchBody(u"活着"_s, {makeBook(u"1"_s, u"活着"_s)}), 200);
        });
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        // Waits until the server has the request, so the cancellation hits a search in flight. The
        // 400 ms wait then passes the 200 ms reply delay. Cancelling must not be reported as an
        // error either.
        QTRY_COMPARE(f.server.requestsTo(u"/api/search_book"_s).size(), 1);
        m.session()->cancelSearch();
        QVERIFY(!m.session()->searching());
        QTest::qWait(400);
        QVERIFY(m.session()->books().isEmpty());
        QCOMPARE(m.errorMessage(), std::nullopt);
    }

    // Returning home while a search or suggestion answer is still on its way: the answer must
    // not fill the home page.
    void lateAnswersAfterReturningHome()
    {
        ModelFixture f;
        f.server.on(u"/api/search_book"_s, [](const RecordedRequest &) {
            return delayed(searchBody(u"活着"_s, {makeBook(u"1"_s, u"活着"_s)}, true, false), 250);
        });
        f.server.on(u"/api/book_suggestions"_s,
                    [](const RecordedRequest &) { return delayed(suggestionsBody(u"兄弟"_s, {u"兄弟"_s}), 250); });
        AppModel &m = f.start();
        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        type(m, u"兄弟"_s);
        QTRY_COMPARE(f.server.requestsTo(u"/api/book_suggestions"_s).size(), 1);
        m.session()->setTitle(u"兄弟"_s);

        // The spies are created before returnHome(), with the search and the suggestion request
        // both unanswered. Zero signals is a stronger check than empty lists at the end: it also
        // rules out an answer that was shown briefly and then cleared.
        QSignalSpy books(m.session(), &SearchSession::booksChanged);
        QSignalSpy suggestions(m.session(), &SearchSession::suggestionsChanged);
        QSignalSpy messages(m.session(), &SearchSession::searchSourceMessageChanged);
        const int home = m.homeRequest();
        m.returnHome();
        QCOMPARE(m.homeRequest(), home + 1);
        QVERIFY(!m.session()->searching());
        QVERIFY(!m.session()->hasSearched());
        QCOMPARE(m.session()->title(), QString());
        QCOMPARE(m.session()->lastSearchQuery(), QString());
        // Outlasts the 250 ms delay of both replies, so each of them has had its chance to arrive
        // at the home page.
        QTest::qWait(450);
        QVERIFY(m.session()->books().isEmpty());
        QVERIFY(m.session()->suggestions().isEmpty());
        QVERIFY(!m.session()->searching());
        QCOMPARE(m.session()->searchSourceMessage(), QString());
        QCOMPARE(books.size(), 0);
        QCOMPARE(suggestions.size(), 0);
        QCOMPARE(messages.size(), 0);
    }

    void filters_data()
    {
        QTest::addColumn<QList<Book>>("books");
        QTest::addColumn<QStringList>("publishers");
        QTest::addColumn<QStringList>("years");

        // The counter is static, so the books get different first arguments across all rows, even
        // when the title, publisher and date are the same.
        const auto b = [](QString publisher, QString pubdate) {
            static int n = 0;
            return makeBook(QString::number(++n), u"书"_s, QString(), publisher, pubdate);
        };
        // The option lists start with the entry for "all". Publishers follow in ascending order,
        // without empty names or repeats, so B, empty, A, B becomes A, B.
        QTest::addRow("publishers B, empty, A, B")
            << QList<Book>{b(u"B"_s, u"2019"_s), b(QString(), u"2019"_s), b(u"A"_s, u"2019"_s), b(u"B"_s, u"2019"_s)}
            << QStringList{u"全部出版社"_s, u"A"_s, u"B"_s} << QStringList{u"全部年份"_s, u"2019"_s};
        // The year is taken from the start of the date text: both "2019-5" and "2019年3月" give
        // 2019, and "未知" gives none. Years are listed newest first.
        QTest::addRow("years 2019-5, 2021, 2019年3月, 未知")
            << QList<Book>{b(u"P"_s, u"2019-5"_s), b(u"P"_s, u"2021"_s), b(u"P"_s, u"2019年3月"_s),
                           b(u"P"_s, u"未知"_s)}
            << QStringList{u"全部出版社"_s, u"P"_s} << QStringList{u"全部年份"_s, u"2021"_s, u"2019"_s};
        // QString's own operator< compares UTF-16 units and would put the astral name, which
        // starts with a surrogate, before the full-width Ｚ (U+FF3A). Ordering by code point puts
        // it last. The date "19" shows that a year may have fewer than four digits.
        QTest::addRow("code point order, astral last")
            << QList<Book>{b(u"𠀀出版社"_s, u"19"_s), b(u"Ｚ出版社"_s, u"2000"_s), b(u"人民文学出版社"_s, u"1998"_s)}
            << QStringList{u"全部出版社"_s, u"人民文学出版社"_s, u"Ｚ出版社"_s, u"𠀀出版社"_s}
            << QStringList{u"全部年份"_s, u"2000"_s, u"1998"_s, u"19"_s};
        QTest::addRow("empty pubdate gives no year")
            << QList<Book>{b(u"P"_s, QString()), b(u"P"_s, u"2020"_s)} << QStringList{u"全部出版社"_s, u"P"_s}
            << QStringList{u"全部年份"_s, u"2020"_s};
        // The composed and decomposed forms of é are merged into one option. Full-width digits
        // count as a year and are listed as written, not converted to ASCII.
        QTest::addRow("canonically equal publishers are one")
            << QList<Book>{b(u"Caf\u00e9"_s, u"２０２０"_s), b(u"Cafe\u0301"_s, QString())}
            << QStringList{u"全部出版社"_s, u"Caf\u00e9"_s} << QStringList{u"全部年份"_s, u"２０２０"_s};
    }

    void filters()
    {
        QFETCH(QList<Book>, books);
        QFETCH(QStringList, publishers);
        QFETCH(QStringList, years);
        ModelFixture f;
        f.server.on(u"/api/search_book"_s, CannedReply::json(searchBody(u"q"_s, books)));
        AppModel &m = f.start();
        QSignalSpy filtersChanged(m.session(), &SearchSession::filtersChanged);
        m.session()->setTitle(u"q"_s);
        m.session()->search();
        QTRY_COMPARE(m.session()->books(), books);
        // One signal for the whole search: the list was empty and both filters were at their
        // defaults, so starting the search changes nothing and only the arriving books do.
        QCOMPARE(filtersChanged.size(), 1);
        QCOMPARE(m.session()->publisherOptions(), publishers);
        QCOMPARE(m.session()->yearOptions(), years);
        QCOMPARE(m.session()->filteredBooks(), books);
    }

    void filteredBooks()
    {
        ModelFixture f;
        const QList<Book> books{
            makeBook(u"1"_s, u"a"_s, QString(), u"作家出版社"_s, u"2019-5"_s),
            makeBook(u"2"_s, u"b"_s, QString(), u"南海出版公司"_s, u"2019年3月"_s),
            makeBook(u"3"_s, u"c"_s, QString(), u"作家出版社"_s, u"2021"_s),
            makeBook(u"4"_s, u"d"_s, QString(), u"作家出版社"_s, u"201"_s),
        };
        f.server.on(u"/api/search_book"_s, CannedReply::json(searchBody(u"q"_s, books)));
        AppModel &m = f.start();
        m.session()->setTitle(u"q"_s);
        m.session()->search();
        QTRY_COMPARE(m.session()->books(), books);

        // The date "201" is a near miss for 2019 and must not match. The filters combine: 2019
        // leaves books 1 and 2, adding the publisher leaves book 1, and lifting the year brings in
        // 3 and 4, whose publisher is the same. Matches keep the order of the answer.
        m.session()->setYearFilter(u"2019"_s);
        QCOMPARE(m.session()->filteredBooks(), QList<Book>({books[0], books[1]}));
        m.session()->setPublisherFilter(u"作家出版社"_s);
        QCOMPARE(m.session()->filteredBooks(), QList<Book>({books[0]}));
        m.session()->setYearFilter(u"全部年份"_s);
        QCOMPARE(m.session()->filteredBooks(), QList<Book>({books[0], books[2], books[3]}));
        m.session()->resetFilters();
        QCOMPARE(m.session()->filteredBooks(), books);
        QCOMPARE(m.session()->filteredBookValues().size(), 4);
    }
};

// Starts the tests with a QCoreApplication, which provides the event loop for timers and network
// replies without needing a display. The moc include after it is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ModelSearchTest)
#include "tst_model_search.moc"
