#pragma once

#include <chrono>

// Every timer and time limit of the application in one table, so that tests can shorten them
// by injecting another table; the product always uses these defaults.
struct Timing
{
    using ms = std::chrono::milliseconds;

    // Request time-outs (inactivity limits) of the server client and the cover download.
    ms librariesTimeout{15'000};
    ms recommendationsTimeout{15'000};
    ms suggestionsTimeout{8'000};
    ms versionTimeout{8'000};
    ms postTimeout{45'000};
    ms coverDownloadTimeout{20'000};

    // Model.
    ms suggestionDebounce{250};
    ms staleSearchRefresh{4'000};
    ms queryRetry{450};
    // The other libraries' checks wait for the chosen library's answer at most this long.
    ms nearbyHold{300};
    ms recommendationRefresh{120'000};
    ms coverWarmupFirst{1'500};
    ms coverWarmupPeriod{1'800'000};
    // Watched books are checked every round, each round later or earlier by a random offset of
    // up to the jitter, so that readers' rounds spread out instead of meeting at the server.
    ms watchRound{1'800'000};
    ms watchJitter{300'000};
    // The one retry of a watched book's check at one library.
    ms watchRetry{5'000};

    // Views.
    ms copyFeedback{1'500};
    ms scrollToTop{250};
    ms accentFade{350};
    ms introFold{220};
    ms skeletonPulse{850};
    // A search answered within this time shows its results in the next frame, with no skeleton
    // frame before them.
    ms skeletonDelay{100};
};
