#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qalengmapresult.h"

#include <QALDoa5/qalmat.h>

#include <vector>

class QALTargetTrackPrivate;

// Gives stable ids to the peaks of successive energy-map frames: each peak
// goes to a tracked target within 5 cells, targets count how steadily they
// are seen, and those seen steadily are reported.
class QALDOAHANDLE_EXPORT QALTargetTrack
{
public:
    QALTargetTrack();
    ~QALTargetTrack();
    QALTargetTrack(const QALTargetTrack&) = delete;
    QALTargetTrack& operator=(const QALTargetTrack&) = delete;

    // One frame's peaks.
    void FeedData(std::vector<fpoint2d> points);
    // Targets seen steadily (count above 25), largest value first.
    std::vector<TargetPoint> getTargetPoints();
    // The smallest id that neither a tracked target nor one of `pending` has.
    int createId(std::vector<TargetPoint> pending);
    bool containId(std::vector<TargetPoint> targets, int id);

private:
    QALTargetTrackPrivate* d;
};
