#pragma once

#include <QLoggingCategory>

// Log category of the partial-discharge analysis; the library's log picks it
// up like every other category of the library.
Q_DECLARE_LOGGING_CATEGORY(qalPrpdLog)
