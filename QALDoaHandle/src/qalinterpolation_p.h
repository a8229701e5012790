#pragma once

#include <QALDoa5/qalmat.h>

#include <vector>

// Bilinear resize of a row-pointer map into a picture-oriented H x W grid, the
// map's first index running along the width. Row by row, so that a caller can
// use each row while it is still in cache; the index and weight tables are
// made once per prepare and the two lines interpolated along the width are
// reused for all picture rows that fall between the same two map columns.
class QALTransInterpolator {
public:
    // from needs at least 2 x 2 cells.
    void prepare(const mat2d_fp32* from, int height, int width);
    void row(int y, float* out);

private:
    const mat2d_fp32* m_from = nullptr;
    int m_height = 0;
    int m_width = 0;
    float m_ratioY = 0.0f;
    int m_cached = -1;
    std::vector<int> m_ix;
    std::vector<float> m_wx, m_h0, m_h1;
};
