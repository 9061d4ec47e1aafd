#pragma once

#include "store/store.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Generated catalogues for the server benchmarks: titles of two to four common words
// (sometimes with 的), so that one- and two-character queries hit a large part of the
// catalogue, as they do in a real one. The same seed gives the same catalogue.
namespace lendwise::bench {

QString generatedIsbn(int n);
QString generatedTitle(QRandomGenerator &rng);

struct GeneratedCatalogue
{
    QStringList titles; // of editions 0 … n-1, in order
};

// Writes {"editions": [...]} with `editions` generated editions to `path`, followed by
// the JSON objects of `extraEditions` (already serialised), straight as text: building
// a QJsonDocument of a million objects would take longer than importing them.
GeneratedCatalogue writeCatalogueJson(const QString &path, int editions, quint32 seed,
                                      const QList<QByteArray> &extraEditions = {});

// The same editions as one batch for Store::write, with their title keys.
service::ImportBatch generatedBatch(int editions, quint32 seed, const service::TextNormaliser &normaliser,
                                    QStringList *titles = nullptr);

// Queries as readers type them: one to four characters from real titles, and pinyin
// initials of two to four letters, one query in five.
QStringList typedQueries(const QStringList &titles, int count, QRandomGenerator &rng);

// "10k", "100k", "1m".
QByteArray sizeName(int editions);

} // namespace lendwise::bench
