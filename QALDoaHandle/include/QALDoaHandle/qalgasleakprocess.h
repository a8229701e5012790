#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

class QALGasleakProcessPrivate;

// Kind of leak; selects the table of distance coefficients.
enum GASLEAK_MODE : int {
    GASLEAK_MODE_CONNECT_0 = 0,
    GASLEAK_MODE_CONNECT_1 = 1,
    GASLEAK_MODE_CONNECT_2 = 2,
    GASLEAK_MODE_SCREW = 3,
    GASLEAK_MODE_OPEN = 4,
    GASLEAK_MODE_OPEN_MIN = 5,
    GASLEAK_MODE_INTERNAL = 6,
    GASLEAK_MODE_DEFAULT = 100,
};

// Gas by code 0..22; the rate is scaled by its density over that of air.
enum GAS_TYPE : int { GAS_TYPE_AIR = 0, GAS_TYPE_LAST = 22 };

// Estimates the rate of a gas leak from the distance to it and the level
// measured there, through the process-wide leak table.
class QALDOAHANDLE_EXPORT QALGasleakProcess
{
public:
    explicit QALGasleakProcess(const char* tableFile);
    ~QALGasleakProcess();
    QALGasleakProcess(const QALGasleakProcess&) = delete;
    QALGasleakProcess& operator=(const QALGasleakProcess&) = delete;

    void FeedData(float distance, float pressure, float level);
    float getLRQ() const;
    float getLeak() const;
    int getGasLeakMode() const;
    void setGasLeakMode(GASLEAK_MODE mode);
    int getGasType() const;
    void setGasType(GAS_TYPE type);
    float avgSpl(float spl);
    void setLeakFactor(float factor);
    float getLeakFactor() const;

    // -1 while the shared table is not loaded, else its number of entries.
    static int tableEntryCount();

private:
    QALGasleakProcessPrivate* d;
};
