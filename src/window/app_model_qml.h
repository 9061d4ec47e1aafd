#pragma once

#include "model/app_model.h"

#include <QtQml/qqml.h>

// The model as a QML type, for the typed properties of the views that take it; QML never
// creates one, main() does.
struct AppModelForeign
{
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("the model is built by the application")
};

// The model's parts, for the typed properties of the views that take one.
struct ShelvesForeign
{
    Q_GADGET
    QML_FOREIGN(Shelves)
    QML_NAMED_ELEMENT(Shelves)
    QML_UNCREATABLE("a part of the application's model")
};

struct RecommendationsForeign
{
    Q_GADGET
    QML_FOREIGN(Recommendations)
    QML_NAMED_ELEMENT(Recommendations)
    QML_UNCREATABLE("a part of the application's model")
};

struct UpdateCheckForeign
{
    Q_GADGET
    QML_FOREIGN(UpdateCheck)
    QML_NAMED_ELEMENT(UpdateCheck)
    QML_UNCREATABLE("a part of the application's model")
};

struct LibraryChoiceForeign
{
    Q_GADGET
    QML_FOREIGN(LibraryChoice)
    QML_NAMED_ELEMENT(LibraryChoice)
    QML_UNCREATABLE("a part of the application's model")
};

struct HoldingsCheckForeign
{
    Q_GADGET
    QML_FOREIGN(HoldingsCheck)
    QML_NAMED_ELEMENT(HoldingsCheck)
    QML_UNCREATABLE("a part of the application's model")
};

struct SearchSessionForeign
{
    Q_GADGET
    QML_FOREIGN(SearchSession)
    QML_NAMED_ELEMENT(SearchSession)
    QML_UNCREATABLE("a part of the application's model")
};
