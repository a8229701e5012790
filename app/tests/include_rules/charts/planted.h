#pragma once
#include "pages/workpage/report/page/qal_acoustics_info_page.h"
