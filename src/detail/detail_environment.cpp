/*
 * Hands each QML engine its detail settings object. installDetailViews() stores a configured one
 * on the engine, and create(), the singleton factory, returns that or builds one from the default
 * timing and the global reduceMotion().
 */
#include "detail/detail_environment.h"

#include "platform/motion.h"

#include <QQmlEngine>

namespace {

// The engine keeps the settings as a dynamic property until the singleton is first made.
constexpr char kTimingProperty[] = "_lendwiseDetailEnvironment";

} // namespace

DetailEnvironment::DetailEnvironment(const Timing &timing, bool reduceMotion, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
    , m_reduceMotion(reduceMotion)
{
}

DetailEnvironment *DetailEnvironment::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    if (auto *installed = qmlEngine->property(kTimingProperty).value<DetailEnvironment *>()) {
        // The object is a child of the engine, which deletes it; C++ ownership keeps QML from
        // deleting it as well.
        QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
        return installed;
    }
    return new DetailEnvironment(Timing{}, ::reduceMotion());
}

QColor DetailEnvironment::accentGreen()
{
    return QColor::fromRgbF(0.2f, 0.49f, 0.3f, 1.0f);
}

void installDetailViews(QQmlEngine *engine, const Timing &timing, bool reduceMotion)
{
    auto *environment = new DetailEnvironment(timing, reduceMotion, engine);
    engine->setProperty(kTimingProperty, QVariant::fromValue(environment));
}
