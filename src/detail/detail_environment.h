#pragma once

#include "platform/timing.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The durations the detail views animate with and the sheet's first tint; every other colour
// comes from Colors. One per engine; the
// engine's owner decides the timing (tests shorten it) through installDetailViews().
class DetailEnvironment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int copyFeedback READ copyFeedback CONSTANT)
    Q_PROPERTY(int accentFade READ accentFade CONSTANT)
    Q_PROPERTY(int introFold READ introFold CONSTANT)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
    Q_PROPERTY(QColor accentGreen READ accentGreen CONSTANT)

public:
    DetailEnvironment(const Timing &timing, bool reduceMotion, QObject *parent = nullptr);

    static DetailEnvironment *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    int copyFeedback() const { return int(m_timing.copyFeedback.count()); }
    int accentFade() const { return int(m_timing.accentFade.count()); }
    int introFold() const { return int(m_timing.introFold.count()); }
    bool reduceMotion() const { return m_reduceMotion; }
    static QColor accentGreen();

private:
    Timing m_timing;
    bool m_reduceMotion;
};

// Gives the engine's detail views their timing and the reduced-motion setting. Call before
// the first detail view is created; without it they use the product's defaults.
void installDetailViews(QQmlEngine *engine, const Timing &timing, bool reduceMotion);
