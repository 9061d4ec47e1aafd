#pragma once

// Stand-ins for the web catalogues: a loopback HTTP server answering each family's
// requests with the shared sample answers (opac/), and with invented answers of the
// described shapes for LibStar and tcc-opac. Used by the tests, the benchmark and
// scripts/run-with-opac-standin.sh.

#include "loopback_server.h"

#include <QByteArray>
#include <QString>

// A sample answer from opac/ ("interlib/holding.json").
QByteArray sample(const QString &name);
CannedReply html(const QByteArray &body, int status = 200);

// One family's happy path for the book 星河渡口 (ISBN 9787998800126) on `server`, under
// the usual paths: /opac (interlib), /uopac (libsys), /prod-api (ilas), /find (libstar),
// /api/tcc-opac/SEG (tcc-opac). The families' paths do not overlap: one server can serve all.
void serveOpacFamily(LoopbackServer &server, const QString &family);
void serveOpacFamilies(LoopbackServer &server);

extern const QByteArray kLibstarSearch, kLibstarItems, kTccToken, kTccSearch, kTccHoldings;
