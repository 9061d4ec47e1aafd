/*
 * Decides on reduced motion: an environment value of 1 or 0 wins, otherwise an optional reader is
 * asked.
 */
#include "platform/motion.h"

using namespace Qt::StringLiterals;

bool reduceMotion(const QProcessEnvironment &environment, const AnimationsSettingReader &readAnimationsEnabled)
{
    const QString forced = environment.value(u"LENDWISE_REDUCE_MOTION"_s);
    if (forced == u"1"_s)
        return true;
    if (forced == u"0"_s)
        return false;
    // An empty reader is not called, and without an answer motion stays full.
    const std::optional<bool> enabled = readAnimationsEnabled ? readAnimationsEnabled() : std::nullopt;
    return enabled.has_value() && !*enabled;
}

bool reduceMotion(const QProcessEnvironment &environment)
{
    return reduceMotion(environment, {});
}
