#pragma once

// The library's own daily log. Messages of the library's logging category and
// of the numeric library end up as lines in "log-yyyy-MM-dd.txt" in the log
// folder; every other Qt message goes on to the handler installed before.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QString>
#include <QtGlobal>

class QMessageLogContext;

// Creates the log folder when missing and installs the handlers. Calling it
// again installs the same handlers again.
QALDOAHANDLE_EXPORT void initMessage();
// The Qt message handler: writes lines of the library's category, passes on the rest.
QALDOAHANDLE_EXPORT void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg);
// The numeric library's message hook; the text is logged literally.
QALDOAHANDLE_EXPORT void doaMessage(const char* file, int line, const char* function, const char* text);

// The log folder; "./log/" (relative to the current directory) by default.
QALDOAHANDLE_EXPORT void setLogDirectory(const QString& folder);
QALDOAHANDLE_EXPORT QString logDirectory();
