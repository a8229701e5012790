#include "QALDoaHandle/qal_doa_handle.h"

const char* Version(void)
{
    return "0019";
}
