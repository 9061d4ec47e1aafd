#pragma once

#include <QQuickItem>

// The item named `name` under `root` in the visual tree. Delegates and popup contents hang off
// the visual tree, not always off the QObject tree, so findChild() can miss them.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}
