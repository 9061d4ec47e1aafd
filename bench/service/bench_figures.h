#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// How the server benchmarks report: "figure: NAME = VALUE UNIT" lines on standard output, the
// median and 99th percentile of a run of timings, and wrk's latencies in milliseconds.
namespace lendwise::bench {

void figure(const QByteArray &name, double value, const char *unit);

struct Stats
{
    double median, p99;
};

// Of milliseconds; `ms` must not be empty.
Stats stats(std::vector<double> ms);

// A latency as wrk prints it, a number and "us", "ms", "s" or "m".
double wrkMilliseconds(const QString &value, const QString &unit);

// CPU seconds a process has used so far, user and system, its finished threads included.
double processCpuSeconds(qint64 pid);

} // namespace lendwise::bench
