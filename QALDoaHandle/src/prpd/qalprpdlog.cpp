/*
 * Defines the log category of the partial-discharge analysis and its name.
 */
#include "prpd/qalprpdlog.h"

Q_LOGGING_CATEGORY(qalPrpdLog, "qaldoahandle.prpd")
