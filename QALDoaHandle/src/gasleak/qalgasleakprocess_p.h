#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qalgasleakprocess.h"

#include <atomic>
#include <string>

class QALGasleakTable;

class QALDOAHANDLE_EXPORT QALGasleakProcessPrivate
{
public:
    int leakMode = GASLEAK_MODE_DEFAULT;
    int gasType = GAS_TYPE_AIR;
    float distance = 0.0f;
    float level = 0.0f;
    float soundPower = 0.0f;
    float coefficient = 1.0f;
    float leak = 0.0f;
    float lrq = 0.0f;

    // One estimate against the given table.
    void feed(const QALGasleakTable& table, float d, float l);

    // Starts loading the table from g_leakTestResFile on a worker thread.
    static void initTest();

    static std::string g_leakTestResFile;
    static std::atomic<bool> g_isIniting;
    static std::atomic<bool> g_isInited;
    // Published with release ordering after the table is complete.
    static std::atomic<const QALGasleakTable*> g_leakList;

    // Test hook, null in use. Called with TestClaiming by a constructor between
    // its loaded check and its claim of the load, and with TestLoading on the
    // loading thread before the file is read (it may throw, as a failing load).
    enum TestPoint { TestClaiming, TestLoading };
    static std::atomic<void (*)(TestPoint)> g_testHook;
};

// The coefficient of a leak kind at a distance key (metres x 10).
float qalGasleakCoefficient(int leakMode, int distanceKey);
// The density of a gas over that of air, or 1 for codes outside 0..22.
double qalGasDensityRatio(int gasType);
// Forgets the shared table so that the next estimator loads again; waits for
// a running load. Only for tests: estimators must not be feeding.
void qalGasleakForgetSharedTable();
