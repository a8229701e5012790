#pragma once

#include "pdf/qal_word.h"
#include "pdf/qal_word_v0.h"

// The report sources read from the data controllers of both generations: the
// selected keys of each exported scene, looked up in the imported records,
// and the controllers' gas totals. Empty when no controller is registered.
QALWordSource qalWordSourceFromController();
QALWordSourceV0 qalWordSourceV0FromController();
