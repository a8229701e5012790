#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

class QALDoaDistanceConfigPrivate;

// Settles a stream of single distance estimates: the last ten estimates
// agreeing closely give a distance with one decimal; a looser agreement
// marks a measurement in progress, which lapses after a second without news.
class QALDOAHANDLE_EXPORT QALDoaDistanceConfig
{
public:
    enum Status { Idle = 0, InProgress = 1, Settled = 2 };

    QALDoaDistanceConfig();
    ~QALDoaDistanceConfig();
    QALDoaDistanceConfig(const QALDoaDistanceConfig&) = delete;
    QALDoaDistanceConfig& operator=(const QALDoaDistanceConfig&) = delete;

    // Estimates of 0 or less are ignored.
    void feedDis(float d);
    // The settled distance, or -1 when not settled.
    float getDistanceResult();
    int getDistanceProcessStatus();

private:
    QALDoaDistanceConfigPrivate* d;
};
