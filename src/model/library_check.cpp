#include "model/library_check.h"

using namespace Qt::StringLiterals;

bool LibraryCheck::answered(const LibraryResult &result)
{
    return result.outcome() != HoldingsOutcome::Failed && !result.failureExplained();
}

QCoro::Task<LibraryResult> LibraryCheck::run(Backend backend, Book book, Library library, LibraryCheck how,
                                             CancelToken cancel)
{
    QString failure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            co_await sleepFor(how.retryDelay, cancel);
            if (cancel.isCancelled())
                break;
        }
        try {
            BookPage page = co_await backend.loadBookPage(book, library.code, cancel, how.priority);
            // Rows are matched to their library by code; the reader knows the library by its listed name.
            page.result.code = library.code;
            if (page.result.name.isEmpty())
                page.result.name = library.name;
            if (!how.retriesFailedAnswers || attempt > 0 || answered(page.result))
                co_return page.result;
            failure = page.result.error.value_or(QString());
        } catch (const LendwiseError &error) {
            failure = error.description();
        }
        if (cancel.isCancelled())
            break;
    }
    // A library that could not be asked is a failure, never "not held".
    LibraryResult failed;
    failed.code = library.code;
    failed.name = library.name;
    failed.status = u"error"_s;
    failed.error = failure;
    co_return failed;
}
