/*
 * Answers what a card shows about the place of one library, picked by code from a stored list.
 * Nothing derived is kept: address, hours, opening state and map URL are worked out from the list,
 * the code and the time at each read. Setters emit changed when their value differs, which tells
 * bindings to read again. Opening the map and copying the address act on these same derived
 * values.
 */
#include "detail/library_place_model.h"

#include "places/library_places.h"
#include "platform/clipboard.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

LibraryPlaceModel::LibraryPlaceModel(QObject *parent)
    : QObject(parent)
    , m_open([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

void LibraryPlaceModel::setLibraries(const QVariantList &libraries)
{
    QList<Library> list;
    for (const QVariant &value : libraries)
        if (value.canConvert<Library>())
            list.append(value.value<Library>());
    if (list == m_libraries)
        return;
    m_libraries = list;
    Q_EMIT changed();
}

void LibraryPlaceModel::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT changed();
}

void LibraryPlaceModel::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    Q_EMIT changed();
}

// The pointer leads into m_libraries, so it must not be kept across setLibraries. It is null when
// no library has the code, and with duplicate codes the first one wins.
const Library *LibraryPlaceModel::library() const
{
    for (const Library &l : m_libraries)
        if (l.code == m_code)
            return &l;
    return nullptr;
}

QString LibraryPlaceModel::addressText() const
{
    const Library *l = library();
    if (!l || !l->address || l->address->isEmpty())
        return {};
    QString out;
    // Each part is tested by itself: an address that names the city but not the district gets the
    // district alone in front.
    for (const QString &part : {l->cityName(), l->districtName()})
        if (!part.isEmpty() && !l->address->contains(part))
            out += part;
    return out + *l->address;
}

QString LibraryPlaceModel::hoursText() const
{
    const Library *l = library();
    return l ? lendwise::places::placeTexts(*l, {}, currentTime()).todayHours : QString();
}

QString LibraryPlaceModel::openingText() const
{
    const Library *l = library();
    return l ? lendwise::places::placeTexts(*l, {}, currentTime()).openingState : QString();
}

QString LibraryPlaceModel::accessibleName() const
{
    QStringList parts;
    if (const QString a = addressText(); !a.isEmpty())
        parts.append(tr("地址：%1").arg(a));
    for (const QString &part : {hoursText(), openingText()})
        if (!part.isEmpty())
            parts.append(part);
    // The list separator, as the reader's language writes it.
    return parts.join(tr("，"));
}

QUrl LibraryPlaceModel::mapUrl() const
{
    const Library *l = library();
    if (!l)
        return {};
    const QString uri = lendwise::places::geoUri(*l);
    // Strict parsing makes a malformed URI an invalid QUrl instead of a corrected one, and
    // canOpenMap then turns false.
    return uri.isEmpty() ? QUrl() : QUrl(uri, QUrl::StrictMode);
}

bool LibraryPlaceModel::openMap()
{
    const QUrl url = mapUrl();
    // Only what we built: a geo: URI of stored numbers and the library's encoded name.
    if (!url.isValid() || url.scheme() != u"geo"_s)
        return false;
    return m_open(url);
}

bool LibraryPlaceModel::copyAddress()
{
    return copyText(addressText());
}
