/*
 * Binds the functions of a native library at run time and offers them as typed member functions.
 * open() loads the library and hands the object a lookup function; an export is resolved through
 * it on first use and its address kept in a slot. One list macro generates the enum, the symbol
 * names and the pointer types, which keeps their indices in step. The wrappers convert Qt and C++
 * values to the library's types and answer a neutral value, or do nothing, when an export cannot
 * be resolved, so the program can run on without the library.
 */
#include "native/qal_doa_native.h"

#include "QALDoaHandle/qal_doa_handle.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QLibrary>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Every export the application binds, in the order of the library's families.
#define QAL_DOA_EXPORTS(X)                                                                                             \
    X(Version)                                                                                                         \
    X(CreateDoaObject)                                                                                                 \
    X(DoaObjectInit)                                                                                                   \
    X(DoaObjectSetDynamic)                                                                                             \
    X(DoaObjectSetMinPreSdLever)                                                                                       \
    X(DoaObjectSetRadius)                                                                                              \
    X(DoaObjectSetPalletId)                                                                                            \
    X(DoaObjectSetCursorNum)                                                                                           \
    X(DoaObjectSetMultCursorEnable)                                                                                    \
    X(DoaObjectSetIsImagerOutSideRadiusShow)                                                                           \
    X(DoaObjectSetImageScale)                                                                                          \
    X(DoaObjectUpdateImagerRGB)                                                                                        \
    X(createMat1dUint8)                                                                                                \
    X(getMat1dUint8Rows)                                                                                               \
    X(getMat1dUint8Cols)                                                                                               \
    X(getMat1dUint8Data)                                                                                               \
    X(destroyMat1dUint8)                                                                                               \
    X(createResultSerializeHandle)                                                                                     \
    X(getIsOpenFileComplete)                                                                                           \
    X(destoryResultSerializeHandle)                                                                                    \
    X(getResultFrame)                                                                                                  \
    X(getImgRows)                                                                                                      \
    X(getImgCols)                                                                                                      \
    X(getResultHandleFromIndex)                                                                                        \
    X(getPeaksNum)                                                                                                     \
    X(getPeaksValue)                                                                                                   \
    X(createVecFp32)                                                                                                   \
    X(getVecFp32Data)                                                                                                  \
    X(destroyVecFp32)                                                                                                  \
    X(CreatePRPDHandle)                                                                                                \
    X(ReleasePRPDHandle)                                                                                               \
    X(PRPDReset)                                                                                                       \
    X(PRPDSetPddMode)                                                                                                  \
    X(PRPDFeedAudio)                                                                                                   \
    X(PRPDUpdatePdd)                                                                                                   \
    X(PRPDPageLength)                                                                                                  \
    X(PRPDPageNumber)                                                                                                  \
    X(PRPDFrameData)                                                                                                   \
    X(PRPDResultGetF1)                                                                                                 \
    X(PRPDResultGetF2)                                                                                                 \
    X(PRPDResultGetRMS)                                                                                                \
    X(PRPDResultGetPeak)                                                                                               \
    X(PRPDResultGetCoronaPercent)                                                                                      \
    X(PRPDResultGetAlongSurfacePercent)                                                                                \
    X(PRPDResultGetSuspensionPercent)                                                                                  \
    X(CreateGasLeakHandle)                                                                                             \
    X(GasLeakSetGasLeakMode)                                                                                           \
    X(GasLeakFeedData)                                                                                                 \
    X(GasLeakGetGetLeak)

// The enumerators follow the list from 0, so a value is at once the index into kExportNames and
// exportSlots: Version is 0, CreateDoaObject is 1 and GasLeakGetGetLeak is 48. As the last
// enumerator, count equals the number of entries.
enum class Export {
#define QAL_DOA_ENUM(name) name,
    QAL_DOA_EXPORTS(QAL_DOA_ENUM)
#undef QAL_DOA_ENUM
        count
};

// These texts are the symbols that are looked up, so a list entry has to be spelled exactly like
// the export, as in destoryResultSerializeHandle. A corrected spelling would no longer be found.
constexpr const char* kExportNames[] = {
#define QAL_DOA_NAME(name) #name,
    QAL_DOA_EXPORTS(QAL_DOA_NAME)
#undef QAL_DOA_NAME
};
constexpr int kExportCount = static_cast<int>(Export::count);
// An entry added to the list or dropped from it stops the build here until the number is changed
// too.
static_assert(kExportCount == 49);

// The pointer type of each export, from its declaration in the shared header.
template <Export E>
struct Sig;
// decltype does not evaluate its operand, so naming the function here needs no linking against the
// library. A signature changed in the header reaches the wrappers at compile time, where arguments
// that no longer fit are rejected.
#define QAL_DOA_SIG(name)                                                                                              \
    template <>                                                                                                        \
    struct Sig<Export::name> {                                                                                         \
        using type = decltype(&::name);                                                                                \
    };
QAL_DOA_EXPORTS(QAL_DOA_SIG)
#undef QAL_DOA_SIG

} // namespace

struct QALDoaNativeLibrary::Private {
    // An empty function means that no library is loaded; isLoaded() tests just this.
    SymbolLookup lookup;
    QString libraryName;
    QString loadError;

    // The state of one export. While done is false, address may be touched only under lookupMutex;
    // once done is seen true, it is final and can be read without the lock. A null address with
    // done true is a remembered failure.
    struct Slot {
        std::atomic<bool> done{false};
        void* address = nullptr;
    };
    Slot exportSlots[kExportCount];
    // Held during the lookup itself, so that two threads asking for the same unresolved export
    // cause one lookup and, on failure, one log entry.
    std::mutex lookupMutex;

    // Returns the cached address, or resolves it on the first call. The index is not checked and
    // has to be that of a listed export, 0 to 48. A failure is cached like a success: an absent
    // export is logged once, however often its wrapper is called, and is not looked up again.
    void* address(int index)
    {
        Slot& slot = exportSlots[index];
        if (slot.done.load(std::memory_order_acquire))
            return slot.address;
        std::lock_guard lock(lookupMutex);
        // Another thread may have filled the slot between the first test and the lock, hence the
        // second test. Relaxed order is enough here because the mutex already orders the two
        // threads.
        if (!slot.done.load(std::memory_order_relaxed)) {
            const char* name = kExportNames[index];
            slot.address = lookup ? lookup(name) : nullptr;
            if (!slot.address) {
                // Tells a library that was not loaded at all from a loaded one that lacks this
                // symbol.
                if (!lookup)
                    QALLoggerManager::error(QStringLiteral("算法库 %1 未加载, 无法调用 %2").arg(libraryName, name));
                else
                    QALLoggerManager::error(QStringLiteral("算法库 %1 缺少函数 %2").arg(libraryName, name));
            }
            // Must come after the address is written. The release store pairs with the acquire
            // load above: a thread that sees true also sees the address. Set earlier, it could let
            // a thread take a null address for a missing export.
            slot.done.store(true, std::memory_order_release);
        }
        return slot.address;
    }

    // The cast is unchecked, so Fn has to be the Sig type of the same export; a mismatch would
    // call the function with a wrong signature. The call macros avoid this by forming both from
    // one name.
    template <typename Fn>
    Fn fn(Export e)
    {
        return reinterpret_cast<Fn>(address(static_cast<int>(e)));
    }
};

// Takes any lookup function, so the symbols need not come from a QLibrary. Nothing is resolved
// here, and an empty lookup is allowed: the object then answers with neutral values.
QALDoaNativeLibrary::QALDoaNativeLibrary(SymbolLookup lookup, const QString& libraryName, const QString& loadError)
    : d(std::make_unique<Private>())
{
    d->lookup = std::move(lookup);
    d->libraryName = libraryName;
    d->loadError = loadError;
}

// Defaulted here, where Private is a complete type, as the unique_ptr needs to delete it.
QALDoaNativeLibrary::~QALDoaNativeLibrary() = default;

namespace {
// Never unloaded: the binding's addresses stay valid for the process. The
// list is never freed either, so the libraries stay reachable after the
// statics are gone (no leak reported by a leak checker at exit).
std::vector<QLibrary*>& loadedLibraries()
{
    static auto* libraries = new std::vector<QLibrary*>;
    return *libraries;
}
// Guards the list, since open() may run on several threads.
std::mutex loadedLibrariesLock;
} // namespace

// The result is not null even when loading fails: the caller gets an object without a lookup and
// has to ask isLoaded(), with the reason in errorString(). Each successful call adds another
// QLibrary to the list.
std::unique_ptr<QALDoaNativeLibrary> QALDoaNativeLibrary::open(const QString& baseName)
{
    auto* library = new QLibrary;
    // Beside the program first, as the DLL sits beside the executable on
    // Windows; then the system's search.
    library->setFileName(QCoreApplication::applicationDirPath() + QLatin1Char('/') + baseName);
    bool loaded = library->load();
    if (!loaded) {
        // A bare name leaves the directories to the system's loader. QLibrary also tries the
        // platform's prefix and suffix, so on Linux the name "x" can be found as libx.so.
        library->setFileName(baseName);
        loaded = library->load();
    }
    if (!loaded) {
        // Copied before the library object is deleted. The text describes the last attempt, the
        // system's search, and not the one beside the program.
        const QString error = library->errorString();
        delete library;
        QALLoggerManager::error(QStringLiteral("加载算法库失败 %1: %2").arg(baseName, error));
        // When Qt gives no error text, one is made from the base name, so a failed load always
        // leaves a reason.
        return std::make_unique<QALDoaNativeLibrary>(SymbolLookup{}, baseName,
                                                     error.isEmpty() ? QStringLiteral("cannot open ") + baseName
                                                                     : error);
    }
    {
        const std::lock_guard lock(loadedLibrariesLock);
        loadedLibraries().push_back(library);
    }
    // The lambda keeps the bare pointer, which stays valid because a library that was loaded is
    // not deleted. It is called later, when an export is first used.
    return std::make_unique<QALDoaNativeLibrary>(
        [library](const char* name) { return reinterpret_cast<void*>(library->resolve(name)); }, baseName);
}

bool QALDoaNativeLibrary::isLoaded() const { return static_cast<bool>(d->lookup); }

QString QALDoaNativeLibrary::errorString() const { return d->loadError; }

// A listed name goes through its slot, so the answer is cached and a failure logged once. Any
// other name is looked up afresh on each call and a miss is not logged. The name must not be null,
// since strcmp reads it.
void* QALDoaNativeLibrary::resolve(const char* name)
{
    for (int i = 0; i < kExportCount; ++i)
        if (std::strcmp(kExportNames[i], name) == 0)
            return d->address(i);
    return d->lookup ? d->lookup(name) : nullptr;
}

// Resolves the export as a side effect, so asking for a listed one that is missing writes the log
// entry that its wrapper would otherwise have written.
bool QALDoaNativeLibrary::has(const char* name) { return resolve(name) != nullptr; }

// Calls export `name` through its typed pointer, or answers `neutral`.
#define QAL_DOA_CALL(name, neutral, ...)                                                                               \
    do {                                                                                                               \
        auto fn = d->fn<Sig<Export::name>::type>(Export::name);                                                              \
        if (!fn)                                                                                                       \
            return neutral;                                                                                            \
        return fn(__VA_ARGS__);                                                                                        \
    } while (false)

// The form for exports without a result: a missing one turns the call into nothing. Callers that
// need to know have to ask has() first. The do-while makes the expansion a single statement that
// takes the semicolon after it.
#define QAL_DOA_CALL_VOID(name, ...)                                                                                   \
    do {                                                                                                               \
        if (auto fn = d->fn<Sig<Export::name>::type>(Export::name))                                                          \
            fn(__VA_ARGS__);                                                                                           \
    } while (false)

namespace {
// The public functions take void pointers, so the compiler cannot tell a frame from a picture or a
// block. These casts check nothing: the caller has to pass the right kind of object. A null
// pointer stays null.
inline EngMapResult* frameOf(void* p) { return static_cast<EngMapResult*>(p); }
inline mat1d_uint8* matOf(void* p) { return static_cast<mat1d_uint8*>(p); }
inline vec_fp32* vecOf(void* p) { return static_cast<vec_fp32*>(p); }
inline const PrpdFrameResult* blockOf(const void* p) { return static_cast<const PrpdFrameResult*>(p); }
inline int flag(bool on) { return on ? 1 : 0; }
// Narrows to float, which keeps about seven significant digits: 0.1 arrives as roughly
// 0.1000000015.
inline float single(double v) { return static_cast<float>(v); }
} // namespace

// Written without the call macro because the result needs a null test and a conversion. The text
// is copied into the QString, which therefore does not depend on the library's buffer. A missing
// export and a null text both give a null string.
QString QALDoaNativeLibrary::Version()
{
    auto fn = d->fn<Sig<Export::Version>::type>(Export::Version);
    if (!fn)
        return {};
    const char* text = fn();
    return text ? QString::fromUtf8(text) : QString();
}

// Answers null when the export is missing. The setters below pass the renderer on unchecked, so
// the caller has to test it first; DoaObjectInit() tests it itself.
void* QALDoaNativeLibrary::CreateDoaObject() { QAL_DOA_CALL(CreateDoaObject, nullptr); }

int QALDoaNativeLibrary::DoaObjectInit(void* renderer)
{
    if (!renderer)
        return 0;
    // The row count is the constant that createMat1dUint8() uses as well, which keeps the renderer
    // and its pictures at the same height. A result of 0 can also mean a null renderer or a
    // missing export.
    QAL_DOA_CALL(DoaObjectInit, 0, renderer, 64, 48, 960, pictureRows);
}

void QALDoaNativeLibrary::DoaObjectSetDynamic(void* renderer, double dB)
{
    QAL_DOA_CALL_VOID(DoaObjectSetDynamic, renderer, single(dB));
}

void QALDoaNativeLibrary::DoaObjectSetMinPreSdLever(void* renderer, double level)
{
    QAL_DOA_CALL_VOID(DoaObjectSetMinPreSdLever, renderer, single(level));
}

// The reference size goes rows first, then columns, the reverse of the usual width and height. All
// three are int, so a swap would compile.
void QALDoaNativeLibrary::DoaObjectSetRadius(void* renderer, int radius, int refRows, int refCols)
{
    QAL_DOA_CALL_VOID(DoaObjectSetRadius, renderer, radius, refRows, refCols);
}

void QALDoaNativeLibrary::DoaObjectSetPalletId(void* renderer, int id)
{
    QAL_DOA_CALL_VOID(DoaObjectSetPalletId, renderer, id);
}

void QALDoaNativeLibrary::DoaObjectSetCursorNum(void* renderer, int count)
{
    QAL_DOA_CALL_VOID(DoaObjectSetCursorNum, renderer, count);
}

void QALDoaNativeLibrary::DoaObjectSetMultCursorEnable(void* renderer, bool on)
{
    QAL_DOA_CALL_VOID(DoaObjectSetMultCursorEnable, renderer, flag(on));
}

void QALDoaNativeLibrary::DoaObjectSetIsImagerOutSideRadiusShow(void* renderer, bool on)
{
    QAL_DOA_CALL_VOID(DoaObjectSetIsImagerOutSideRadiusShow, renderer, flag(on));
}

void QALDoaNativeLibrary::DoaObjectSetImageScale(void* renderer, double scale)
{
    QAL_DOA_CALL_VOID(DoaObjectSetImageScale, renderer, single(scale));
}

// The frame has to be an EngMapResult and the picture a mat1d_uint8. Both parameters are void
// pointers, so swapped arguments would compile.
void QALDoaNativeLibrary::DoaObjectUpdateImagerRGB(void* renderer, void* frame, void* picture)
{
    QAL_DOA_CALL_VOID(DoaObjectUpdateImagerRGB, renderer, frameOf(frame), matOf(picture));
}

// The caller chooses the columns alone; the rows are fixed at pictureRows. The matrix is to be
// given back through destroyMat1dUint8(), not with delete or free.
void* QALDoaNativeLibrary::createMat1dUint8(int cols) { QAL_DOA_CALL(createMat1dUint8, nullptr, pictureRows, cols); }

// A missing export reads as zero rows, so a loop over the picture does not run.
int QALDoaNativeLibrary::getMat1dUint8Rows(void* matrix) { QAL_DOA_CALL(getMat1dUint8Rows, 0, matOf(matrix)); }

int QALDoaNativeLibrary::getMat1dUint8Cols(void* matrix) { QAL_DOA_CALL(getMat1dUint8Cols, 0, matOf(matrix)); }

// This is the library's pointer and not a copy made here. It has to be tested for null before it
// is read, since that is the answer for a missing export.
unsigned char* QALDoaNativeLibrary::getMat1dUint8Data(void* matrix)
{
    QAL_DOA_CALL(getMat1dUint8Data, nullptr, matOf(matrix));
}

void QALDoaNativeLibrary::destroyMat1dUint8(void* matrix) { QAL_DOA_CALL_VOID(destroyMat1dUint8, matOf(matrix)); }

void* QALDoaNativeLibrary::createResultSerializeHandle(const QString& doaFile, const QString& cacheDir)
{
    // The library copies both texts before it returns.
    const QByteArray file = doaFile.toUtf8();
    // Both arrays are locals, so the pointers from constData() are valid until this function
    // returns and no longer. CreatePRPDHandle() and CreateGasLeakHandle() pass their paths in the
    // same way.
    const QByteArray cache = cacheDir.toUtf8();
    QAL_DOA_CALL(createResultSerializeHandle, nullptr, file.constData(), cache.constData());
}

// A missing export reads as 0 for as long as one asks, so a loop that waits for another value
// needs a limit or a test with has() first.
int QALDoaNativeLibrary::getIsOpenFileComplete(void* reader) { QAL_DOA_CALL(getIsOpenFileComplete, 0, reader); }

void QALDoaNativeLibrary::destoryResultSerializeHandle(void* reader)
{
    QAL_DOA_CALL_VOID(destoryResultSerializeHandle, reader);
}

int QALDoaNativeLibrary::getResultFrame(void* reader) { QAL_DOA_CALL(getResultFrame, 0, reader); }

int QALDoaNativeLibrary::getImgRows(void* reader) { QAL_DOA_CALL(getImgRows, 0, reader); }

int QALDoaNativeLibrary::getImgCols(void* reader) { QAL_DOA_CALL(getImgCols, 0, reader); }

// The index is handed on without a range check, so the caller has to keep it within the reader's
// frames. Null is the answer for a missing export.
void* QALDoaNativeLibrary::getResultHandleFromIndex(void* reader, int index)
{
    QAL_DOA_CALL(getResultHandleFromIndex, nullptr, reader, index);
}

int QALDoaNativeLibrary::getPeaksNum(void* frame) { QAL_DOA_CALL(getPeaksNum, 0, frameOf(frame)); }

// The neutral value stands in parentheses because the preprocessor would otherwise split the macro
// arguments at the commas inside the braces. The index is not checked here; the limit comes from
// getPeaksNum(), which reads 0 when its export is missing.
fpoint2d QALDoaNativeLibrary::getPeaksValue(void* frame, int index)
{
    // Returned by value through the platform's own convention for a 12-byte
    // record: the typed pointer takes care of it.
    QAL_DOA_CALL(getPeaksValue, (fpoint2d{0.0f, 0, 0}), frameOf(frame), index);
}

// To be paired with destroyVecFp32(). The memory belongs to the library's object, so a pointer
// from getVecFp32Data() must not be used after that.
void* QALDoaNativeLibrary::createVecFp32(int length) { QAL_DOA_CALL(createVecFp32, nullptr, length); }

float* QALDoaNativeLibrary::getVecFp32Data(void* vector) { QAL_DOA_CALL(getVecFp32Data, nullptr, vecOf(vector)); }

void QALDoaNativeLibrary::destroyVecFp32(void* vector) { QAL_DOA_CALL_VOID(destroyVecFp32, vecOf(vector)); }

void* QALDoaNativeLibrary::CreatePRPDHandle(const QString& modelDir)
{
    const QByteArray dir = modelDir.toUtf8();
    QAL_DOA_CALL(CreatePRPDHandle, nullptr, dir.constData());
}

void QALDoaNativeLibrary::ReleasePRPDHandle(void* analyser) { QAL_DOA_CALL_VOID(ReleasePRPDHandle, analyser); }

void QALDoaNativeLibrary::PRPDReset(void* analyser) { QAL_DOA_CALL_VOID(PRPDReset, analyser); }

void QALDoaNativeLibrary::PRPDSetPddMode(void* analyser, int mode) { QAL_DOA_CALL_VOID(PRPDSetPddMode, analyser, mode); }

// The samples have to hold at least count floats; neither the pointer nor the count is tested
// here.
void QALDoaNativeLibrary::PRPDFeedAudio(void* analyser, float* samples, int count)
{
    QAL_DOA_CALL_VOID(PRPDFeedAudio, analyser, samples, count);
}

int QALDoaNativeLibrary::PRPDUpdatePdd(void* analyser) { QAL_DOA_CALL(PRPDUpdatePdd, 0, analyser); }

int QALDoaNativeLibrary::PRPDPageLength(void* analyser) { QAL_DOA_CALL(PRPDPageLength, 0, analyser); }

int QALDoaNativeLibrary::PRPDPageNumber(void* analyser) { QAL_DOA_CALL(PRPDPageNumber, 0, analyser); }

// dst needs room for count floats, which is not checked here. The returned pointer can be null,
// for one when the export is missing, and has to be tested before use.
void* QALDoaNativeLibrary::PRPDFrameData(void* analyser, float* dst, int count)
{
    QAL_DOA_CALL(PRPDFrameData, nullptr, analyser, dst, count);
}

// This and the other PRPDResultGet functions expect a PrpdFrameResult and answer 0.0 for a missing
// export. That looks the same as a measured zero; has() tells the two apart.
double QALDoaNativeLibrary::PRPDResultGetF1(const void* block) { QAL_DOA_CALL(PRPDResultGetF1, 0.0, blockOf(block)); }

double QALDoaNativeLibrary::PRPDResultGetF2(const void* block) { QAL_DOA_CALL(PRPDResultGetF2, 0.0, blockOf(block)); }

double QALDoaNativeLibrary::PRPDResultGetRMS(const void* block) { QAL_DOA_CALL(PRPDResultGetRMS, 0.0, blockOf(block)); }

double QALDoaNativeLibrary::PRPDResultGetPeak(const void* block)
{
    QAL_DOA_CALL(PRPDResultGetPeak, 0.0, blockOf(block));
}

double QALDoaNativeLibrary::PRPDResultGetCoronaPercent(const void* block)
{
    QAL_DOA_CALL(PRPDResultGetCoronaPercent, 0.0, blockOf(block));
}

double QALDoaNativeLibrary::PRPDResultGetAlongSurfacePercent(const void* block)
{
    QAL_DOA_CALL(PRPDResultGetAlongSurfacePercent, 0.0, blockOf(block));
}

double QALDoaNativeLibrary::PRPDResultGetSuspensionPercent(const void* block)
{
    QAL_DOA_CALL(PRPDResultGetSuspensionPercent, 0.0, blockOf(block));
}

void* QALDoaNativeLibrary::CreateGasLeakHandle(const QString& tableFile)
{
    const QByteArray path = tableFile.toUtf8();
    QAL_DOA_CALL(CreateGasLeakHandle, nullptr, path.constData());
}

void QALDoaNativeLibrary::GasLeakSetGasLeakMode(void* estimator, int mode)
{
    QAL_DOA_CALL_VOID(GasLeakSetGasLeakMode, estimator, mode);
}

// The order is distance, pressure, level. All three are doubles, so swapped arguments would
// compile and merely give wrong figures.
void QALDoaNativeLibrary::GasLeakFeedData(void* estimator, double distance, double pressure, double level)
{
    QAL_DOA_CALL_VOID(GasLeakFeedData, estimator, single(distance), single(pressure), single(level));
}

// The doubled Get belongs to the export's name, from which the macro forms both the enumerator and
// the symbol; shortened, it would not compile. A missing export gives 0.0, the same as no leak.
double QALDoaNativeLibrary::GasLeakGetGetLeak(void* estimator) { QAL_DOA_CALL(GasLeakGetGetLeak, 0.0, estimator); }
