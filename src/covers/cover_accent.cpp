/*
 * Finds the average colour of a book's cover without blocking the caller and publishes it through
 * signals. A change of book or repository starts a run once the component is complete. Each start
 * cancels the run before it, so only the latest may set the colour.
 */
#include "covers/cover_accent.h"

#include "covers/cover_decoding.h"
#include "covers/cover_image_repository.h"
#include "covers/cover_views.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {
std::optional<QColor> accentOf(const QByteArray &bytes)
{
    return averageCoverColor(bytes);
}
} // namespace

CoverAccent::CoverAccent(QObject *parent)
    : QObject(parent)
{
}

CoverAccent::~CoverAccent()
{
    m_run.cancel();
}

void CoverAccent::setBook(const QVariant &book)
{
    m_book = book.value<Book>();
    Q_EMIT bookChanged();
    // Setting a book with the same key does not load the cover again. Before completion the book
    // is just stored, and componentComplete() starts the first run.
    if (m_complete && key(m_book) != m_runKey)
        start();
}

void CoverAccent::setRepository(CoverImageRepository *repository)
{
    m_repository = repository;
    if (m_complete)
        start();
}

void CoverAccent::componentComplete()
{
    m_complete = true;
    if (!m_repository)
        m_repository = coverRepositoryFor(this);
    start();
}

void CoverAccent::start()
{
    m_run.cancel();
    m_runKey = key(m_book);
    if (!m_repository) {
        setRunning(false);
        return;
    }
    m_run = CancelToken::create();
    setRunning(true);
    run(QPointer<CoverAccent>(this), m_repository, m_book, m_run);
}

// Either wait can outlast the object or be overtaken by a newer run, so both are checked after
// each one. A cancelled run leaves the running flag alone, because it now belongs to its
// successor.
QCoro::Task<> CoverAccent::run(QPointer<CoverAccent> self, QPointer<CoverImageRepository> repository, Book book,
                               CancelToken token)
{
    if (!repository)
        co_return;
    const std::optional<QByteArray> bytes = co_await repository->data(std::move(book));
    if (!self || token.isCancelled())
        co_return;
    // Without image data the previous colour stays; just the running flag is cleared.
    if (!bytes) {
        self->setRunning(false);
        co_return;
    }
    const std::optional<QColor> color = co_await QtConcurrent::run(accentOf, *bytes);
    if (!self || token.isCancelled())
        co_return;
    if (color) {
        self->m_color = *color;
        self->m_hasColor = true;
        Q_EMIT self->colorChanged();
    }
    self->setRunning(false);
}

void CoverAccent::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}
