#pragma once

class QObject;
class QQmlEngine;
class CoverImageRepository;

// Wires the Lendwise.Covers QML module of this engine to the process's one repository. Call it
// before loading QML that shows covers; views created without it show only placeholders.
void installCoverViews(QQmlEngine *engine, CoverImageRepository *repository);

// The repository installed for the engine that created `object`, or null.
CoverImageRepository *coverRepositoryFor(const QObject *object);
