/*
 * Carries the cover repository on the QML engine as a dynamic property, so that code holding a QML
 * object can look it up.
 */
#include "covers/cover_views.h"

#include "covers/cover_image_repository.h"

#include <QPointer>
#include <QQmlEngine>

namespace {
constexpr char repositoryProperty[] = "_lendwise_cover_repository";
}

void installCoverViews(QQmlEngine *engine, CoverImageRepository *repository)
{
    engine->setProperty(repositoryProperty, QVariant::fromValue(QPointer<QObject>(repository)));
}

CoverImageRepository *coverRepositoryFor(const QObject *object)
{
    const QQmlEngine *engine = qmlEngine(object);
    if (!engine)
        return nullptr;
    // The QPointer reads null once the repository is destroyed, and the result is then null too.
    return qobject_cast<CoverImageRepository *>(engine->property(repositoryProperty).value<QPointer<QObject>>());
}
