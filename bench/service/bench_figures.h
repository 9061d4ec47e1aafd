#pragma once

#include <QByteArray>

#include <vector>

// How the server benchmarks report: "figure: NAME = VALUE UNIT" lines on standard output and
// the median and 99th percentile of a run of timings.
namespace lendwise::bench {

void printFigure(const QByteArray &name, double value, const char *unit);

struct Stats
{
    double median, p99;
};

// Of milliseconds; `ms` must not be empty.
Stats stats(std::vector<double> ms);

} // namespace lendwise::bench
