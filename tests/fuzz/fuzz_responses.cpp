// Feeds arbitrary bytes to every reader of server answers and of persisted books. A reader may
// refuse its input only with JsonReadError; anything else (another exception, a crash, a leak,
// undefined behaviour) is a fault.

#include "records/json.h"
#include "server/responses.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the reader; seeds use an ASCII digit for readability.
    const unsigned selector = (data[0] >= '0' && data[0] <= '9') ? unsigned(data[0] - '0') : data[0];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        switch (selector % 8) {
        case 0:
            readLibrariesResponse(body);
            break;
        case 1:
            readSuggestionsResponse(body);
            break;
        case 2:
            readSearchResult(body);
            break;
        case 3:
            readRecommendationsResponse(body);
            break;
        case 4:
            readAppVersionResponse(body);
            break;
        case 5:
            readBookPageResponse(body);
            break;
        case 6:
            readBooks(body);
            break;
        case 7:
            readJobStatus(parseJson(body), KeyStyle::FromSnakeCase);
            break;
        }
    } catch (const JsonReadError &) {
    }
    convertFromSnakeCase(QString::fromUtf8(body));
    return 0;
}
