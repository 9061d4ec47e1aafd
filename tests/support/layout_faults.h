#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

#include <algorithm>

// Layout faults a reader sees at a large desktop font: a text cut by the box it was given, a
// text running out of a panel, two texts drawn over each other, an elided text whose whole
// wording no screen reader can reach. The checks read only the items' geometry and text
// properties, so that they hold for every view without knowing it.
namespace LayoutFaults {

inline bool isTextItem(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput");
}

inline bool shows(const QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0;
}

// A cover stand-in is a picture of a cover: its title is drawn to the cover, not laid out.
inline bool isPicture(const QQuickItem *item)
{
    return QByteArray(item->metaObject()->className()).startsWith("BookPlaceholder");
}

inline QString quoted(const QString &text)
{
    QString line = text.simplified();
    if (line.size() > 40)
        line = line.left(39) + u'…';
    return QStringLiteral("“") + line + QStringLiteral("”");
}

// Where a text's glyphs land, in its own coordinates: the laid-out text (padding included),
// placed in its box by its alignment. Wider or taller than the box where the text does not
// fit and is neither wrapped nor elided.
inline QRectF paintedBox(const QQuickItem *text)
{
    if (text->inherits("QQuickTextInput"))
        return QRectF(0, 0, text->width(), text->height());
    const qreal width = text->property("contentWidth").toReal() + text->property("leftPadding").toReal()
        + text->property("rightPadding").toReal();
    const qreal height = text->property("contentHeight").toReal() + text->property("topPadding").toReal()
        + text->property("bottomPadding").toReal();
    const int horizontal = text->property("horizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    qreal x = 0;
    if (horizontal & Qt::AlignRight)
        x = text->width() - width;
    else if (horizontal & Qt::AlignHCenter)
        x = (text->width() - width) / 2;
    qreal y = 0;
    if (vertical & Qt::AlignBottom)
        y = text->height() - height;
    else if (vertical & Qt::AlignVCenter)
        y = (text->height() - height) / 2;
    return QRectF(x, y, width, height);
}

inline QRectF sceneBox(const QQuickItem *item, const QRectF &box)
{
    return item->mapRectToScene(box);
}

struct Finder
{
    QStringList faults;
    // Names and descriptions a screen reader finds.
    QStringList reachable;

    bool isReachable(const QString &text) const
    {
        return std::any_of(reachable.cbegin(), reachable.cend(),
                           [&](const QString &name) { return name.contains(text.simplified()); });
    }

    void checkText(const QQuickItem *text)
    {
        const QString content = text->property("text").toString();
        const QRectF painted = paintedBox(text);
        // Wider than its box, or taller: the text was given less room than it takes.
        if (painted.width() > text->width() + 0.5 || painted.height() > text->height() + 0.5) {
            faults.append(QStringLiteral("%1 needs %2×%3 and has %4×%5")
                              .arg(quoted(content))
                              .arg(painted.width(), 0, 'f', 0)
                              .arg(painted.height(), 0, 'f', 0)
                              .arg(text->width(), 0, 'f', 0)
                              .arg(text->height(), 0, 'f', 0));
        }
        if (text->property("truncated").toBool() && !isReachable(content))
            faults.append(QStringLiteral("%1 is elided and no accessible name says it whole").arg(quoted(content)));

        // Inside every box around it, up to the scrolling area it lies in.
        const QRectF inScene = sceneBox(text, painted);
        for (const QQuickItem *outer = text->parentItem(); outer; outer = outer->parentItem()) {
            if (outer->parentItem() && outer->parentItem()->inherits("QQuickFlickable"))
                break;
            // What a clipping box hides below its edge it hides on purpose (a folded text).
            const bool clips = outer->clip();
            // An application window's content area leaves out its header, which is still inside
            // the window.
            if (outer->inherits("QQuickContentItem") && outer->parentItem())
                continue;
            const QRectF box = sceneBox(outer, QRectF(0, 0, outer->width(), outer->height()));
            const bool wide = outer->width() > 0;
            const bool tall = outer->height() > 0;
            if ((wide && (inScene.left() < box.left() - 0.5 || inScene.right() > box.right() + 0.5))
                || (tall && !clips && (inScene.top() < box.top() - 0.5 || inScene.bottom() > box.bottom() + 0.5))) {
                faults.append(
                    QStringLiteral("%1 runs out of %2 (%3,%4 %5×%6 in %7,%8 %9×%10)")
                        .arg(quoted(content))
                        .arg(QString::fromLatin1(outer->metaObject()->className()) + u' ' + outer->objectName())
                        .arg(inScene.x(), 0, 'f', 0)
                        .arg(inScene.y(), 0, 'f', 0)
                        .arg(inScene.width(), 0, 'f', 0)
                        .arg(inScene.height(), 0, 'f', 0)
                        .arg(box.x(), 0, 'f', 0)
                        .arg(box.y(), 0, 'f', 0)
                        .arg(box.width(), 0, 'f', 0)
                        .arg(box.height(), 0, 'f', 0));
                break;
            }
            if (clips)
                break;
        }
    }

    struct Painted
    {
        QString text;
        QRectF box;
    };

    // The texts painted under `item`; texts under two different children must not meet.
    // `shown` is the part of the scene the clipping boxes around `item` leave visible.
    QList<Painted> walk(const QQuickItem *item, QRectF shown)
    {
        QList<Painted> all;
        if (!shows(item) || isPicture(item))
            return all;
        if (item->clip())
            shown &= sceneBox(item, QRectF(0, 0, item->width(), item->height()));
        if (isTextItem(item)) {
            const QString content = item->property("text").toString();
            const QRectF box = sceneBox(item, paintedBox(item)) & shown;
            // A text scrolled out of sight is not drawn.
            if (!content.isEmpty() && !box.isEmpty()) {
                checkText(item);
                all.append({content, box});
            }
        }
        const bool scrolls = item->inherits("QQuickFlickable");
        const QList<QQuickItem *> children = item->childItems();
        for (const QQuickItem *child : children) {
            QList<Painted> texts = walk(child, shown);
            // Popups lie over the page by design; a scrolled area's texts may pass under its edges.
            const bool above = child->inherits("QQuickOverlay") || child->inherits("QQuickPopupItem");
            if (!above && !scrolls) {
                for (const Painted &mine : std::as_const(texts)) {
                    for (const Painted &other : std::as_const(all)) {
                        const QRectF both = mine.box.intersected(other.box);
                        if (both.width() > 0.5 && both.height() > 0.5)
                            faults.append(QStringLiteral("%1 overlaps %2").arg(quoted(mine.text), quoted(other.text)));
                    }
                }
            }
            if (!above)
                all.append(texts);
        }
        return all;
    }
};

// The names, descriptions and values of the shown elements of the window's accessibility tree.
inline void collectReachable(QAccessibleInterface *element, QStringList &texts, int depth)
{
    if (!element || depth > 64 || element->state().invisible)
        return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        const QString text = element->text(kind);
        if (!text.isEmpty())
            texts.append(text.simplified());
    }
    for (int i = 0; i < element->childCount(); ++i)
        collectReachable(element->child(i), texts, depth + 1);
}

inline QStringList reachableTexts(QQuickWindow *window)
{
    QStringList texts;
    collectReachable(QAccessible::queryAccessibleInterface(window), texts, 0);
    return texts;
}

// Every fault under `root`, one line each; `reachable` holds what a screen reader can find.
inline QStringList find(const QQuickItem *root, const QStringList &reachable)
{
    Finder finder;
    finder.reachable = reachable;
    finder.walk(root, sceneBox(root, QRectF(0, 0, root->width(), root->height())));
    finder.faults.removeDuplicates();
    return finder.faults;
}

// Every fault in the window.
inline QStringList find(QQuickWindow *window)
{
    return find(window->contentItem(), reachableTexts(window));
}

} // namespace LayoutFaults
