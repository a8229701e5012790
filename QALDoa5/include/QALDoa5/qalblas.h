#pragma once

// Array, interpolation, peak and median routines over plain float arrays,
// the containers and map cells. Maps are row-major: cell (r, c) of a map
// with cols columns is at index r * cols + c.

#include <QALDoa5/qal_doa5_export.h>
#include <QALDoa5/qalmat.h>

#include <vector>

QALDOA5_EXPORT void array_scale_fp32_anchor(float* a, float s, unsigned int n);
// Values below floor become floor; NaN stays.
QALDOA5_EXPORT void array_setfloor_fp32(float* a, float floor, unsigned int n);
// A negative value becomes NaN.
QALDOA5_EXPORT void array_sqrt_fp32_anchor(float* a, unsigned int n);

// Element k = a + k * (b - a) / (len - 1); a single element gets a.
QALDOA5_EXPORT void vec_fp32_linespace(vec_fp32* v, float a, float b);

// m (and index) of the first extreme value; left unchanged for an empty
// vector.
QALDOA5_EXPORT void vec_fp32_find_min(vec_fp32* v, float& m);
QALDOA5_EXPORT void vec_fp32_find_max(vec_fp32* v, float& m);
QALDOA5_EXPORT void vec_fp32_find_min(vec_fp32* v, float& m, int& index);
QALDOA5_EXPORT void vec_fp32_find_max(vec_fp32* v, float& m, int& index);

// Resizes src into dst (dst's own size) by bilinear interpolation between
// cell centres; cells beyond the outer source centres are extrapolated
// linearly.
QALDOA5_EXPORT void mat_fp32_bilinearInterpol(mat2d_fp32* src, mat2d_fp32* dst);

// Squared and plain distance between two cells; value is ignored.
QALDOA5_EXPORT float point_quad(fpoint2d a, fpoint2d b);
QALDOA5_EXPORT float point_distance(fpoint2d a, fpoint2d b);

// Whether the centre of a 5 x 5 window (five row pointers), shifted by dr,
// dc at the map border, is not exceeded by any examined cell.
QALDOA5_EXPORT bool isPeak(float** w, int dr, int dc);
// None of w[0] .. w[24] exceeds v.
QALDOA5_EXPORT bool isPeak2(float* w, float v);
// None of the first n values exceeds v (true for n < 1).
QALDOA5_EXPORT bool isPeak3(float* w, float v, int n);
// Largest of the first n values (n >= 1).
QALDOA5_EXPORT float bufMax(float* w, int n);

// Appends the cells of rows [rowBegin, rowEnd) and columns [colBegin, colEnd)
// that exceed threshold and are not exceeded within their 5 x 5
// neighbourhood (cells off the map count as 0), then sorts the whole list by
// value, largest first. After a peak the scan skips two columns, so of equal
// neighbours in a row the leftmost is reported. The candidate range is
// clipped to the map.
QALDOA5_EXPORT void array_findpeak2d(float* map, int rows, int cols, float threshold, std::vector<fpoint2d>& peaks,
                                     int rowBegin, int rowEnd, int colBegin, int colEnd);

// Median of the positive values (the upper middle one for an even count);
// without a positive value, the middle element of all. 0 for n = 0. The
// input is not changed.
QALDOA5_EXPORT float array_media_fp32(float* a, unsigned int n);
