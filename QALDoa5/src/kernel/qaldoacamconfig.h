#pragma once

#include <string>
#include <vector>

#include "QALDoa5/kernel/stcamcfg.h"

struct _dictionary_;

// Owns a StCamCfg, the arrays it points to and the loaded INI dictionary
// whose strings its text fields point into.
class QALDoaCamConfig {
public:
    enum class Status {
        Ok,
        FileMissing,
        LoadFailed,
        BadSampleRate,
        BadChannelCount,
        BadGeometry,
    };

    QALDoaCamConfig();
    ~QALDoaCamConfig();
    QALDoaCamConfig(const QALDoaCamConfig&) = delete;
    QALDoaCamConfig& operator=(const QALDoaCamConfig&) = delete;

    // Reads the INI file, the microphone layout and the calibration; on any
    // status but Ok the record stays partly filled and not ready.
    Status load(const char* iniPath);
    // Explains a BadGeometry or BadSampleRate status.
    const std::string& error() const { return m_error; }

    StCamCfg* cfg() { return &m_cfg; }
    const StCamCfg* cfg() const { return &m_cfg; }

    // Re-reads the calibration file into the factors; false when no file is
    // configured or it cannot be opened (factors unchanged).
    bool readCalibration();
    // Largest capture row in use, for checking the caller's audio matrix.
    int maxCaptureRow() const;

    static void setBuiltInDefaults(StCamCfg* cfg);
    static int frameSizeForRate(int sampleRate);
    // Fills the three columns for a built-in count; false for other counts.
    static bool builtInLayout(int channelNum, int* rows, float* angles, float* radii);
    // Checks the sizes that decide the memory of the beamformers.
    static bool validateGeometry(const StCamCfg& cfg, std::string* why);

private:
    void release();
    bool readMicFile(const char* path);

    StCamCfg m_cfg{};
    _dictionary_* m_dict = nullptr;
    std::string m_cacheFolder;
    std::string m_error;
};

// Whether the six image-correction coefficients can place a cell: finite
// and of a size a map can have.
bool qalDoaCordinateUsable(const CordinateMat& m);
