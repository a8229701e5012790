/*
 * Creates, reads and frees result frames for C callers. A frame owns its energy map and its power
 * spectrum, so the three are allocated together and released together. The getters return either
 * copies of plain values or pointers into the frame, which end with it.
 */
#include "QALDoaHandle/qal_c_result.h"

#include "QALDoaHandle/qalengmapresult.h"
#include "qal_c_guard.h"

#include <memory>

using qalc::guarded;
using qalc::guardedVoid;

extern "C" {

// The third and fourth arguments are accepted but have no effect. The spectrum gets one cell per
// non-negative frequency: 513 for a transform length of 1024.
EngMapResult* createResultHandle(int resRows, int resCols, int, int, int fftLen)
{
    // The explicit return type is needed because the branches return nullptr and a pointer.
    return guarded<EngMapResult*>("createResultHandle", nullptr, [&]() -> EngMapResult* {
        auto frame = std::make_unique<EngMapResult>();
        frame->ResEngMap = create_mat2d_fp32(resRows, resCols);
        frame->PowerSpec = create_vec_fp32((fftLen >> 1) + 1);
        // A frame is handed out complete or not at all, so a part that did succeed is given back.
        if (!frame->ResEngMap || !frame->PowerSpec) {
            destroy_mat2d_fp32(frame->ResEngMap);
            destroy_vec_fp32(frame->PowerSpec);
            return nullptr;
        }
        return frame.release();
    });
}

void releaseResultHandle(EngMapResult* frame)
{
    guardedVoid("releaseResultHandle", [&] {
        if (!frame)
            return;
        destroy_mat2d_fp32(frame->ResEngMap);
        destroy_vec_fp32(frame->PowerSpec);
        delete frame;
    });
}

// The map still belongs to the frame; the caller must not destroy it.
mat2d_fp32* getResEngMap(EngMapResult* frame)
{
    return guarded<mat2d_fp32*>("getResEngMap", nullptr, [&] { return frame->ResEngMap; });
}

vec_fp32* getPowerSpec(EngMapResult* frame)
{
    return guarded<vec_fp32*>("getPowerSpec", nullptr, [&] { return frame->PowerSpec; });
}

fpoint2d getMaxSpl(EngMapResult* frame)
{
    return guarded("getMaxSpl", fpoint2d{}, [&] { return frame->maxSpl; });
}

fpoint2d getMinSpl(EngMapResult* frame)
{
    return guarded("getMinSpl", fpoint2d{}, [&] { return frame->minSpl; });
}

float getMedian(EngMapResult* frame)
{
    return guarded("getMedian", 0.0f, [&] { return frame->median; });
}

fpoint2d getMaxSplExtern(EngMapResult* frame)
{
    return guarded("getMaxSplExtern", fpoint2d{}, [&] { return frame->maxSplExtern; });
}

fpoint2d getMinSplExtern(EngMapResult* frame)
{
    return guarded("getMinSplExtern", fpoint2d{}, [&] { return frame->minSplExtern; });
}

float getDistance(EngMapResult* frame)
{
    return guarded("getDistance", 0.0f, [&] { return frame->distance; });
}

int getPeaksNum(EngMapResult* frame)
{
    return guarded("getPeaksNum", 0, [&] { return static_cast<int>(frame->peaks.size()); });
}

// An index outside the peak list gives a point with all fields zero, so callers should take the
// range from getPeaksNum.
fpoint2d getPeaksValue(EngMapResult* frame, int index)
{
    return guarded("getPeaksValue", fpoint2d{}, [&] {
        fpoint2d p{};
        if (index >= 0 && index < static_cast<int>(frame->peaks.size())) {
            const TargetPoint& t = frame->peaks[static_cast<size_t>(index)];
            p.value = t.value;
            p.row = t.row;
            p.col = t.col;
        }
        return p;
    });
}

} // extern "C"
