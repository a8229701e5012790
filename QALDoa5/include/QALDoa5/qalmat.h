#pragma once

// Plain vector and matrix records shared with the signal-processing library.
// Their create/destroy functions keep C++ linkage: the typed names, argument
// types and record names form the binary interface between the two libraries.

#include <QALDoa5/qal_doa5_export.h>

#include <fftw3.h>

struct vec_fp32 {
    int len;
    float* data;
};

struct vec_fp64 {
    int len;
    double* data;
};

struct vec_int32 {
    int len;
    int* data;
};

struct vec_fftwfcplx {
    int len;
    fftwf_complex* data;
};

// Contiguous matrices: element (r, c) is data[r * cols + c].
struct mat1d_fp32 {
    int rows;
    int cols;
    float* data;
};

struct mat1d_uint8 {
    int rows;
    int cols;
    unsigned char* data;
};

struct mat1d_uint32 {
    int rows;
    int cols;
    unsigned int* data;
};

struct mat1d_short {
    int rows;
    int cols;
    short* data;
};

// Row-pointer matrices: element (r, c) is data[r][c].
struct mat2d_uint8 {
    int rows;
    int cols;
    unsigned char** data;
};

struct mat2d_fp32 {
    int rows;
    int cols;
    float** data;
};

struct mat2d_fp64 {
    int rows;
    int cols;
    double** data;
};

struct mat2d_int32 {
    int rows;
    int cols;
    int** data;
};

struct mat2d_short {
    int rows;
    int cols;
    short** data;
};

struct mat2d_fftwfcplx {
    int rows;
    int cols;
    fftwf_complex** data;
};

// One map cell with its value; passed and returned by value.
struct fpoint2d {
    float value;
    int row;
    int col;
};

// Replaces the allocation pair (malloc/free by default) used for records and
// for every element block except the FFTW-aligned complex ones. A null
// argument restores the C runtime function for that half of the pair.
// Call once, before the first container exists.
QALDOA5_EXPORT void doa_register_malloc(void* allocFn, void* freeFn);

// Sizes below 1 give a record without elements (data null); the sizes are
// kept as given. Allocation failure, or a matrix of 2^31 elements or more,
// gives null.
QALDOA5_EXPORT vec_fp32* create_vec_fp32(int len);
QALDOA5_EXPORT vec_fp64* create_vec_fp64(int len);
QALDOA5_EXPORT vec_int32* create_vec_int32(int len);
// Elements come from fftwf_malloc and are not cleared.
QALDOA5_EXPORT vec_fftwfcplx* create_vec_fftwfcplx(int len);

QALDOA5_EXPORT mat1d_fp32* create_mat1d_fp32(int rows, int cols);
QALDOA5_EXPORT mat1d_uint8* create_mat1d_uint8(int rows, int cols);
QALDOA5_EXPORT mat1d_uint32* create_mat1d_uint32(int rows, int cols);
QALDOA5_EXPORT mat1d_short* create_mat1d_short(int rows, int cols);

QALDOA5_EXPORT mat2d_uint8* create_mat2d_int8(int rows, int cols);
QALDOA5_EXPORT mat2d_fp32* create_mat2d_fp32(int rows, int cols);
QALDOA5_EXPORT mat2d_fp64* create_mat2d_fp64(int rows, int cols);
QALDOA5_EXPORT mat2d_int32* create_mat2d_int32(int rows, int cols);
QALDOA5_EXPORT mat2d_short* create_mat2d_short(int rows, int cols);
// Row array and rows come from fftwf_malloc; the rows are cleared.
QALDOA5_EXPORT mat2d_fftwfcplx* create_mat2d_fftwfcplx(int rows, int cols);

// Every destroy function accepts null.
QALDOA5_EXPORT void destroy_vec_fp32(vec_fp32* v);
QALDOA5_EXPORT void destroy_vec_fp64(vec_fp64* v);
QALDOA5_EXPORT void destroy_vec_int32(vec_int32* v);
QALDOA5_EXPORT void destory_vec_fftwfcplx(vec_fftwfcplx* v);

QALDOA5_EXPORT void destroy_mat1d_fp32(mat1d_fp32* m);
QALDOA5_EXPORT void destroy_mat1d_uint8(mat1d_uint8* m);
QALDOA5_EXPORT void destroy_mat1d_uint32(mat1d_uint32* m);
QALDOA5_EXPORT void destroy_mat1d_short(mat1d_short* m);

QALDOA5_EXPORT void destroy_mat2d_uint8(mat2d_uint8* m);
QALDOA5_EXPORT void destroy_mat2d_fp32(mat2d_fp32* m);
QALDOA5_EXPORT void destroy_mat2d_fp64(mat2d_fp64* m);
QALDOA5_EXPORT void destroy_mat2d_int32(mat2d_int32* m);
QALDOA5_EXPORT void destroy_mat2d_short(mat2d_short* m);
QALDOA5_EXPORT void destory_mat2d_fftwfcplx(mat2d_fftwfcplx* m);

// rows * cols; 0 for null or for a record without elements.
QALDOA5_EXPORT int mat1d_fp32_size(mat1d_fp32* m);
QALDOA5_EXPORT int mat2d_fp32_size(mat2d_fp32* m);
