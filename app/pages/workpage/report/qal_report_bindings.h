#pragma once

#include "app/app_export.h"

// Puts the report's page views, card frames and export dialog in place of
// the canvas's stand-ins. Called once at start-up.
APP_EXPORT void qalRegisterReportViews();
