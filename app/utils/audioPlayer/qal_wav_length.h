#pragma once

#include "app/app_export.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QString>

#include <optional>

// The length of a WAV file from its header alone: what a line shows before
// the file is played. Reads a few chunk headers, never the samples; none
// when the file is missing, is no WAV, or its header does not tell.
APP_EXPORT std::optional<QALTimeSpan> qalWavLength(const QString& path);
