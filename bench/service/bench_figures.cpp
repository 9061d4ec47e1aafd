#include "bench_figures.h"

#include <algorithm>
#include <cstdio>

namespace lendwise::bench {

void figure(const QByteArray &name, double value, const char *unit)
{
    std::printf("figure: %s = %.3f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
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
    return v;
}

} // namespace lendwise::bench
