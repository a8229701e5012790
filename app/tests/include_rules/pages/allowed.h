#pragma once
#include "pdf/qal_word.h"
