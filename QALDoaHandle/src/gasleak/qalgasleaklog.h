#pragma once

#include <QLoggingCategory>

// Log category of the gas-leak estimator.
Q_DECLARE_LOGGING_CATEGORY(qalGasleakLog)
