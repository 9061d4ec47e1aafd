/*
 * Writes notes and samples to standard error through note(), and figures straight to standard
 * output, flushed one at a time so that a reader on a pipe gets each at once.
 */
#include "bench_report.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace benchapp {

void note(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", kName, qPrintable(text));
}

// Needs at least one value. An even count averages the middle two: 9, 1, 4, 2 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void samples(const char *name, const std::vector<double> &values)
{
    QStringList texts;
    for (const double value : values)
        texts.append(QString::number(value, 'f', 1));
    note(QString::fromLatin1(name) + u" (ms): "_s + texts.join(u' '));
}

void figure(const char *name, double value, const char *unit, int decimals)
{
    std::printf("figure: %s = %.*f %s\n", name, decimals, value, unit);
    std::fflush(stdout);
}

} // namespace benchapp
