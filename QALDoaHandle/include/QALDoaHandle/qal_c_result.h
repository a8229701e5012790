#pragma once

// The frame-record family of the flat C interface. A frame is an
// EngMapResult pointer; frames handed out by a result-file reader stay the
// reader's and must never be given to releaseResultHandle.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

struct EngMapResult;

#ifdef __cplusplus
extern "C" {
#endif

// A frame of zeros with a resRows x resCols map and a (fftLen >> 1) + 1 spectrum;
// the third and fourth arguments are not used. Null when memory runs out.
QALDOAHANDLE_EXPORT EngMapResult* createResultHandle(int resRows, int resCols, int imgRows, int imgCols, int fftLen);
QALDOAHANDLE_EXPORT void releaseResultHandle(EngMapResult* frame);
QALDOAHANDLE_EXPORT mat2d_fp32* getResEngMap(EngMapResult* frame);
QALDOAHANDLE_EXPORT vec_fp32* getPowerSpec(EngMapResult* frame);
QALDOAHANDLE_EXPORT fpoint2d getMaxSpl(EngMapResult* frame);
QALDOAHANDLE_EXPORT fpoint2d getMinSpl(EngMapResult* frame);
QALDOAHANDLE_EXPORT float getMedian(EngMapResult* frame);
QALDOAHANDLE_EXPORT fpoint2d getMaxSplExtern(EngMapResult* frame);
QALDOAHANDLE_EXPORT fpoint2d getMinSplExtern(EngMapResult* frame);
QALDOAHANDLE_EXPORT float getDistance(EngMapResult* frame);
QALDOAHANDLE_EXPORT int getPeaksNum(EngMapResult* frame);
// Value, row and column of peak index; zeros when index is out of range.
QALDOAHANDLE_EXPORT fpoint2d getPeaksValue(EngMapResult* frame, int index);

#ifdef __cplusplus
}
#endif
