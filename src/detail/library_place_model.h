#pragma once

#include "records/records.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The chosen library's place on its card: the address, today's hours and whether it is open,
// with the address opening the desktop's map application (a geo: URI through the desktop's
// URL handler) and copied on request.
class LibraryPlaceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList libraries READ libraries WRITE setLibraries NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    // The time the opening state is for; invalid (the default) is the current time.
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString addressText READ addressText NOTIFY changed)
    Q_PROPERTY(QString hoursText READ hoursText NOTIFY changed)
    Q_PROPERTY(QString openingText READ openingText NOTIFY changed)
    Q_PROPERTY(bool canOpenMap READ canOpenMap NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)

public:
    explicit LibraryPlaceModel(QObject *parent = nullptr);

    QVariantList libraries() const { return toVariantList(m_libraries); }
    void setLibraries(const QVariantList &libraries);
    const QString &code() const { return m_code; }
    void setCode(const QString &code);
    QDateTime now() const { return m_now; }
    void setNow(const QDateTime &now);

    bool shown() const { return !addressText().isEmpty() || !hoursText().isEmpty(); }
    // "深圳福田区福中一路2001号": city and district before the street unless it names them.
    QString addressText() const;
    QString hoursText() const;
    QString openingText() const;
    bool canOpenMap() const { return mapUrl().isValid(); }
    QString accessibleName() const;
    // Built from the stored coordinates only; invalid without them.
    QUrl mapUrl() const;

    // Hands the map URI to the desktop; false when there is none or nothing took it.
    Q_INVOKABLE bool openMap();
    Q_INVOKABLE bool copyAddress();

    // For tests: what opens a URL (QDesktopServices::openUrl by default).
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_open = std::move(opener); }

Q_SIGNALS:
    void changed();

private:
    const Library *library() const;
    QDateTime currentTime() const { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); }

    QList<Library> m_libraries;
    QString m_code;
    QDateTime m_now;
    std::function<bool(const QUrl &)> m_open;
};
