#pragma once

#include "app/app_export.h"

// Whether the display blends a translucent top-level window with what lies
// beneath it. An X display without a compositing manager does not: the
// transparent parts of such a window show black.
class APP_EXPORT QALWindowBlend {
public:
    static bool available();
};
