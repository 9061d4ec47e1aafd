#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

bool copyText(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (!qGuiApp)
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    // Reading back tells whether the platform took it.
    return clipboard->text() == text;
}
