#pragma once
// The controls kit of utils itself (found from this folder), not the top-level widget/.
#include "widget/planted.h"
