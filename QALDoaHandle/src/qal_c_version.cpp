/*
 * Returns a fixed version string and forwards logging setup through the guard; a null folder goes
 * on as a null QString.
 */
#include "QALDoaHandle/qal_doa_handle.h"

#include "QALDoaHandle/qaldoalog.h"
#include "qal_c_guard.h"

extern "C" {

const char* Version(void)
{
    return "0019";
}

void initLogging(void)
{
    qalc::guardedVoid("initLogging", [] { initMessage(); });
}

void setLogFolder(const char* folder)
{
    qalc::guardedVoid("setLogFolder", [&] { setLogDirectory(folder ? QString::fromUtf8(folder) : QString()); });
}

} // extern "C"
