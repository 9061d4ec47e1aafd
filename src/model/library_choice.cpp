/*
 * Holds the list of libraries together with the reader's choice, favourites and recents, and keeps
 * the last three in the settings store. The constructor reads the stored values, and start() then
 * fetches the list and checks the stored choice against it. Changes go through setters that signal
 * only a real difference; writing to the store is a separate step that follows the setter. Without
 * a settings store all of it still works, but in memory only.
 */
#include "model/library_choice.h"

#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/settings_store.h"
#include "platform/tasks.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

LibraryChoice::LibraryChoice(Backend backend, SettingsStore *settings, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_settings(settings)
{
    if (!m_settings)
        return;
    m_selectedCode = m_settings->string(SettingsKeys::selectedCode);
    const QStringList favourites = m_settings->stringArray(SettingsKeys::favoriteLibraryCodes).value_or(QStringList());
    m_favoriteLibraryCodes = QSet<QString>(favourites.cbegin(), favourites.cend());
    m_recentLibraryCodes = m_settings->stringArray(SettingsKeys::recentLibraryCodes).value_or(QStringList());
}

void LibraryChoice::start()
{
    runLibraryList();
}

QString LibraryChoice::currentLibraryName() const
{
    // A choice that is not in the list, as when the list has not arrived yet, gets the same
    // placeholder as no choice at all.
    if (m_selectedCode) {
        for (const Library &library : m_libraries)
            if (TextRules::sameText(library.code, *m_selectedCode))
                return library.name;
    }
    return QCoreApplication::translate("AppModel", "未选择");
}

bool LibraryChoice::isFavoriteLibrary(const QString &code) const
{
    return m_favoriteLibraryCodes.contains(code);
}

QStringList LibraryChoice::favoriteLibraryCodeList() const
{
    // A QSet has no fixed order, so the codes are sorted to give the views the same sequence for
    // the same favourites.
    QStringList codes(m_favoriteLibraryCodes.cbegin(), m_favoriteLibraryCodes.cend());
    codes.sort();
    return codes;
}

void LibraryChoice::selectLibrary(const Library &library)
{
    setSelectedCode(library.code);
    // The chosen code moves to the front instead of appearing twice, and the oldest drops off
    // beyond five. With A B C D E stored, choosing C gives C A B D E, and choosing F gives F A B C
    // D.
    QStringList codes = m_recentLibraryCodes;
    codes.removeIf([&](const QString &code) { return TextRules::sameText(code, library.code); });
    codes.prepend(library.code);
    if (codes.size() > maxRecentLibraries)
        codes.resize(maxRecentLibraries);
    setRecentLibraryCodes(codes);
    if (m_settings)
        m_settings->setStringArray(SettingsKeys::recentLibraryCodes, m_recentLibraryCodes);
    persistSelection();
    // Sent last, so a receiver that reads this object or the store finds the new choice and the
    // new recents already in place.
    Q_EMIT libraryChosen(library);
}

void LibraryChoice::toggleFavoriteLibrary(const Library &library)
{
    QSet<QString> codes = m_favoriteLibraryCodes;
    // remove() returns false when the code was not in the set, so the insertion happens just for a
    // library that was no favourite.
    if (!codes.remove(library.code))
        codes.insert(library.code);
    setFavoriteLibraryCodes(codes);
    if (m_settings)
        m_settings->setStringArray(SettingsKeys::favoriteLibraryCodes,
                                   QStringList(m_favoriteLibraryCodes.cbegin(), m_favoriteLibraryCodes.cend()));
}

void LibraryChoice::setLibraries(const QList<Library> &libraries)
{
    if (m_libraries == libraries)
        return;
    m_libraries = libraries;
    Q_EMIT librariesChanged();
    // The name is looked up in the list, so a new list can change it while the selected code stays
    // the same.
    Q_EMIT currentLibraryNameChanged();
}

void LibraryChoice::setSelectedCode(const std::optional<QString> &code)
{
    if (m_selectedCode == code)
        return;
    m_selectedCode = code;
    Q_EMIT selectedCodeChanged();
    Q_EMIT currentLibraryNameChanged();
}

void LibraryChoice::setFavoriteLibraryCodes(const QSet<QString> &codes)
{
    if (m_favoriteLibraryCodes == codes)
        return;
    m_favoriteLibraryCodes = codes;
    Q_EMIT favoriteLibraryCodesChanged();
}

void LibraryChoice::setRecentLibraryCodes(const QStringList &codes)
{
    if (m_recentLibraryCodes == codes)
        return;
    m_recentLibraryCodes = codes;
    Q_EMIT recentLibraryCodesChanged();
}

void LibraryChoice::persistSelection()
{
    if (!m_settings)
        return;
    // Having no choice is stored as a missing key, not as an empty string.
    if (m_selectedCode)
        m_settings->setString(SettingsKeys::selectedCode, *m_selectedCode);
    else
        m_settings->remove(SettingsKeys::selectedCode);
}

QCoro::Task<> LibraryChoice::runLibraryList()
{
    // The coroutine can outlive this object, so it holds it weakly and tests the pointer after
    // each wait before touching a member. The backend is copied for the same reason.
    QPointer<LibraryChoice> self(this);
    const Backend backend = m_backend;
    co_await yieldToEventLoop();
    if (!self)
        co_return;

    QList<Library> libraries;
    std::optional<QString> failure;
    bool unreachable = false;
    try {
        libraries = co_await backend.libraries();
    } catch (const LendwiseError &error) {
        // co_await is not allowed inside a handler, and the object may be gone by now, so the
        // error is only noted here and dealt with after the pointer test.
        failure = error.description();
        unreachable = Backend::isUnreachable(error);
    }
    if (!self)
        co_return;
    // The server cannot be reached: its last list serves to choose a library; the checks made
    // there fail or are marked for themselves.
    m_keptAt.reset();
    // Only an unreachable server falls back to the kept list. Any other error is reported to the
    // reader even if a kept list exists. When there is no kept list, the failure stands as well.
    if (failure && unreachable) {
        if (auto kept = backend.keptLibraries()) {
            libraries = std::move(kept->value);
            m_keptAt = kept->savedAt;
            failure.reset();
        }
    }
    // On this path the earlier list and the stored choice stay untouched, and listLoaded() is not
    // sent.
    if (failure) {
        Q_EMIT failed(QCoreApplication::translate("AppModel", "图书馆列表加载失败：%1").arg(*failure));
        co_return;
    }

    setLibraries(libraries);
    const bool listed = m_selectedCode && std::any_of(libraries.cbegin(), libraries.cend(), [&](const Library &l) {
                            return TextRules::sameText(l.code, *m_selectedCode);
                        });
    // A choice the list no longer contains is replaced by the first library, and an empty list
    // clears it. Either result is stored, but it does not count as the reader's own choice: the
    // recents stay as they are and libraryChosen() is not sent.
    if (!listed) {
        setSelectedCode(libraries.isEmpty() ? std::nullopt : std::optional<QString>(libraries.constFirst().code));
        persistSelection();
    }
    Q_EMIT listLoaded();
}
