/*
 * Gives C callers access to the numeric library's vectors and matrices through plain functions.
 * The vector functions are written out, while the matrix ones come from macros, one expansion per
 * element type and memory layout. Each function runs its body in the guard, so an exception ends
 * as a log line and a neutral result: null for pointers, 0 for numbers. Such a 0 looks the same as
 * a stored 0, so callers who must tell them apart have to check their handle beforehand. Objects
 * begin with a create function and end with the matching destroy function.
 */
#include "QALDoaHandle/qal_c_containers.h"

#include "qal_c_guard.h"

using qalc::guarded;
using qalc::guardedVoid;

// One family per container kind. X is the family name, T the record, E the
// element type, C the type of the value crossing the interface.
#define QAL_MAT_FAMILY_COMMON(X, T, createFn, destroyFn)                                       \
    T* create##X(int rows, int cols)                                                           \
    {                                                                                          \
        return guarded<T*>("create" #X, nullptr, [&] { return createFn(rows, cols); });        \
    }                                                                                          \
    void destroy##X(T* m)                                                                      \
    {                                                                                          \
        guardedVoid("destroy" #X, [&] { destroyFn(m); });                                      \
    }                                                                                          \
    int get##X##Rows(T* m)                                                                     \
    {                                                                                          \
        return guarded("get" #X "Rows", 0, [&] { return m->rows; });                           \
    }                                                                                          \
    int get##X##Cols(T* m)                                                                     \
    {                                                                                          \
        return guarded("get" #X "Cols", 0, [&] { return m->cols; });                           \
    }

// Contiguous matrices: element (r, c) at c + r x cols.
#define QAL_MAT1D_FAMILY(X, T, E, C, createFn, destroyFn)                                      \
    QAL_MAT_FAMILY_COMMON(X, T, createFn, destroyFn)                                           \
    E* get##X##Data(T* m)                                                                      \
    {                                                                                          \
        return guarded<E*>("get" #X "Data", nullptr, [&] { return m->data; });                 \
    }                                                                                          \
    E get##X##Value(T* m, int row, int col)                                                    \
    {                                                                                          \
        return guarded<E>("get" #X "Value", static_cast<E>(0),                                            \
                          [&] { return m->data[col + static_cast<long>(row) * m->cols]; });    \
    }                                                                                          \
    void set##X##Value(T* m, int row, int col, C value)                                        \
    {                                                                                          \
        guardedVoid("set" #X "Value",                                                          \
                    [&] { m->data[col + static_cast<long>(row) * m->cols] = static_cast<E>(value); }); \
    }

// Row-pointer matrices: the data getter takes a row.
#define QAL_MAT2D_FAMILY(X, T, E, C, createFn, destroyFn)                                      \
    QAL_MAT_FAMILY_COMMON(X, T, createFn, destroyFn)                                           \
    E* get##X##Data(T* m, int row)                                                             \
    {                                                                                          \
        return guarded<E*>("get" #X "Data", nullptr, [&] { return m->data[row]; });            \
    }                                                                                          \
    E get##X##Value(T* m, int row, int col)                                                    \
    {                                                                                          \
        return guarded<E>("get" #X "Value", static_cast<E>(0), [&] { return m->data[row][col]; });          \
    }                                                                                          \
    void set##X##Value(T* m, int row, int col, C value)                                        \
    {                                                                                          \
        guardedVoid("set" #X "Value", [&] { m->data[row][col] = static_cast<E>(value); });     \
    }

extern "C" {

// The result type is spelled out because the guard would otherwise deduce it from nullptr, which
// is not a vec_fp32 pointer. A caller has to test for null before using the vector.
vec_fp32* createVecFp32(int n)
{
    return guarded<vec_fp32*>("createVecFp32", nullptr, [&] { return create_vec_fp32(n); });
}

// Pointers obtained earlier from getVecFp32Data must not be used after this call, since they refer
// to the vector's own storage.
void destroyVecFp32(vec_fp32* v)
{
    guardedVoid("destroyVecFp32", [&] { destroy_vec_fp32(v); });
}

// Needs a valid vector, as the guard catches exceptions and does not test pointers.
int getVecFp32Len(vec_fp32* v)
{
    return guarded("getVecFp32Len", 0, [&] { return v->len; });
}

// Hands out the vector's own array, not a copy, so writes through the pointer change the vector.
// It holds getVecFp32Len elements and must not be freed by the caller.
float* getVecFp32Data(vec_fp32* v)
{
    return guarded<float*>("getVecFp32Data", nullptr, [&] { return v->data; });
}

// The index is not checked against the length; i has to lie in 0 to len - 1. The neutral value
// 0.0f also fixes the guard's result type as float.
float getVecFp32Value(vec_fp32* v, int i)
{
    return guarded("getVecFp32Value", 0.0f, [&] { return v->data[i]; });
}

// The same index range applies here, because the value is written straight into the array.
void setVecFp32Value(vec_fp32* v, int i, float value)
{
    guardedVoid("setVecFp32Value", [&] { v->data[i] = value; });
}

// Each line defines creation, destruction, size, data and element access for one family; inside
// extern "C" the pasted names stay unmangled. Mat2d families reach an element through a row
// pointer. Mat1d families compute its place: with 4 columns, (2, 3) is element 3 + 2 x 4 = 11, and
// the row is widened to long before multiplying. Setters of the byte and short families take an
// int and narrow it, so 300 stored in a Mat1dUint8 reads back as 44. Row and column are not
// range-checked.
QAL_MAT2D_FAMILY(Mat2dFp32, mat2d_fp32, float, float, create_mat2d_fp32, destroy_mat2d_fp32)
QAL_MAT2D_FAMILY(Mat2dInt32, mat2d_int32, int, int, create_mat2d_int32, destroy_mat2d_int32)
QAL_MAT1D_FAMILY(Mat1dUint8, mat1d_uint8, unsigned char, int, create_mat1d_uint8, destroy_mat1d_uint8)
QAL_MAT1D_FAMILY(Mat1dFp32, mat1d_fp32, float, float, create_mat1d_fp32, destroy_mat1d_fp32)
QAL_MAT1D_FAMILY(Mat1dInt16, mat1d_short, short, int, create_mat1d_short, destroy_mat1d_short)
QAL_MAT2D_FAMILY(Mat2dInt16, mat2d_short, short, int, create_mat2d_short, destroy_mat2d_short)

} // extern "C"
