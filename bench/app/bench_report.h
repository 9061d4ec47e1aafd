// How the application benchmarks report: notes on standard error, figures on standard output,
// medians of their samples.
#pragma once

#include <QString>

#include <vector>

namespace benchapp {

// The benchmark's own name, the prefix of its notes; each benchmark defines it.
extern const char *const kName;

// A line on standard error, so that standard output holds only figures.
void note(const QString &text);

double median(std::vector<double> values);

// Every sample on standard error, so that a median can be judged by its spread.
void samples(const char *name, const std::vector<double> &values);

// "figure: NAME = VALUE UNIT" on standard output.
void figure(const char *name, double value, const char *unit, int decimals = 2);

} // namespace benchapp
