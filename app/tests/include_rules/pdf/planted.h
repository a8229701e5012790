#pragma once
#include "pdf/qal_word.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
