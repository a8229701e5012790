#pragma once
#include "utils/qal_logger.h"
#include "pdf/qal_word.h"
