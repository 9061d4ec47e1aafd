/*
 * Turns raw timings, wrk's text and the kernel's process counters into plain numbers, and prints
 * figures with three decimals.
 */
#include "bench_figures.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace lendwise::bench {

void figure(const QByteArray &name, double value, const char *unit)
{
    std::printf("figure: %s = %.3f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    // With 50 timings the median is ms[25], the upper of the middle two, and p99 is ms[49], the
    // slowest.
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.99))]};
}

double wrkMilliseconds(const QString &value, const QString &unit)
{
    const double v = value.toDouble();
    if (unit == u"us")
        return v / 1000.0;
    if (unit == u"s")
        return v * 1000.0;
    if (unit == u"m")
        return v * 60000.0;
    // Already milliseconds; an unrecognised unit also passes through unscaled.
    return v;
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces, start after the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Counting from the state field as 0, these are user and system time in clock ticks, hence the
    // division.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace lendwise::bench
