#include "window/icons/symbols.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// ".fill" symbols use our filled variants of the outline icons.
constexpr std::array<std::pair<QStringView, QStringView>, 24> kSymbols{{
    {u"house", u"house"},
    {u"magnifyingglass", u"search"},
    {u"building.columns", u"landmark"},
    {u"star", u"star"},
    {u"star.fill", u"star-fill"},
    {u"heart", u"heart"},
    {u"heart.fill", u"heart-fill"},
    {u"clock", u"clock"},
    {u"clock.arrow.circlepath", u"history"},
    {u"chevron.down", u"chevron-down"},
    {u"arrow.clockwise", u"rotate-cw"},
    {u"arrow.up.right.square", u"square-arrow-out-up-right"},
    {u"xmark.circle.fill", u"circle-x-fill"},
    {u"doc.on.doc", u"copy"},
    {u"checkmark", u"check"},
    {u"wifi.exclamationmark", u"wifi-off"},
    {u"bolt.horizontal.circle", u"zap"},
    {u"books.vertical", u"library"},
    {u"sparkle.magnifyingglass", u"text-search"},
    {u"line.3.horizontal.decrease.circle", u"list-filter"},
    {u"exclamationmark.triangle", u"triangle-alert"},
    // The small progress spinner (the system draws its own; we need a picture).
    {u"progress.spinner", u"loader-circle"},
    // Spelled the Lucide way too, for callers that think in Lucide names.
    {u"search", u"search"},
    {u"landmark", u"landmark"},
}};

} // namespace

QString lucideIconName(QStringView symbol)
{
    for (const auto &[name, lucide] : kSymbols) {
        if (name == symbol)
            return lucide.toString();
    }
    return {};
}

QString symbolResourcePath(QStringView symbol)
{
    const QString name = lucideIconName(symbol);
    if (name.isEmpty())
        return {};
    return u":/qt-project.org/imports/Lendwise/Icons/"_s + name + u".svg"_s;
}

QUrl symbolUrl(QStringView symbol)
{
    const QString path = symbolResourcePath(symbol);
    if (path.isEmpty())
        return {};
    return QUrl(u"qrc"_s + path);
}
