/*
 * Registers the model's classes with QML through small wrapper structs, so that the classes' own
 * headers need no QML include. Each wrapper names one class as its foreign type and gives it the
 * name the views use.
 */
#pragma once

#include "model/app_model.h"

#include <QtQml/qqml.h>

// The model's root and its parts as QML types, for the views' typed properties; QML never
// creates one, main() (or a test) does. A new part is registered here as well.

struct AppModelForeign
{
    // Q_GADGET gives the wrapper the meta-object that the QML macros write their registration
    // into. The text in QML_UNCREATABLE is the error shown when a QML document tries to
    // instantiate the type.
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("built by the application with its model")
};

struct SearchSessionForeign
{
    Q_GADGET
    QML_FOREIGN(SearchSession)
    QML_NAMED_ELEMENT(SearchSession)
    QML_UNCREATABLE("built by the application with its model")
};

struct HoldingsCheckForeign
{
    // The name is spelled out with QML_NAMED_ELEMENT because a plain QML_ELEMENT would register
    // the type under the wrapper's name, HoldingsCheckForeign.
    Q_GADGET
    QML_FOREIGN(HoldingsCheck)
    QML_NAMED_ELEMENT(HoldingsCheck)
    QML_UNCREATABLE("built by the application with its model")
};

struct LibraryChoiceForeign
{
    Q_GADGET
    QML_FOREIGN(LibraryChoice)
    QML_NAMED_ELEMENT(LibraryChoice)
    QML_UNCREATABLE("built by the application with its model")
};

struct ShelvesForeign
{
    Q_GADGET
    QML_FOREIGN(Shelves)
    QML_NAMED_ELEMENT(Shelves)
    QML_UNCREATABLE("built by the application with its model")
};

struct RecommendationsForeign
{
    Q_GADGET
    QML_FOREIGN(Recommendations)
    QML_NAMED_ELEMENT(Recommendations)
    QML_UNCREATABLE("built by the application with its model")
};

struct UpdateCheckForeign
{
    Q_GADGET
    QML_FOREIGN(UpdateCheck)
    QML_NAMED_ELEMENT(UpdateCheck)
    QML_UNCREATABLE("built by the application with its model")
};

struct WatchListForeign
{
    Q_GADGET
    QML_FOREIGN(WatchList)
    QML_NAMED_ELEMENT(WatchList)
    QML_UNCREATABLE("built by the application with its model")
};

struct PlacesForeign
{
    Q_GADGET
    QML_FOREIGN(Places)
    QML_NAMED_ELEMENT(Places)
    QML_UNCREATABLE("built by the application with its model")
};
