#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Quantised steering rows: row b, cell p owns the 2M signed bytes from 2M*p
// on, first cos(n*phase) of the M microphones, then sin(n*phase), with n the
// FFT bin index of the row (or the mean of bins 2b and 2b+1 for pairs).
struct QALDoaSteeringShape {
    int rows = 0;
    int cells = 0;
    int mics = 0;
    bool binPairs = false;
};

// phase[p * mics + m]: phase of microphone m for cell p per unit of bin
// index. Builds and quantises row by row, so no float copy of the whole
// steering exists; scale[b] receives each row's factor.
void qalBuildSteering(const QALDoaSteeringShape& shape, const float* phase, float* scale, unsigned char** rows);

// FNV-1a, for fingerprints of what a steering was built from.
class QALDoaHash {
public:
    void add(const void* data, size_t bytes);
    template <class T>
    void add(const T& v)
    {
        add(&v, sizeof(T));
    }
    uint64_t value() const { return m_h; }

private:
    uint64_t m_h = 1469598103934665603ull;
};

// Two raw cache files (scale floats, steering rows) plus a small check file
// holding the fingerprint of the geometry; a pair is only taken when its
// sizes and fingerprint match, and it is replaced atomically after a build.
class QALDoaSteeringCache {
public:
    QALDoaSteeringCache(std::string scalePath, std::string steerPath, uint64_t key, int rows, size_t rowBytes,
                        const char* loadFunction, const char* saveFunction, const char* owner);

    bool load(float* scale, unsigned char** steer) const;
    bool save(const float* scale, unsigned char* const* steer) const;

    const std::string& scalePath() const { return m_scalePath; }
    const std::string& steerPath() const { return m_steerPath; }
    std::string checkPath() const;

private:
    bool matches() const;

    std::string m_scalePath;
    std::string m_steerPath;
    uint64_t m_key;
    int m_rows;
    size_t m_rowBytes;
    const char* m_loadFunction;
    const char* m_saveFunction;
    const char* m_owner;
};

// "%g"-like text of a float as a default output stream writes it.
std::string qalDoaFloatText(float v);
