#pragma once

// The class is public: its header moved to the library's include folder.
#include "QALDoaHandle/qalaudiobuffer.h"
