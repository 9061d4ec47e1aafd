#pragma once

#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/backend.h"

#include <QNetworkRequest>

#include <QCoroTask>

// One book asked of one library with the book-page request, as the checks beside the chosen
// library's do it (the nearby libraries, the watch list): one retry after a pause, and an
// answer that always names the library, a failure included, so that it is never "not held".
struct LibraryCheck
{
    // The pause before the retry.
    Timing::ms retryDelay{0};
    // Where the request waits among those for the server.
    QNetworkRequest::Priority priority = QNetworkRequest::LowPriority;
    // An answer that says nothing of the book (the server marks it failed, or it carries an
    // error text) is asked again like a request that failed; the second such answer stands.
    bool retriesFailedAnswers = false;

    // Whether `result` says if the library holds the book.
    static bool answered(const LibraryResult &result);

    // The library's answer for `book`, its code and (when the server gives none) its listed name
    // set; a request that failed twice is a result with status "error" and the reason. Cancelling
    // ends the pause and the request, and the answer is then a failure nobody needs to read.
    static QCoro::Task<LibraryResult> run(Backend backend, Book book, Library library, LibraryCheck how,
                                          CancelToken cancel);
};
