/*
 * Lets callers without access to the C++ side create, measure, read, write and destroy the numeric
 * library's containers through plain C functions. Each container type has its own family, and a
 * handle must go back to the destroy function of the family that created it. Elements are reached
 * one at a time by index, or in bulk through the Data functions. Those take a row for the mat2d
 * types, whose rows are separate blocks, and no row for the vector and mat1d types, which hold one
 * block.
 */
#pragma once

// Container families of the flat C interface: thin forwards to the numeric
// library's containers. The handle is the container record itself; nothing is
// checked beyond what the numeric library checks.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

#ifdef __cplusplus
extern "C" {
#endif

// A length of 0 still gives a record, with null data, and it has to be destroyed like any other.
QALDOAHANDLE_EXPORT vec_fp32* createVecFp32(int n);
QALDOAHANDLE_EXPORT void destroyVecFp32(vec_fp32* v);
QALDOAHANDLE_EXPORT int getVecFp32Len(vec_fp32* v);
QALDOAHANDLE_EXPORT float* getVecFp32Data(vec_fp32* v);
// The caller keeps i within 0 to length - 1, here and in the setter.
QALDOAHANDLE_EXPORT float getVecFp32Value(vec_fp32* v, int i);
QALDOAHANDLE_EXPORT void setVecFp32Value(vec_fp32* v, int i, float value);

QALDOAHANDLE_EXPORT mat2d_fp32* createMat2dFp32(int rows, int cols);
QALDOAHANDLE_EXPORT void destroyMat2dFp32(mat2d_fp32* m);
QALDOAHANDLE_EXPORT int getMat2dFp32Rows(mat2d_fp32* m);
QALDOAHANDLE_EXPORT int getMat2dFp32Cols(mat2d_fp32* m);
// The pointer covers cols floats of this row only. Rows are allocated one by one, so a bulk copy
// has to fetch the pointer for each row.
QALDOAHANDLE_EXPORT float* getMat2dFp32Data(mat2d_fp32* m, int row);
QALDOAHANDLE_EXPORT float getMat2dFp32Value(mat2d_fp32* m, int row, int col);
QALDOAHANDLE_EXPORT void setMat2dFp32Value(mat2d_fp32* m, int row, int col, float value);

QALDOAHANDLE_EXPORT mat2d_int32* createMat2dInt32(int rows, int cols);
QALDOAHANDLE_EXPORT void destroyMat2dInt32(mat2d_int32* m);
QALDOAHANDLE_EXPORT int getMat2dInt32Rows(mat2d_int32* m);
QALDOAHANDLE_EXPORT int getMat2dInt32Cols(mat2d_int32* m);
QALDOAHANDLE_EXPORT int* getMat2dInt32Data(mat2d_int32* m, int row);
QALDOAHANDLE_EXPORT int getMat2dInt32Value(mat2d_int32* m, int row, int col);
QALDOAHANDLE_EXPORT void setMat2dInt32Value(mat2d_int32* m, int row, int col, int value);

// The setter takes an int and narrows it: 300 is stored as 300 - 256 = 44, not limited to 255.
QALDOAHANDLE_EXPORT mat1d_uint8* createMat1dUint8(int rows, int cols);
QALDOAHANDLE_EXPORT void destroyMat1dUint8(mat1d_uint8* m);
QALDOAHANDLE_EXPORT int getMat1dUint8Rows(mat1d_uint8* m);
QALDOAHANDLE_EXPORT int getMat1dUint8Cols(mat1d_uint8* m);
QALDOAHANDLE_EXPORT unsigned char* getMat1dUint8Data(mat1d_uint8* m);
QALDOAHANDLE_EXPORT unsigned char getMat1dUint8Value(mat1d_uint8* m, int row, int col);
// Only the low 8 bits of value are stored.
QALDOAHANDLE_EXPORT void setMat1dUint8Value(mat1d_uint8* m, int row, int col, int value);

// Null when rows * cols does not fit an int, as with 65536 x 65536, so test the handle before
// using it.
QALDOAHANDLE_EXPORT mat1d_fp32* createMat1dFp32(int rows, int cols);
QALDOAHANDLE_EXPORT void destroyMat1dFp32(mat1d_fp32* m);
QALDOAHANDLE_EXPORT int getMat1dFp32Rows(mat1d_fp32* m);
QALDOAHANDLE_EXPORT int getMat1dFp32Cols(mat1d_fp32* m);
QALDOAHANDLE_EXPORT float* getMat1dFp32Data(mat1d_fp32* m);
QALDOAHANDLE_EXPORT float getMat1dFp32Value(mat1d_fp32* m, int row, int col);
QALDOAHANDLE_EXPORT void setMat1dFp32Value(mat1d_fp32* m, int row, int col, float value);

QALDOAHANDLE_EXPORT mat1d_short* createMat1dInt16(int rows, int cols);
QALDOAHANDLE_EXPORT void destroyMat1dInt16(mat1d_short* m);
QALDOAHANDLE_EXPORT int getMat1dInt16Rows(mat1d_short* m);
QALDOAHANDLE_EXPORT int getMat1dInt16Cols(mat1d_short* m);
QALDOAHANDLE_EXPORT short* getMat1dInt16Data(mat1d_short* m);
// Values outside the short range come back changed: 40000 written is read as 40000 - 65536 =
// -25536.
QALDOAHANDLE_EXPORT short getMat1dInt16Value(mat1d_short* m, int row, int col);
// Only the low 16 bits of value are stored.
QALDOAHANDLE_EXPORT void setMat1dInt16Value(mat1d_short* m, int row, int col, int value);

QALDOAHANDLE_EXPORT mat2d_short* createMat2dInt16(int rows, int cols);
QALDOAHANDLE_EXPORT void destroyMat2dInt16(mat2d_short* m);
QALDOAHANDLE_EXPORT int getMat2dInt16Rows(mat2d_short* m);
QALDOAHANDLE_EXPORT int getMat2dInt16Cols(mat2d_short* m);
// Valid for cols values of the given row, unlike getMat1dInt16Data, whose block holds the whole
// matrix.
QALDOAHANDLE_EXPORT short* getMat2dInt16Data(mat2d_short* m, int row);
QALDOAHANDLE_EXPORT short getMat2dInt16Value(mat2d_short* m, int row, int col);
// Only the low 16 bits of value are stored.
QALDOAHANDLE_EXPORT void setMat2dInt16Value(mat2d_short* m, int row, int col, int value);

#ifdef __cplusplus
}
#endif
