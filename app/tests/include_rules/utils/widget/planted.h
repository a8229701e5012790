#pragma once
#include "utils/qal_logger.h"
#include "pdf/qal_word.h"
// The base reaches neither the settings nor the records.
#include "cfg/qal_config.h"
#include "devices/imager/data/qal_base_data.h"
