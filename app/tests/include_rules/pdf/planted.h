#pragma once
#include "pdf/qal_word.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
// The same climb, written from the including folder and as an angle include.
#include "../pages/allowed.h"
#include <pages/allowed.h>
#include "./../pages/allowed.h"
// System headers belong to no part.
#include <QString>
