/*
 * Estimates a gas leak rate from distance and sound level, using a rate table shared by the whole
 * process. The first estimator constructed claims the load and starts a worker thread, which
 * publishes the table and then sets the loaded flag. Until then FeedData does nothing and results
 * stay 0. Afterwards each feed looks up a rate, scales it by leak kind and gas density, and stores
 * the results for the getters.
 */
#include "QALDoaHandle/qalgasleakprocess.h"

#include "QALDoaHandle/qal_c_gasleak.h"
#include "QALDoaHandle/qalthread.h"
#include "gasleak/qalgasleakprocess_p.h"
#include "gasleak/qalgasleaktable.h"
#include "qaldoalog_p.h"

#include <chrono>
#include <cmath>
#include <new>
#include <thread>

// In these tables the index is the distance in whole metres, so 11 entries reach 10 m and 31
// entries reach 30 m. The lengths are repeated in qalGasleakCoefficient and must change together
// with them.
const float GASLEAK_MODE_CONNECT_BUF[11] = {0.35489956f, 0.1632966f,   0.114311375f, 0.096801944f,
                                            0.07590689f, 0.055011835f, 0.04839751f,  0.041783188f,
                                            0.035168864f, 0.028554538f, 0.021940215f};
const float GASLEAK_MODE_SCREW_BUF[31] = {
    4.521f,       2.2555125f,   1.633879f,    1.3447001f,   1.0541596f,   0.78860104f,  0.6062776f,
    0.4497141f,   0.35188368f,  0.2823205f,   0.24057357f,  0.20520568f,  0.1807239f,   0.16147888f,
    0.15065214f,  0.13229844f,  0.12143237f,  0.112448156f, 0.10453065f,  0.09736366f,  0.090766855f,
    0.085606046f, 0.080830775f, 0.07642186f,  0.07247613f,  0.068907164f, 0.06588498f,  0.06296363f,
    0.060313705f, 0.057819687f, 0.055507373f};
const float GASLEAK_MODE_OPEN_BUF[31] = {
    2.5231128f,   1.2278233f,   0.9727031f,   0.77459633f,  0.6736386f,   0.5318864f,   0.40827233f,
    0.31558403f,  0.26393494f,  0.2276593f,   0.19804882f,  0.17726344f,  0.15860952f,  0.14402553f,
    0.13105318f,  0.12078797f,  0.111897156f, 0.10444238f,  0.097668864f, 0.09173902f,  0.086161345f,
    0.08178336f,  0.0775147f,   0.073362015f, 0.06988041f,  0.06655821f,  0.06400085f,  0.061610475f,
    0.05904128f,  0.056730293f, 0.05474505f};
const float GASLEAK_MODE_OPEN_MIN_BUF[11] = {0.50868934f, 0.363962f,   0.18124358f, 0.22065434f,
                                             0.15674974f, 0.09284515f, 0.09663237f, 0.10041959f,
                                             0.1042068f,  0.10799402f, 0.11178124f};
const float GASLEAK_MODE_INTERNAL_BUF[11] = {2.8405192f,  1.4748513f,  0.96354234f, 0.73443633f,
                                             0.61988336f, 0.5053304f,  0.48241976f, 0.45950916f,
                                             0.43659857f, 0.41368797f, 0.39077735f};

// Written only by the constructor that holds the g_isIniting claim, before the loading thread
// starts, and by the forget function once no load is running; that is why a plain string is
// enough.
std::string QALGasleakProcessPrivate::g_leakTestResFile;
std::atomic<bool> QALGasleakProcessPrivate::g_isIniting{false};
std::atomic<bool> QALGasleakProcessPrivate::g_isInited{false};
std::atomic<const QALGasleakTable*> QALGasleakProcessPrivate::g_leakList{nullptr};
std::atomic<void (*)(QALGasleakProcessPrivate::TestPoint)> QALGasleakProcessPrivate::g_testHook{nullptr};

namespace {

constexpr double kAirDensity = 1.2929;
// Indexed by gas type code, so the order must match GAS_TYPE. Entry 0 equals kAirDensity and gives
// a ratio of 1.
constexpr double kGasDensity[23] = {1.2929, 1.173,  0.771,  1.7837, 1.977,  1.25,  3.214, 1.356,
                                    1.26,   0.1785, 0.0899, 1.539,  0.7168, 0.9003, 1.34,  1.2506,
                                    1.977,  1.429,  2.9009, 2.927,  0.598,  6.17,  14.433};

// Runs once on the worker thread. Whatever goes wrong, it ends with the loaded flag set, so a
// failed load is not tried again and estimates stay 0.
void loadSharedTable(QALThreadInfo* info)
{
    if (info && info->Thread())
        info->Thread()->setLabel(QStringLiteral("gasLeakInit"));
    using P = QALGasleakProcessPrivate;
    bool opened = false;
    QALGasleakTable* table = nullptr;
    // Nothing may leave this thread, and the flags must come down whatever
    // happens, or a waiting forget would spin for ever.
    try {
        if (auto hook = P::g_testHook.load(std::memory_order_acquire))
            hook(P::TestLoading);
        table = new QALGasleakTable(QALGasleakTable::load(P::g_leakTestResFile, &opened));
    } catch (const std::exception& e) {
        qCWarning(lcDoaHandle, "leak table %s cannot be loaded (%s); every leak estimate is 0",
                  P::g_leakTestResFile.c_str(), e.what());
        // Keeps the "cannot be read" warning below from following this one, since the failure is
        // already reported.
        opened = true;
    } catch (...) {
        opened = true;
    }
    // An empty table replaces one that could not be built. If even that allocation fails the
    // pointer stays null, which FeedData and tableEntryCount check for.
    if (!table)
        table = new (std::nothrow) QALGasleakTable;
    if (!opened)
        qCWarning(lcDoaHandle, "leak table %s cannot be read; every leak estimate is 0",
                  P::g_leakTestResFile.c_str());
    else if (table && table->isEmpty())
        qCWarning(lcDoaHandle, "leak table %s holds no records; every leak estimate is 0",
                  P::g_leakTestResFile.c_str());
    // The table lives as long as the process: estimators may read it at any time.
    P::g_leakList.store(table, std::memory_order_release);
    // The order matters: table first, then loaded, then the claim is released. A constructor that
    // wins the claim afterwards is sure to see the loaded flag and does not load a second time.
    P::g_isInited.store(true, std::memory_order_release);
    P::g_isIniting.store(false, std::memory_order_release);
}

} // namespace

// Interpolates linearly between whole metres. Key 25 (2.5 m) gives q = 2 and r = 5, so half of
// t[2] plus half of t[3].
float qalGasleakCoefficient(int leakMode, int distanceKey)
{
    const float* t = GASLEAK_MODE_CONNECT_BUF;
    int n = 11;
    switch (leakMode) {
    case GASLEAK_MODE_SCREW: t = GASLEAK_MODE_SCREW_BUF; n = 31; break;
    case GASLEAK_MODE_OPEN: t = GASLEAK_MODE_OPEN_BUF; n = 31; break;
    case GASLEAK_MODE_OPEN_MIN: t = GASLEAK_MODE_OPEN_MIN_BUF; n = 11; break;
    case GASLEAK_MODE_INTERNAL: t = GASLEAK_MODE_INTERNAL_BUF; n = 11; break;
    default: break; // connections, the default kind and unknown kinds
    }
    // The key may come from the table file through the limiting in lookup, so it can be negative.
    if (distanceKey < 0)
        distanceKey = 0;
    // Keeps t[q + 1] inside the array: with 11 entries, key 99 still reads t[10], and key 100 or
    // more takes the last entry.
    if (distanceKey < 10 * (n - 1)) {
        const int q = distanceKey / 10;
        const int r = distanceKey % 10;
        return t[q] * static_cast<float>(10 - r) * 0.1f + t[q + 1] * static_cast<float>(r) * 0.1f;
    }
    return t[n - 1];
}

double qalGasDensityRatio(int gasType)
{
    if (gasType < 0 || gasType > GAS_TYPE_LAST)
        return 1.0;
    return kGasDensity[gasType] / kAirDensity;
}

void QALGasleakProcessPrivate::feed(const QALGasleakTable& table, float d, float l)
{
    distance = d;
    level = l;
    // Cleared first, so that an early return or a table miss reports 0 and not the previous
    // estimate.
    leak = 0.0f;
    lrq = 0.0f;
    // A distance of 0 or less has no sound power and indexes no coefficient.
    if (!(d > 0.0f) || !std::isfinite(d) || !std::isfinite(l))
        return;
    // Surface of a sphere of radius d. Adding its size in dB turns the level at the sensor into
    // the source's sound power: at 1 m the area is 12.57, so 60 dB becomes about 70.99 dB and
    // level key 709.
    const float area = static_cast<float>(4.0 * M_PI * static_cast<double>(d) * static_cast<double>(d));
    soundPower = 10.0f * std::log10(area) + l;
    int kD = 0;
    int kL = 0;
    float rate = 0.0f;
    // lookup writes back the keys it used, so the coefficient below belongs to the table's
    // distance and not necessarily to the measured one.
    if (!QALGasleakTable::key(d, kD) || !QALGasleakTable::key(soundPower, kL) || !table.lookup(kD, kL, rate))
        return;

    coefficient = qalGasleakCoefficient(leakMode, kD);
    float value = coefficient * rate;
    if (gasType >= 0 && gasType <= GAS_TYPE_LAST)
        value = static_cast<float>(static_cast<double>(value) * qalGasDensityRatio(gasType));
    leak = value;
    const float perMinute = leak * 60.0f;
    // Zero up to 10 per minute and rising from there without a jump, as log10(10) - 1 is 0. A leak
    // of 5 gives 300 per minute and about 1.48.
    lrq = perMinute > 10.0f ? std::log10(perMinute) - 1.0f : 0.0f;
}

void QALGasleakProcessPrivate::initTest()
{
    // Returns without waiting for the load; the thread object deletes itself when finished.
    QALThread::run(loadSharedTable, QVariant(), true, QStringLiteral("QALThread"));
}

void qalGasleakForgetSharedTable()
{
    using P = QALGasleakProcessPrivate;
    // The loader still uses the path and publishes the table until this flag drops, so neither may
    // be touched earlier.
    while (P::g_isIniting.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete P::g_leakList.exchange(nullptr);
    P::g_isInited.store(false);
    P::g_leakTestResFile.clear();
}

QALGasleakProcess::QALGasleakProcess(const char* tableFile) : d(new QALGasleakProcessPrivate)
{
    using P = QALGasleakProcessPrivate;
    // Once the table is loaded, tableFile is ignored; the path of the constructor that started the
    // load counts for all estimators.
    if (P::g_isInited.load(std::memory_order_acquire))
        return;
    if (auto hook = P::g_testHook.load(std::memory_order_acquire))
        hook(P::TestClaiming);
    bool expected = false;
    // Of several constructors running at once only one wins the exchange. The others return
    // without waiting, and their paths are not used.
    if (P::g_isIniting.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
        // A load that ended between the check above and the exchange has
        // already set the table: the loader marks it loaded before it lets go.
        if (P::g_isInited.load(std::memory_order_acquire)) {
            P::g_isIniting.store(false, std::memory_order_release);
            return;
        }
        P::g_leakTestResFile = tableFile ? tableFile : "";
        try {
            P::initTest();
        } catch (...) {
            // Without this no later constructor could start a load, and the forget function would
            // wait for ever. The destructor does not run when a constructor throws, so d is
            // deleted here.
            P::g_isIniting.store(false);
            delete d;
            throw;
        }
    }
}

QALGasleakProcess::~QALGasleakProcess()
{
    delete d;
}

// The second argument, pressure, does not enter the estimate. The acquire load pairs with the
// loader's release store, so a set flag means the table is complete.
void QALGasleakProcess::FeedData(float distance, float, float level)
{
    if (!QALGasleakProcessPrivate::g_isInited.load(std::memory_order_acquire))
        return;
    const QALGasleakTable* table = QALGasleakProcessPrivate::g_leakList.load(std::memory_order_acquire);
    if (table)
        d->feed(*table, distance, level);
}

float QALGasleakProcess::getLRQ() const { return d->lrq; }
float QALGasleakProcess::getLeak() const { return d->leak; }
int QALGasleakProcess::getGasLeakMode() const { return d->leakMode; }
// Counts from the next feed; the stored leak and LRQ are not recalculated.
void QALGasleakProcess::setGasLeakMode(GASLEAK_MODE mode) { d->leakMode = mode; }
int QALGasleakProcess::getGasType() const { return d->gasType; }
void QALGasleakProcess::setGasType(GAS_TYPE type) { d->gasType = type; }
float QALGasleakProcess::avgSpl(float spl) { return spl; }
void QALGasleakProcess::setLeakFactor(float) {}
float QALGasleakProcess::getLeakFactor() const { return 1.0f; }

int QALGasleakProcess::tableEntryCount()
{
    if (!QALGasleakProcessPrivate::g_isInited.load(std::memory_order_acquire))
        return -1;
    const QALGasleakTable* table = QALGasleakProcessPrivate::g_leakList.load(std::memory_order_acquire);
    // 0 stands for an empty or null table, while -1 above means the load has not finished. Larger
    // sizes are capped at the int maximum.
    return table ? static_cast<int>(std::min<size_t>(table->size(), 0x7fffffff)) : 0;
}
