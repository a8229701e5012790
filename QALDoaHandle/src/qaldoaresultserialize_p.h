#pragma once

#include "QALDoaHandle/qaldoaresultserialize.h"

// Sets the window the reader reads its file through, before openResultFile
// (later calls do nothing). The fuzz target reads through small windows.
void qalSetDoaReadWindow(QALDoaResultSerialize& reader, qint64 bytes);
