#pragma once

#include <string>
#include <string_view>
#include <vector>

// A support-vector model with a radial-basis kernel, as read from a model file
// of the partial-discharge classification: feature count, support-vector
// count, gamma, rho, one weight per support vector, then the support vectors.
class QALSvmModel
{
public:
    static constexpr int kMaxSupportVectors = 1024;
    static constexpr int kMaxFeatures = 1024;

    // Reads a model from the file at `path` (bytes passed to the file system
    // as they are). `requiredFeatures` > 0 refuses models of another feature
    // count. A file that cannot be opened, or a model that is refused, leaves
    // the model empty; the result tells whether the file was accepted.
    bool load(const std::string& path, int requiredFeatures = 0);
    bool parse(std::string_view text, int requiredFeatures = 0);
    void clear();

    bool isEmpty() const { return m_supportVectors == 0; }
    int featureCount() const { return m_features; }
    int supportVectorCount() const { return m_supportVectors; }
    float gamma() const { return m_gamma; }
    float rho() const { return m_rho; }
    const std::vector<float>& coefficients() const { return m_alpha; }
    const std::vector<float>& supportVectors() const { return m_sv; }

    // sum_i alpha_i * rbf(x, sv_i) - rho in single precision; x holds
    // featureCount() values. An empty model answers -rho.
    float decision(const float* x) const;

    // exp(-gamma * |sv - x|^2) over n values.
    static float rbf(const float* x, const float* sv, float gamma, int n);

private:
    int m_features = 0;
    int m_supportVectors = 0;
    float m_gamma = 0.0f;
    float m_rho = 0.0f;
    std::vector<float> m_alpha;
    std::vector<float> m_sv;
};
