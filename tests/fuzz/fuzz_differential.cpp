// Feeds the same bytes to the fast reader and to the QJsonDocument-based reference reader of
// every server answer and of persisted books, and fails on any difference:
// - the fast reader reads a record the reference refuses, or another record than the reference;
// - the fast reader refuses valid JSON that the reference reads (it may refuse only what Qt's
//   lenient parser alone accepts, such as "1." or a byte order mark, and texts or keys that
//   open with a byte order mark, which Qt drops);
// - the reader the application uses returns another record or another error than the reference.

#include "records/fast_json.h"
#include "records/json.h"
#include "same_records.h"
#include "server/responses.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "differential: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// JSON that simdjson's validating parser accepts as a whole, within Qt's nesting limit.
bool strictlyValid(const QByteArray &bytes)
{
    static simdjson::dom::parser parser(simdjson::SIMDJSON_MAXSIZE_BYTES);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return false; // Qt skips a byte order mark; JSON has none
    if (bytes.contains("\"\xEF\xBB\xBF"))
        return false; // a text or key opening with one, left to the reference
    simdjson::dom::element root;
    const simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
    return !parser.parse(padded).get(root) && (root.is_object() || root.is_array());
}

template<typename T, typename Reference, typename Fast, typename Used>
void compare(const QByteArray &body, Reference reference, Fast fast, Used used)
{
    std::optional<T> expected;
    QString error;
    try {
        expected = reference(body);
    } catch (const JsonReadError &e) {
        error = e.detail();
    }

    const std::optional<T> got = fast(body);
    if (got && !expected)
        fail("the fast reader read what the reference refuses:", error);
    if (got && !same_records::same(*expected, *got))
        fail("the fast reader read another record");
    if (!got && expected && strictlyValid(body))
        fail("the fast reader refused valid JSON that the reference reads");

    try {
        const T value = used(body);
        if (!expected || !same_records::same(*expected, value))
            fail("the reader in use differs from the reference");
    } catch (const JsonReadError &e) {
        if (expected || e.detail() != error)
            fail("the reader in use fails differently:", e.detail() + u" / "_qs + error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the reader, as in fuzz_responses; seeds use an ASCII digit.
    const unsigned selector = (data[0] >= '0' && data[0] <= '9') ? unsigned(data[0] - '0') : data[0];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    constexpr KeyStyle server = KeyStyle::FromSnakeCase;
    switch (selector % 8) {
    case 0:
        compare<QList<Library>>(body, reference::readLibrariesResponse, fastjson::tryReadLibrariesResponse,
                                readLibrariesResponse);
        break;
    case 1:
        compare<QStringList>(body, reference::readSuggestionsResponse, fastjson::tryReadSuggestionsResponse,
                             readSuggestionsResponse);
        break;
    case 2:
        compare<SearchResult>(body, reference::readSearchResult, fastjson::tryReadSearchResult, readSearchResult);
        break;
    case 3:
        compare<QList<Book>>(body, reference::readRecommendationsResponse, fastjson::tryReadRecommendationsResponse,
                             readRecommendationsResponse);
        break;
    case 4:
        compare<AppVersionResponse>(body, reference::readAppVersionResponse, fastjson::tryReadAppVersionResponse,
                                    readAppVersionResponse);
        break;
    case 5:
        compare<std::pair<Book, LibraryResult>>(body, reference::readBookPageResponse,
                                                fastjson::tryReadBookPageResponse, readBookPageResponse);
        break;
    case 6:
        compare<QList<Book>>(body, readBooksReference, fastjson::tryReadBooks, readBooks);
        break;
    case 7: {
        const auto referenceJob = [](const QByteArray &b) { return readJobStatus(parseJson(b), server); };
        const auto fastJob = [](const QByteArray &b) { return fastjson::tryReadJobStatus(b, server); };
        // No reader in use reads a whole job document; the reference stands in for it.
        compare<JobStatus>(body, referenceJob, fastJob, referenceJob);
        break;
    }
    }
    return 0;
}
