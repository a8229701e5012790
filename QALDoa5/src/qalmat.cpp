/*
 * Creates and destroys the vector and matrix records used by the numeric code. A mat1d keeps its
 * elements in one row-major block, a mat2d in separately allocated rows behind an array of row
 * pointers. The records themselves come from a replaceable allocator pair, while complex elements
 * come from FFTW's allocator. A create function returns null on failure, but a record without data
 * when a size is below 1. Each record belongs to its caller, who must pass it to the destroy
 * function of the same type.
 */
#include <QALDoa5/qalmat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

using AllocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);

// Plain globals without a lock, shared by all create and destroy functions.
AllocFn g_alloc = &std::malloc;
FreeFn g_free = &std::free;

// Byte count of a block of count elements, or 0 when it cannot be had
// (the element count of a matrix must stay below 2^31).
size_t blockBytes(long long count, size_t elemSize)
{
    // Counts up to INT_MAX keep rows * cols within int for the size functions: 46340 x 46340
    // passes, 46341 x 46341 is refused.
    if (count < 1 || count > INT_MAX)
        return 0;
    return static_cast<size_t>(count) * elemSize;
}

void* zeroedBlock(size_t bytes)
{
    void* p = g_alloc(bytes);
    if (p)
        std::memset(p, 0, bytes);
    return p;
}

template <typename Vec, typename T>
Vec* createVec(int len)
{
    Vec* v = static_cast<Vec*>(g_alloc(sizeof(Vec)));
    if (!v)
        return nullptr;
    // The length is stored as given, even when it is 0 or negative; only the data pointer tells
    // whether there are elements.
    v->len = len;
    v->data = nullptr;
    if (len >= 1) {
        v->data = static_cast<T*>(zeroedBlock(static_cast<size_t>(len) * sizeof(T)));
        if (!v->data) {
            // The half-built record is given back, so a failure leaves nothing allocated.
            g_free(v);
            return nullptr;
        }
    }
    return v;
}

template <typename Vec>
void destroyVec(Vec* v)
{
    if (!v)
        return;
    // For an empty vector this passes null, so a registered free function has to accept null as
    // std::free does.
    g_free(v->data);
    g_free(v);
}

template <typename Mat, typename T>
Mat* createMat1d(int rows, int cols)
{
    size_t bytes = 0;
    if (rows >= 1 && cols >= 1) {
        // Widened before the multiplication, so the product cannot overflow int before it is
        // checked. The check comes ahead of any allocation, leaving nothing to undo.
        bytes = blockBytes(static_cast<long long>(rows) * cols, sizeof(T));
        if (bytes == 0)
            return nullptr;
    }
    Mat* m = static_cast<Mat*>(g_alloc(sizeof(Mat)));
    if (!m)
        return nullptr;
    m->rows = rows;
    m->cols = cols;
    m->data = nullptr;
    if (bytes) {
        m->data = static_cast<T*>(zeroedBlock(bytes));
        if (!m->data) {
            g_free(m);
            return nullptr;
        }
    }
    return m;
}

template <typename Mat>
void destroyMat1d(Mat* m)
{
    if (!m)
        return;
    g_free(m->data);
    m->data = nullptr;
    g_free(m);
}

// Allocator for the row-pointer matrices: the registered pair, or FFTW's
// aligned allocator for the complex rows.
struct PairAlloc {
    // The pair is looked up at each call, so a later registration takes effect here too.
    static void* alloc(size_t n) { return g_alloc(n); }
    static void release(void* p) { g_free(p); }
};
// Memory from fftwf_malloc must go back through fftwf_free; the registered pair must never see it.
struct FftwAlloc {
    static void* alloc(size_t n) { return fftwf_malloc(n); }
    static void release(void* p) { fftwf_free(p); }
};

template <typename Mat, typename T, typename RowAlloc>
Mat* createMat2d(int rows, int cols)
{
    size_t rowBytes = 0;
    if (rows >= 1 && cols >= 1) {
        rowBytes = static_cast<size_t>(cols) * sizeof(T);
        // Only the total count is checked here, as the rows are separate blocks. They need not be
        // adjacent, so elements are reached as data[r][c] and never by running on from one row
        // into the next.
        if (blockBytes(static_cast<long long>(rows) * cols, sizeof(T)) == 0)
            return nullptr;
    }
    Mat* m = static_cast<Mat*>(g_alloc(sizeof(Mat)));
    if (!m)
        return nullptr;
    m->rows = rows;
    m->cols = cols;
    m->data = nullptr;
    // An empty matrix keeps its sizes but has no row array, not even for 5 x 0.
    if (rowBytes == 0)
        return m;

    T** rowArray = static_cast<T**>(RowAlloc::alloc(static_cast<size_t>(rows) * sizeof(T*)));
    if (!rowArray) {
        g_free(m);
        return nullptr;
    }
    for (int r = 0; r < rows; ++r) {
        rowArray[r] = static_cast<T*>(RowAlloc::alloc(rowBytes));
        if (!rowArray[r]) {
            // Row r failed, so rows 0 to r - 1 are released, then the pointer array, then the
            // record.
            for (int k = 0; k < r; ++k)
                RowAlloc::release(rowArray[k]);
            RowAlloc::release(rowArray);
            g_free(m);
            return nullptr;
        }
        std::memset(rowArray[r], 0, rowBytes);
    }
    // Attached only once all rows exist, so a returned matrix has either every row or none.
    m->data = rowArray;
    return m;
}

template <typename Mat, typename RowAlloc>
void destroyMat2d(Mat* m)
{
    if (!m)
        return;
    if (m->data) {
        // The stored row count drives the release, so it must not be changed after creation. The
        // rows go before the array that holds their pointers.
        for (int r = 0; r < m->rows; ++r) {
            if (m->data[r]) {
                RowAlloc::release(m->data[r]);
                m->data[r] = nullptr;
            }
        }
        RowAlloc::release(m->data);
        m->data = nullptr;
    }
    // The record came from the registered pair, also for complex matrices.
    g_free(m);
}

} // namespace

// Blocks are released with whatever pair is set at that time, so register before the first create,
// or when no record is alive, and while no other thread uses these functions. Each null argument
// restores the standard function for its half.
void doa_register_malloc(void* allocFn, void* freeFn)
{
    // A null half would make the next create or destroy jump to address 0.
    g_alloc = allocFn ? reinterpret_cast<AllocFn>(allocFn) : &std::malloc;
    g_free = freeFn ? reinterpret_cast<FreeFn>(freeFn) : &std::free;
}

vec_fp32* create_vec_fp32(int len) { return createVec<vec_fp32, float>(len); }
vec_fp64* create_vec_fp64(int len) { return createVec<vec_fp64, double>(len); }
vec_int32* create_vec_int32(int len) { return createVec<vec_int32, int>(len); }

// Unlike the other create functions this one leaves the elements uninitialised, so the caller must
// fill them before reading.
vec_fftwfcplx* create_vec_fftwfcplx(int len)
{
    vec_fftwfcplx* v = static_cast<vec_fftwfcplx*>(g_alloc(sizeof(vec_fftwfcplx)));
    if (!v)
        return nullptr;
    v->len = len;
    v->data = nullptr;
    // Like the other vectors, no block for an empty vector (fftwf_malloc(0)
    // would hand out a non-null one-byte block).
    if (len >= 1) {
        v->data = static_cast<fftwf_complex*>(fftwf_malloc(static_cast<size_t>(len) * sizeof(fftwf_complex)));
        if (!v->data) {
            g_free(v);
            return nullptr;
        }
    }
    return v;
}

mat1d_fp32* create_mat1d_fp32(int rows, int cols) { return createMat1d<mat1d_fp32, float>(rows, cols); }
mat1d_uint8* create_mat1d_uint8(int rows, int cols) { return createMat1d<mat1d_uint8, unsigned char>(rows, cols); }
mat1d_uint32* create_mat1d_uint32(int rows, int cols) { return createMat1d<mat1d_uint32, unsigned int>(rows, cols); }
mat1d_short* create_mat1d_short(int rows, int cols) { return createMat1d<mat1d_short, short>(rows, cols); }

// The cells are unsigned despite the name, and destroy_mat2d_uint8 is the matching release.
mat2d_uint8* create_mat2d_int8(int rows, int cols) { return createMat2d<mat2d_uint8, unsigned char, PairAlloc>(rows, cols); }
mat2d_fp32* create_mat2d_fp32(int rows, int cols) { return createMat2d<mat2d_fp32, float, PairAlloc>(rows, cols); }
mat2d_fp64* create_mat2d_fp64(int rows, int cols) { return createMat2d<mat2d_fp64, double, PairAlloc>(rows, cols); }
mat2d_int32* create_mat2d_int32(int rows, int cols) { return createMat2d<mat2d_int32, int, PairAlloc>(rows, cols); }
mat2d_short* create_mat2d_short(int rows, int cols) { return createMat2d<mat2d_short, short, PairAlloc>(rows, cols); }
mat2d_fftwfcplx* create_mat2d_fftwfcplx(int rows, int cols)
{
    return createMat2d<mat2d_fftwfcplx, fftwf_complex, FftwAlloc>(rows, cols);
}

void destroy_vec_fp32(vec_fp32* v) { destroyVec(v); }
void destroy_vec_fp64(vec_fp64* v) { destroyVec(v); }
void destroy_vec_int32(vec_int32* v) { destroyVec(v); }

void destory_vec_fftwfcplx(vec_fftwfcplx* v)
{
    if (!v)
        return;
    // The elements belong to FFTW's allocator and the record to the registered pair, hence two
    // different release calls.
    if (v->data)
        fftwf_free(v->data);
    g_free(v);
}

void destroy_mat1d_fp32(mat1d_fp32* m) { destroyMat1d(m); }
void destroy_mat1d_uint8(mat1d_uint8* m) { destroyMat1d(m); }
void destroy_mat1d_uint32(mat1d_uint32* m) { destroyMat1d(m); }
void destroy_mat1d_short(mat1d_short* m) { destroyMat1d(m); }

void destroy_mat2d_uint8(mat2d_uint8* m) { destroyMat2d<mat2d_uint8, PairAlloc>(m); }
void destroy_mat2d_fp32(mat2d_fp32* m) { destroyMat2d<mat2d_fp32, PairAlloc>(m); }
void destroy_mat2d_fp64(mat2d_fp64* m) { destroyMat2d<mat2d_fp64, PairAlloc>(m); }
void destroy_mat2d_int32(mat2d_int32* m) { destroyMat2d<mat2d_int32, PairAlloc>(m); }
void destroy_mat2d_short(mat2d_short* m) { destroyMat2d<mat2d_short, PairAlloc>(m); }
void destory_mat2d_fftwfcplx(mat2d_fftwfcplx* m) { destroyMat2d<mat2d_fftwfcplx, FftwAlloc>(m); }

// A record without elements has size 0 whatever its stored sizes, so that a
// caller looping over the size never touches a null block.
int mat1d_fp32_size(mat1d_fp32* m)
{
    return (m && m->data) ? m->rows * m->cols : 0;
}

int mat2d_fp32_size(mat2d_fp32* m)
{
    return (m && m->data) ? m->rows * m->cols : 0;
}
