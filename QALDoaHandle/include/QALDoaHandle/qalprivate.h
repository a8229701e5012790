#pragma once

// Static map and image routines the energy-map renderer is built from:
// extremes inside or outside a region, peaks, bilinear resizing, the three
// palettes and two OpenCV wrappers.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

class QALDOAHANDLE_EXPORT QALPrivate {
public:
    static void findMaxMin(mat2d_fp32* map, fpoint2d& max, fpoint2d& min);
    static void findMaxMinWithRadius(mat2d_fp32* map, int r, fpoint2d& max, fpoint2d& min);
    static void findMaxMinWithOutRadius(mat2d_fp32* map, int r, fpoint2d& max, fpoint2d& min);
    // a along the first index, b along the second, around the map's centre.
    static void findMaxMinWithEllipse(mat2d_fp32* map, float a, float b, fpoint2d& max, fpoint2d& min);
    static void findMaxMinWithOutEllipse(mat2d_fp32* map, float a, float b, fpoint2d& max, fpoint2d& min);

    // Appends the 5 x 5 local maxima above threshold to out, then sorts out, largest first.
    static void findpeaks(mat2d_fp32* map, int rows, int cols, float threshold, std::vector<fpoint2d>& out);
    static void findpeaks(mat1d_fp32* map, int rows, int cols, float threshold, std::vector<fpoint2d>& out);
    // True when none of the 25 values is greater than x.
    static bool isPeak(float* values, float x);

    // to (its own size) from from; both need at least 2 x 2 in from.
    static void biLinearInterpol(mat2d_fp32* from, mat2d_fp32* to);
    // to is H x W: the map's first index runs along the picture's width.
    static void biLinearInterpolTrans(mat2d_fp32* from, mat1d_fp32* to);

    static void scale_bgr_mat(mat1d_fp32* values, float low, float high, mat1d_uint8* picture);
    static void scale_bryw_mat(mat1d_fp32* values, float low, float high, mat1d_uint8* picture);
    static void scale_gray_mat(mat1d_fp32* values, float low, float high, mat1d_uint8* picture);
    static void scale_bgra_mat(mat1d_fp32* values, float low, float high, uint8_t alpha, mat1d_uint8* picture);
    static void scale_bryw_mat(mat1d_fp32* values, float low, float high, uint8_t alpha, mat1d_uint8* picture);
    static void scale_gray_mat(mat1d_fp32* values, float low, float high, uint8_t alpha, mat1d_uint8* picture);

    static void qalAddWeighted(cv::InputArray a, float alpha, cv::InputArray b, float beta, float gamma,
                               cv::OutputArray out);
    static void qalAddWeighted(cv::InputArray a, cv::InputArray b, cv::OutputArray out);
    static void qalCvtColor(cv::InputArray in, cv::OutputArray out, int code);
};
