#pragma once

#include "app/app_export.h"

class QALDataController;

// Binds the data centre's video-player cache to the media layer: players are
// QALVideoPlayerData objects over Qt Multimedia, files are checked by the
// video validator, and the cards find the cache as their player provider.
APP_EXPORT void qalBindMediaPlayers(QALDataController& controller);
