#pragma once

#include "app/app_export.h"

#include <functional>

// Whether the media system has somewhere to play sound: it asks for the sink
// a player would get. The media system falls back to a sink that drops the
// sound when no sound server or device answers, and a player then "plays"
// in silence; a user is told instead.
class APP_EXPORT QALSoundOutput {
public:
    enum class Answer {
        usable,  // a sound server or device took the sink
        none,    // nothing did: the sound would be dropped
        unknown, // the media system could not be asked
    };

    // Blocks while the sound system answers (a silent server holds it until
    // its own time-out): never call it on the window's thread.
    static Answer probe();

    // Replaces the probe (tests, where a machine has no sound); an empty one
    // restores it.
    static void setProbe(std::function<Answer()> probe);
};
