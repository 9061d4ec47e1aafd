#pragma once

#include <QString>

// Puts `text` on the system clipboard as plain text and reports whether it is there now.
// An empty text is refused and leaves the clipboard as it was.
bool copyText(const QString &text);
