#pragma once

#include "app/app_export.h"

#include <QALDoa5/qalmat.h>

#include <QString>

#include <functional>
#include <memory>

// The application's one binding of the signal-processing library. Every
// operation carries the name of the library's export it forwards to, letter
// for letter, and looks that export up on its first call. Handles cross as
// raw addresses (null is the only failure value), reals as single precision,
// texts as UTF-8 copies made for the call, booleans as 1 or 0.
//
// A missing library or a missing export is logged once per export and gives
// the neutral result (null, 0, an empty text, an fpoint2d of zeros), so the
// rest of the program keeps working without it.
class APP_EXPORT QALDoaNativeLibrary {
public:
    // Answers the address of an export by name, or null.
    using SymbolLookup = std::function<void*(const char* name)>;

    // Nothing is looked up here; a null lookup behaves as a missing library.
    explicit QALDoaNativeLibrary(SymbolLookup lookup, const QString& libraryName = QStringLiteral("QALDoaHandle"),
                                 const QString& loadError = {});
    ~QALDoaNativeLibrary();
    QALDoaNativeLibrary(const QALDoaNativeLibrary&) = delete;
    QALDoaNativeLibrary& operator=(const QALDoaNativeLibrary&) = delete;

    // Opens the library by base name: the program's folder first, then the
    // system's search. The library stays mapped until the process ends.
    static std::unique_ptr<QALDoaNativeLibrary> open(const QString& baseName = QStringLiteral("QALDoaHandle"));

    bool isLoaded() const;
    // Why the library could not be opened; empty when it was.
    QString errorString() const;
    // Whether the export can be called (looks it up when not done yet).
    bool has(const char* name);

    QString Version();

    // Energy-map renderer.
    void* CreateDoaObject();
    // Sets the renderer up for 64 x 48 maps and a 960 x 600 picture.
    int DoaObjectInit(void* renderer);
    void DoaObjectSetDynamic(void* renderer, double dB);
    void DoaObjectSetMinPreSdLever(void* renderer, double level);
    void DoaObjectSetRadius(void* renderer, int radius, int refRows, int refCols);
    void DoaObjectSetPalletId(void* renderer, int id);
    void DoaObjectSetCursorNum(void* renderer, int count);
    void DoaObjectSetMultCursorEnable(void* renderer, bool on);
    void DoaObjectSetIsImagerOutSideRadiusShow(void* renderer, bool on);
    void DoaObjectSetImageScale(void* renderer, double scale);
    void DoaObjectUpdateImagerRGB(void* renderer, void* frame, void* picture);

    // Picture buffers: 600 rows of the given byte count.
    static constexpr int pictureRows = 600;
    void* createMat1dUint8(int cols);
    int getMat1dUint8Rows(void* matrix);
    int getMat1dUint8Cols(void* matrix);
    unsigned char* getMat1dUint8Data(void* matrix);
    void destroyMat1dUint8(void* matrix);

    // Reader of a .doa result file and its frames.
    void* createResultSerializeHandle(const QString& doaFile, const QString& cacheDir);
    int getIsOpenFileComplete(void* reader);
    void destoryResultSerializeHandle(void* reader);
    int getResultFrame(void* reader);
    int getImgRows(void* reader);
    int getImgCols(void* reader);
    void* getResultHandleFromIndex(void* reader, int index);
    int getPeaksNum(void* frame);
    fpoint2d getPeaksValue(void* frame, int index);

    // Float vectors.
    void* createVecFp32(int length);
    float* getVecFp32Data(void* vector);
    void destroyVecFp32(void* vector);

    // Partial-discharge analyser.
    void* CreatePRPDHandle(const QString& modelDir);
    void ReleasePRPDHandle(void* analyser);
    void PRPDReset(void* analyser);
    void PRPDSetPddMode(void* analyser, int mode);
    void PRPDFeedAudio(void* analyser, float* samples, int count);
    int PRPDUpdatePdd(void* analyser);
    int PRPDPageLength(void* analyser);
    int PRPDPageNumber(void* analyser);
    // The library's result block, overwritten by the next call.
    void* PRPDFrameData(void* analyser, float* dst, int count);
    double PRPDResultGetF1(const void* block);
    double PRPDResultGetF2(const void* block);
    double PRPDResultGetRMS(const void* block);
    double PRPDResultGetPeak(const void* block);
    double PRPDResultGetCoronaPercent(const void* block);
    double PRPDResultGetAlongSurfacePercent(const void* block);
    double PRPDResultGetSuspensionPercent(const void* block);

    // Gas-leak estimator.
    void* CreateGasLeakHandle(const QString& tableFile);
    void GasLeakSetGasLeakMode(void* estimator, int mode);
    void GasLeakFeedData(void* estimator, double distance, double pressure, double level);
    double GasLeakGetGetLeak(void* estimator);

    // The address of an export, looked up once; null when missing.
    void* resolve(const char* name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
