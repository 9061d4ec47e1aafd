// The library chooser with 2,000 libraries and the reader's position known: each keystroke in
// its filter re-filters and re-sorts the list (favourites, then by distance) and the window
// paints it. The figure is the median from setting the field's text to the frame that shows
// the new list. Prints "figure: NAME = VALUE UNIT" lines.

#include "detail/detail_environment.h"
#include "detail/library_selector_model.h"
#include "model/library_choice.h"
#include "model/places.h"
#include "places/library_places.h"
#include "platform/palette.h"
#include "platform/timing.h"
#include "window/icons/colors.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lendwise_DetailPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_IconsPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_CoversPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_ModelPlugin)

using namespace Qt::StringLiterals;

namespace {

constexpr int kLibraries = 2000;
// With 16 queries this makes two whole passes and the first eight queries once more.
constexpr int kRounds = 40;

// The reader's place, known: a position in 深圳.
class BenchPlaces : public Places
{
public:
    BenchPlaces()
        : Places(nullptr, nullptr)
    {
    }
    void put(const lendwise::places::ReaderPlace &place) { setPlace(place); }
};

// The library choice without a server: the list, favourites, recents and the choice as given.
class BenchLibraries : public LibraryChoice
{
public:
    BenchLibraries()
        : LibraryChoice(Backend(QUrl(), nullptr), nullptr)
    {
    }
    // The favourites become a set, so their order and duplicates are dropped; the recents stay an
    // ordered list.
    void put(const QList<Library> &libraries, const QStringList &favorites, const QStringList &recents,
             const QString &chosen)
    {
        setLibraries(libraries);
        setFavoriteLibraryCodes(QSet<QString>(favorites.begin(), favorites.end()));
        setRecentLibraryCodes(recents);
        setSelectedCode(chosen);
    }
};

QList<Library> cityNetwork()
{
    // The fixed seed gives the same positions in every run, so figures from different runs sort
    // the same data.
    QRandomGenerator rng(20270104);
    const QStringList districts{u"福田区"_s, u"南山区"_s, u"罗湖区"_s, u"宝安区"_s, u"龙岗区"_s,
                                u"龙华区"_s, u"坪山区"_s, u"光明区"_s, u"盐田区"_s, u"大鹏新区"_s};
    const QStringList kinds{u"图书馆"_s, u"分馆"_s, u"自助图书馆"_s, u"社区阅览室"_s, u"书房"_s};
    const QStringList hours{u"Tu-Su 09:00-21:00; Mo off"_s, u"Mo-Su 09:00-21:00"_s,
                            u"Mo-Fr 09:00-12:00,14:00-17:30; Sa,Su 09:00-17:00"_s, u"24/7"_s};
    QList<Library> out;
    for (int i = 0; i < kLibraries; ++i) {
        const QString district = districts[i % districts.size()];
        // Library 12, for example, is L12, 罗湖第12自助图书馆: district 2 without its last character, the
        // index, then kind 2. Each district holds 200 libraries, all of one kind, because the ten
        // districts are a multiple of the five kinds.
        Library l{u"L"_s + QString::number(i),
                  QString(district.chopped(1) + u"第"_s + QString::number(i) + kinds[i % kinds.size()])};
        l.region = LibraryRegion{u"广东省"_s, u"深圳"_s, district, std::nullopt};
        // Scatters the libraries over a box of 0.3 by 0.5 degrees that contains the reader's
        // position set in main().
        l.location = LibraryLocation{22.45 + rng.generateDouble() * 0.3, 113.8 + rng.generateDouble() * 0.5};
        l.openingHours = hours[i % hours.size()];
        out.append(l);
    }
    return out;
}

// Waits for the window's next frame after `change`; the milliseconds from the change to it.
double toFrame(QQuickWindow *window, const std::function<void()> &change)
{
    QEventLoop loop;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    // Ends the wait if no frame comes. The caller is not told: the sample is then simply about
    // 5000 ms. The loop is the timer's context, so a late timer cannot fire into a loop that is
    // gone.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    change();
    // Asks for a frame even when the change leaves nothing to repaint; otherwise such a change
    // would wait for the time-out.
    window->requestUpdate();
    loop.exec();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    return ms;
}

// Depth first through the visual children, with the root itself included.
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

double median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
    // upper of the two middle values: index 20 of 40.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables must be set before the QGuiApplication and the first window read them. The
    // software renderer is forced, while a platform chosen by the caller is kept.
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    Colors colors(ColorScheme::Light);
    installColors(&engine, &colors);
    installDetailViews(&engine, Timing{}, true);

    BenchPlaces places;
    lendwise::places::ReaderPlace here;
    here.position = lendwise::places::GeoPoint{22.5431, 114.0579};
    places.put(here);
    BenchLibraries libraries;
    const QList<Library> network = cityNetwork();
    libraries.put(network, {u"L7"_s, u"L1500"_s, u"L42"_s}, {u"L3"_s, u"L9"_s}, u"L3"_s);
    // Context properties have to exist before the component is created, since its bindings look
    // these names up. The engine does not own the objects.
    engine.rootContext()->setContextProperty(u"benchLibraries"_s, &libraries);
    engine.rootContext()->setContextProperty(u"benchPlaces"_s, &places);

    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import Lendwise.Detail
ApplicationWindow {
    visible: true
    width: 900
    height: 700
    font.family: "Noto Sans CJK SC"
    LibrarySelector { objectName: "selector"; libraries: benchLibraries; places: benchPlaces; x: 200; y: 10 }
}
)"),
                      QUrl(u"qrc:/bench_selector.qml"_s));
    // Declared after the engine and the objects its bindings use, so the window is destroyed
    // before them.
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickItem *selector = findNamed(window->contentItem(), u"selector"_s);
    // A popup is a QObject but not an item, so the search through visual children would miss it.
    QObject *popover = root->findChild<QObject *>(u"librarySelectorPopover"_s);
    if (!selector || !popover)
        return 1;
    // The time returned is dropped, which keeps the cost of opening out of the samples.
    toFrame(window, [&] { QMetaObject::invokeMethod(popover, "open"); });
    QElapsedTimer wait;
    wait.start();
    QQuickItem *field = nullptr;
    // The field may not exist yet after the first frame, so events are processed until it turns up
    // or ten seconds pass.
    while (!field && wait.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        field = findNamed(window->contentItem(), u"librarySearchField"_s);
        if (!field)
            if (QQuickItem *overlay = window->contentItem()->parentItem())
                field = findNamed(overlay, u"librarySearchField"_s);
    }
    if (!field) {
        std::fprintf(stderr, "the popover's filter field did not appear\n");
        return 1;
    }

    // Keystrokes as a reader types them: growing, shrinking, pinyin and districts.
    const QStringList queries{u"福"_s, u"福田"_s, u"福"_s, QString(), u"n"_s, u"ns"_s, u"nanshan"_s, QString(),
                              u"图书馆"_s, u"分馆"_s, u"第1"_s, u"第12"_s, QString(), u"龙"_s, u"龙华"_s, u"书房"_s};
    std::vector<double> painted;
    std::vector<double> modelOnly;
    for (int round = 0; round < kRounds; ++round) {
        // Neighbouring queries differ, also from the last back to the first, so every round really
        // changes the text. The sizes vary too: 第1 occurs in 1,111 of the generated names, 第12 in
        // 111.
        const QString q = queries[round % queries.size()];
        painted.push_back(toFrame(window, [&] { field->setProperty("text", q); }));
    }
    // The model's part alone, for comparison: filter, order and rows without the view.
    LibrarySelectorModel bare;
    bare.setLibraries(libraries.libraryValues());
    bare.setFavoriteCodes(libraries.favoriteLibraryCodeList());
    bare.setReaderPlace(places.placeValue());
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // Odd rounds add a space, so round 3 passes a single space where the painted pass set an
        // empty text. Only work done before setQuery() returns is counted.
        bare.setQuery(queries[round % queries.size()] + (round % 2 ? u" "_s : QString()));
        modelOnly.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("figure: selector_sort_and_filter_2000_ms = %.2f ms\n", median(painted));
    // Dereferencing the maximum needs at least one sample, which kRounds guarantees.
    std::printf("figure: selector_sort_and_filter_2000_worst_ms = %.2f ms\n",
                *std::max_element(painted.begin(), painted.end()));
    std::printf("figure: selector_model_filter_2000_ms = %.2f ms\n", median(modelOnly));
    return 0;
}
