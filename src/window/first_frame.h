#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqml.h>

// Whether the window has put its first frame on screen. The page builds what that frame does
// not need (the controls' style, the sections below the search box) once this turns true, so
// that their types load after the reader already sees the window.
class FirstFrame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    using QObject::QObject;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool shown() const { return m_shown; }

Q_SIGNALS:
    void windowChanged();
    void shownChanged();

private:
    void markShown();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_swapped;
    bool m_shown = false;
};
