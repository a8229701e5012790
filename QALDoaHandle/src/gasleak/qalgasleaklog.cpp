/*
 * Defines the Qt logging category that the gas-leak header declares.
 */
#include "gasleak/qalgasleaklog.h"

Q_LOGGING_CATEGORY(qalGasleakLog, "qaldoahandle.gasleak")
