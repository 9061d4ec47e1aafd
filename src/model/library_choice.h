#pragma once

#include "records/records.h"
#include "server/backend.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <optional>

class SettingsStore;

// The libraries the server knows, the one the reader checks at, and the reader's favourite and
// recently chosen ones. The choice, the favourites and the recents survive a restart.
class LibraryChoice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList libraries READ libraryValues NOTIFY librariesChanged)
    Q_PROPERTY(QString selectedCode READ selectedCodeText NOTIFY selectedCodeChanged)
    Q_PROPERTY(QStringList favoriteLibraryCodes READ favoriteLibraryCodeList NOTIFY favoriteLibraryCodesChanged)
    Q_PROPERTY(QStringList recentLibraryCodes READ recentLibraryCodes NOTIFY recentLibraryCodesChanged)
    // Derived: the chosen library's listed name, "未选择" while there is none.
    Q_PROPERTY(QString currentLibraryName READ currentLibraryName NOTIFY currentLibraryNameChanged)

public:
    static constexpr qsizetype maxRecentLibraries = 5;

    LibraryChoice(Backend backend, SettingsStore *settings, QObject *parent = nullptr);

    // Queues the request for the list; none is sent before the caller returns to the event loop.
    void start();

    const QList<Library> &libraries() const { return m_libraries; }
    // The list is the server's kept answer from that moment (it could not be reached); none
    // for a list it has just given.
    const std::optional<QDateTime> &keptAt() const { return m_keptAt; }
    const std::optional<QString> &selectedCode() const { return m_selectedCode; }
    const QSet<QString> &favoriteLibraryCodes() const { return m_favoriteLibraryCodes; }
    const QStringList &recentLibraryCodes() const { return m_recentLibraryCodes; }
    QString currentLibraryName() const;

    Q_INVOKABLE bool isFavoriteLibrary(const QString &code) const;
    // The reader chose `library`: it becomes the chosen one and the most recent, both stored.
    Q_INVOKABLE void selectLibrary(const Library &library);
    Q_INVOKABLE void toggleFavoriteLibrary(const Library &library);

    QVariantList libraryValues() const { return toVariantList(m_libraries); }
    QString selectedCodeText() const { return m_selectedCode.value_or(QString()); }
    QStringList favoriteLibraryCodeList() const;

Q_SIGNALS:
    void librariesChanged();
    void selectedCodeChanged();
    void favoriteLibraryCodesChanged();
    void recentLibraryCodesChanged();
    void currentLibraryNameChanged();
    // After selectLibrary() has stored the reader's choice.
    void libraryChosen(const Library &library);
    // The list has arrived and the choice has been checked against it.
    void listLoaded();
    // The list could not be loaded; `message` is the reader's text.
    void failed(const QString &message);

protected:
    // Each notifies only on a real change. Protected for the views' tests, which set the list
    // and the choice without a server.
    void setLibraries(const QList<Library> &libraries);
    void setSelectedCode(const std::optional<QString> &code);
    void setFavoriteLibraryCodes(const QSet<QString> &codes);
    void setRecentLibraryCodes(const QStringList &codes);

private:
    void persistSelection();
    QCoro::Task<> runLibraryList();

    Backend m_backend;
    SettingsStore *m_settings;
    QList<Library> m_libraries;
    std::optional<QDateTime> m_keptAt;
    std::optional<QString> m_selectedCode;
    QSet<QString> m_favoriteLibraryCodes;
    QStringList m_recentLibraryCodes;
};
