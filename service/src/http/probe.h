#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace lendwise::service {

class Catalogue;
class ProviderRegistry;

struct ProbeReport
{
    QString problem; // why nothing was asked (unknown library, unreadable settings)
    QString description; // the library and where its holdings come from
    bool local = false; // the library answers from imported copies; nothing to ask
    QJsonObject answer; // what /api/book_page would answer
    QString detail; // the target's own diagnostic when it failed
    QByteArray rawRecord; // the chosen record as the target sent it
    QString query; // what was asked: the ISBN, the title and author for the fallback
    QString hint; // the likely cause, when the answer points at a setting
};

// Asks a library's system for one ISBN now, past the answer cache, and reports what the
// server would answer with the record it chose. `done` runs from the event loop.
// `title` and `author`, when given, are what the title fallback asks for (else our
// catalogue's record of the ISBN).
void probeLibrary(Catalogue &catalogue, ProviderRegistry &registry, const QString &code, const QString &isbn,
                  std::function<void(ProbeReport)> done, const QString &title = {}, const QString &author = {});

} // namespace lendwise::service
