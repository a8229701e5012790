#pragma once

#include <QALDoa5/qal_doa5_export.h>
#include <QALDoa5/qalmat.h>

// Window shape code. The value 15 marks a window copied from caller data;
// any other value outside 0..14 gives a rectangular window and is kept as
// given.
enum FFTWindowType : int {
    Rectangular = 0,
    Bartlett = 1,
    BartlettHann = 2,
    BlackMan = 3,
    BlackManHarris = 4,
    Bohman = 5,
    Chebyshev = 6,
    FlatTop = 7,
    Gaussian = 8,
    Hamming = 9,
    Hann = 10,
    Nuttal = 11,
    Parzen = 12,
    Triangular = 13,
    Tukey = 14,
};

// One analysis window: the shape code and the weights it owns. The object's
// layout is exactly these two fields, as the signal-processing library
// reserves its storage itself.
class QALDOA5_EXPORT QALFFTWindow {
public:
    // p1: Gaussian alpha; p3: Chebyshev side-lobe attenuation in dB (its
    // magnitude) or Tukey taper ratio; p2 is used by no shape.
    QALFFTWindow(int len, FFTWindowType type, float p1, float p2, float p3);
    // Copies len caller values (none when values is null); type 15.
    QALFFTWindow(float* values, int len);
    // Copies the values of v; type 15.
    QALFFTWindow(vec_fp32* v);
    QALFFTWindow(const QALFFTWindow& other);
    QALFFTWindow& operator=(const QALFFTWindow& other);
    ~QALFFTWindow();

    // Refills the existing weights (same length) with another shape.
    void setWindowType(FFTWindowType type, float p1, float p2, float p3);
    FFTWindowType windowType() const;
    int winLength() const;
    // The owned weights, never a copy.
    vec_fp32* data();

    // Generators: write n weights into out; nothing for n <= 0. Shapes whose
    // formula divides by n - 1 give a single weight of 1 for n == 1.
    static bool createRectangularWin(int n, float* out);
    static bool createBartlettWin(int n, float* out);
    static bool createBartLettHannWin(int n, float* out);
    static bool createBlackManWin(int n, float* out);
    // The periodic form (divides by n, not n - 1).
    static bool createBlackManHarrisWin(int n, float* out);
    static bool createBohmanWin(int n, float* out);
    // An attenuation of 0 dB has no Dolph-Chebyshev window: all weights 1.
    static bool createChebyshevWin(int n, float atten, float* out);
    static bool createFlatTopWin(int n, float* out);
    // For even n the peak sits at n / 2 and the window is not symmetric.
    static bool createGaussianWin(int n, float alpha, float* out);
    static bool createHammingWin(int n, float* out);
    static bool createHannWin(int n, float* out);
    static bool createNuttalWin(int n, float* out);
    // For even n the window is not symmetric.
    static bool createParzenWin(int n, float* out);
    static bool createTriangularWin(int n, float* out);
    // False when its scratch memory cannot be had.
    static bool createTukeyWin(int n, float r, float* out);
    // out[k] = a + k * (b - a) / (n - 1); a single point gets a.
    static bool linSpace(float a, float b, int n, float* out);

private:
    FFTWindowType m_type;
    vec_fp32* m_data;
};
