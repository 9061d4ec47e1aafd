// The costs the kept answers put on the GUI thread: a save after every answer of the server
// (in a full store, so that each save also lets one go), a load when the server cannot be
// reached, and the scan of a full folder when the application starts. Medians of many runs.

#include "server/answer_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("figure: %s = %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"answers"_s);
    const QByteArray answer(24 * 1024, 'x'); // a search answer of about 20 editions

    std::vector<double> saves;
    std::vector<double> loads;
    {
        AnswerStore store(path);
        // Full first: every measured save lets the least recently used answer go.
        for (int i = 0; i < 200; ++i)
            store.save(u"fill-%1"_s.arg(i), answer);
        QElapsedTimer timer;
        for (int i = 0; i < 300; ++i) {
            timer.start();
            store.save(u"key-%1"_s.arg(i), answer);
            saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        for (int i = 100; i < 300; ++i) {
            timer.start();
            const auto kept = store.load(u"key-%1"_s.arg(i));
            loads.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!kept)
                return 1;
        }
        figure("answer_store_entries", double(store.count()), "answers");
        figure("answer_store_bytes", double(store.bytes()) / (1024 * 1024), "MiB");
    }
    std::vector<double> opens;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        const AnswerStore store(path);
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    figure("answer_store_save_24k_median", median(saves), "ms");
    figure("answer_store_save_24k_max", *std::max_element(saves.begin(), saves.end()), "ms");
    figure("answer_store_load_24k_median", median(loads), "ms");
    figure("answer_store_open_full_median", median(opens), "ms");
    return 0;
}
