#pragma once

// Static QML modules register only when imported by the linking binary; include this in one
// .cpp of every executable that loads the window.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lendwise_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_IconsPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_CoversPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_DetailPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_ModelPlugin)
