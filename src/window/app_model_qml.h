#pragma once

#include "model/app_model.h"

#include <QtQml/qqml.h>

// The model as a QML type, for its MoveDirection enum and typed properties; QML never creates
// one, main() does.
struct AppModelForeign
{
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("the model is built by the application")
};

struct WatchListForeign
{
    Q_GADGET
    QML_FOREIGN(WatchList)
    QML_NAMED_ELEMENT(WatchList)
    QML_UNCREATABLE("the watch list is built by the application")
};
