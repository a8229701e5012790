/*
 * Fetches the player provider from the service locator on each call.
 */
#include "utils/videoPlayer/qal_video_player_provider.h"

#include "utils/qal_service_locator.h"

QALVideoPlayerProvider* QALVideoPlayerProvider::find()
{
    return QALServices::find<QALVideoPlayerProvider>();
}
