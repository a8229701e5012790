/*
 * Stands in for a native signal-processing library: plain C functions that answer from one global
 * FakeDoa and note calls in it. A table maps export names to these functions, and the binding
 * resolves its names through that table first and a fallback second. The functions use the global
 * fake without checking it, so reset() or current() has to run before the first call through a
 * binding. Handles passed in are ignored, so every handle leads to the same fake.
 */
#include "fake_doa.h"

#include "QALDoaHandle/qal_doa_handle.h"

namespace {

// Does not own the fake; the static pointer inside reset() does.
FakeDoa* g_fake = nullptr;
// Only its address is used, as a frame handle that is not null.
int g_marker = 0;
PrpdFrameResult g_block{1.f, 2.f, 3.f, 4.f, 40.f, 1, 40.f, 2, 10.f, 3};
// The one page vector: a second fCreateVec() overwrites the first.
vec_fp32 g_page{0, nullptr};
std::vector<float> g_pageData;

void note(const QString& call) { g_fake->calls << call; }

extern "C" {
int fGetResultFrame(void*) { return g_fake->frames; }
void* fGetResultHandleFromIndex(void*, int index)
{
    // Noted before the null answer, so a test can see the index asked for even when the frame is
    // missing.
    g_fake->frameAsked = index;
    return g_fake->nullFrame ? nullptr : &g_marker;
}
int fGetImgRows(void*) { return g_fake->imgRows; }
int fGetImgCols(void*) { return g_fake->imgCols; }
int fGetPeaksNum(void*) { return static_cast<int>(g_fake->peaks.size()); }
fpoint2d fGetPeaksValue(void*, int i)
{
    // An index outside the list gives a zero peak instead of reading past the vector.
    if (i < 0 || i >= static_cast<int>(g_fake->peaks.size()))
        return {0.0f, 0, 0};
    return g_fake->peaks[i];
}
// The noted names are shorter than the export names, and whole floats lose their decimals: 3.0 is
// noted as "SetDynamic(3)".
void fSetDynamic(void*, float v) { note(QStringLiteral("SetDynamic(%1)").arg(v)); }
void fSetMinLevel(void*, float v) { note(QStringLiteral("SetMinPreSdLever(%1)").arg(v)); }
void fSetRadius(void*, int r, int rows, int cols) { note(QStringLiteral("SetRadius(%1,%2,%3)").arg(r).arg(rows).arg(cols)); }
void fSetPallet(void*, int v) { note(QStringLiteral("SetPalletId(%1)").arg(v)); }
void fSetCursorNum(void*, int v) { note(QStringLiteral("SetCursorNum(%1)").arg(v)); }
void fSetMult(void*, int v) { note(QStringLiteral("SetMultCursorEnable(%1)").arg(v)); }
void fSetOutside(void*, int v) { note(QStringLiteral("SetIsImagerOutSideRadiusShow(%1)").arg(v)); }
void fSetScale(void*, float v) { note(QStringLiteral("SetImageScale(%1)").arg(v)); }
void fUpdate(void*, void*, mat1d_uint8* m)
{
    note(QStringLiteral("UpdateImagerRGB"));
    // Rows times cols counts bytes, three to a pixel, so the product must be a multiple of 3: 2 x
    // 6 is 12 bytes, or four pixels.
    for (int i = 0; i < m->rows * m->cols; i += 3)
        for (int k = 0; k < 3; ++k)
            m->data[i + k] = g_fake->fill[k];
}
mat1d_uint8* fCreateMat(int rows, int cols)
{
    if (g_fake->failBuffer)
        return nullptr;
    // Header and pixels share one allocation, with the pixels right after the header. The cast to
    // size_t comes before the multiplication, so a large size does not overflow int.
    auto bytes = std::make_unique<std::vector<unsigned char>>(sizeof(mat1d_uint8) + size_t(rows) * cols);
    auto* m = reinterpret_cast<mat1d_uint8*>(bytes->data());
    m->rows = rows;
    m->cols = cols;
    m->data = bytes->data() + sizeof(mat1d_uint8);
    // Moving the pointer leaves the bytes where they are, so m stays valid until the fake is
    // replaced.
    g_fake->buffers.push_back(std::move(bytes));
    return m;
}
int fMatRows(mat1d_uint8* m) { return m->rows; }
int fMatCols(mat1d_uint8* m) { return m->cols; }
unsigned char* fMatData(mat1d_uint8* m) { return m->data; }
// Frees nothing: the fake keeps the buffer, so its pixels can still be read after the destroy
// call.
void fDestroyMat(mat1d_uint8*) { note(QStringLiteral("destroyMat1dUint8")); }

void* fCreateVec(int n)
{
    g_pageData.assign(n, 0.5f);
    // Set again after assign(), which may have moved the data.
    g_page = {n, g_pageData.data()};
    return &g_page;
}
float* fVecData(vec_fp32* v) { return v->data; }
void fDestroyVec(vec_fp32*) { note(QStringLiteral("destroyVecFp32")); }
// Only noted; the count of fed blocks goes on.
void fPrpdReset(void*) { note(QStringLiteral("PRPDReset")); }
void fPrpdMode(void*, int m) { note(QStringLiteral("PRPDSetPddMode(%1)").arg(m)); }
void fPrpdFeed(void*, float* s, int n)
{
    // Copies the samples, so the caller may reuse its buffer.
    g_fake->fed.emplace_back(s, s + n);
    ++g_fake->prpdBlocksFed;
}
// With prpdPagesFrom at 3, the first two blocks give 0 and every update from the third on gives 1.
int fPrpdUpdate(void*) { return g_fake->prpdBlocksFed >= g_fake->prpdPagesFrom ? 1 : 0; }
int fPageLength(void*) { return 240; }
int fPageNumber(void*) { return 10; }
PrpdFrameResult* fFrameData(void*, float* dst, int n)
{
    // Fills the page with the number of blocks fed so far, which shows when it was taken: after
    // three blocks every value is 3.0.
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<float>(g_fake->prpdBlocksFed);
    return &g_block;
}
float fF1(const PrpdFrameResult* r) { return r->F1; }
float fF2(const PrpdFrameResult* r) { return r->F2; }
float fRms(const PrpdFrameResult* r) { return r->RMS; }
float fPeak(const PrpdFrameResult* r) { return r->Peak; }
float fCorona(const PrpdFrameResult* r) { return r->coronaPercent; }
float fAlong(const PrpdFrameResult* r) { return r->alongSurfacePercent; }
float fSusp(const PrpdFrameResult* r) { return r->suspensionPercent; }
}

template <typename F>
void* addr(F f)
{
    return reinterpret_cast<void*>(f);
}

const std::map<std::string, void*>& table()
{
    // Built on first use. The keys have to match the names the binding asks for letter by letter.
    static const std::map<std::string, void*> t{
        {"getResultFrame", addr(&fGetResultFrame)},
        {"getResultHandleFromIndex", addr(&fGetResultHandleFromIndex)},
        {"getImgRows", addr(&fGetImgRows)},
        {"getImgCols", addr(&fGetImgCols)},
        {"getPeaksNum", addr(&fGetPeaksNum)},
        {"getPeaksValue", addr(&fGetPeaksValue)},
        {"DoaObjectSetDynamic", addr(&fSetDynamic)},
        {"DoaObjectSetMinPreSdLever", addr(&fSetMinLevel)},
        {"DoaObjectSetRadius", addr(&fSetRadius)},
        {"DoaObjectSetPalletId", addr(&fSetPallet)},
        {"DoaObjectSetCursorNum", addr(&fSetCursorNum)},
        {"DoaObjectSetMultCursorEnable", addr(&fSetMult)},
        {"DoaObjectSetIsImagerOutSideRadiusShow", addr(&fSetOutside)},
        {"DoaObjectSetImageScale", addr(&fSetScale)},
        {"DoaObjectUpdateImagerRGB", addr(&fUpdate)},
        {"createMat1dUint8", addr(&fCreateMat)},
        {"getMat1dUint8Rows", addr(&fMatRows)},
        {"getMat1dUint8Cols", addr(&fMatCols)},
        {"getMat1dUint8Data", addr(&fMatData)},
        {"destroyMat1dUint8", addr(&fDestroyMat)},
        {"createVecFp32", addr(&fCreateVec)},
        {"getVecFp32Data", addr(&fVecData)},
        {"destroyVecFp32", addr(&fDestroyVec)},
        {"PRPDReset", addr(&fPrpdReset)},
        {"PRPDSetPddMode", addr(&fPrpdMode)},
        {"PRPDFeedAudio", addr(&fPrpdFeed)},
        {"PRPDUpdatePdd", addr(&fPrpdUpdate)},
        {"PRPDPageLength", addr(&fPageLength)},
        {"PRPDPageNumber", addr(&fPageNumber)},
        {"PRPDFrameData", addr(&fFrameData)},
        {"PRPDResultGetF1", addr(&fF1)},
        {"PRPDResultGetF2", addr(&fF2)},
        {"PRPDResultGetRMS", addr(&fRms)},
        {"PRPDResultGetPeak", addr(&fPeak)},
        {"PRPDResultGetCoronaPercent", addr(&fCorona)},
        {"PRPDResultGetAlongSurfacePercent", addr(&fAlong)},
        {"PRPDResultGetSuspensionPercent", addr(&fSusp)},
    };
    return t;
}

} // namespace

FakeDoa& FakeDoa::current()
{
    if (!g_fake)
        reset();
    return *g_fake;
}

void FakeDoa::reset()
{
    static std::unique_ptr<FakeDoa> fake;
    // Destroys the previous fake with its buffers, so references from current() and matrices made
    // earlier are no longer valid.
    fake = std::make_unique<FakeDoa>();
    g_fake = fake.get();
}

void* FakeDoa::lookup(const char* name)
{
    auto it = table().find(name);
    return it == table().end() ? nullptr : it->second;
}

std::unique_ptr<QALDoaNativeLibrary> FakeDoa::binding(QALDoaNativeLibrary::SymbolLookup fallback)
{
    // The fallback is captured by copy because the lookup may outlive this call. The functions
    // found read the global pointer at each call, so a binding made before a reset() talks to the
    // new fake.
    return std::make_unique<QALDoaNativeLibrary>([fallback](const char* name) -> void* {
        if (void* p = lookup(name))
            return p;
        // Asked only for names the table lacks; without a fallback such a name resolves to null.
        return fallback ? fallback(name) : nullptr;
    });
}
