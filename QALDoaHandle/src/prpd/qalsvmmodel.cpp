/*
 * Reads support-vector models from text and evaluates them. load takes the whole file into memory
 * and passes it to parse, which pulls the numbers through NumberReader and checks them. Members
 * are first cleared and then set only after every check has passed, so a refused model never stays
 * half loaded. decision then sums the weighted kernel values over the stored vectors.
 */
#include "prpd/qalsvmmodel.h"

#include "qaldoalog_p.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// A model of 1024 vectors of 1024 values in text stays well below this.
constexpr std::streamoff kMaxModelFileBytes = 32LL * 1024 * 1024;

// Does not depend on the locale and accepts every char value, whereas std::isspace is undefined
// for negative ones.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads whitespace-separated numbers one after another, in the C locale,
// and stops at the end or at the first text that is not a number.
class NumberReader
{
public:
    explicit NumberReader(std::string_view text) : m_text(text) {}

    // Each whole token must be a number: "1.5x" stops the reader for good, and every later call
    // fails too. On failure value is left as it was.
    bool next(float& value)
    {
        if (m_stopped)
            return false;
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
        size_t end = m_pos;
        while (end < m_text.size() && !isSpace(m_text[end]))
            ++end;
        if (end == m_pos) {
            m_stopped = true;
            return false;
        }
        const char* first = m_text.data() + m_pos;
        const char* last = m_text.data() + end;
        // std::from_chars does not accept a leading plus sign, so it is skipped here.
        if (*first == '+' && last - first > 1)
            ++first;
        float v = 0.0f;
        const auto res = std::from_chars(first, last, v);
        if (res.ec == std::errc::result_out_of_range) {
            // Too large for a float: keep it as a value that is refused later.
            v = std::numeric_limits<float>::infinity();
        } else if (res.ec != std::errc() || res.ptr != last) {
            m_stopped = true;
            return false;
        }
        m_pos = end;
        value = v;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    bool m_stopped = false;
};

} // namespace

void QALSvmModel::clear()
{
    m_features = 0;
    m_supportVectors = 0;
    m_gamma = 0.0f;
    m_rho = 0.0f;
    m_alpha.clear();
    m_sv.clear();
}

bool QALSvmModel::load(const std::string& path, int requiredFeatures)
{
    clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        qCWarning(lcDoaHandle, "model file %s cannot be opened; the model stays empty", path.c_str());
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // A negative size means the position could not be read; the limit is tested before the
    // allocation below.
    if (size < 0 || size > kMaxModelFileBytes) {
        qCWarning(lcDoaHandle, "model file %s is too large; the model stays empty", path.c_str());
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), size);
    // Keeps only the bytes really read, should the read come up short.
    text.resize(static_cast<size_t>(in.gcount()));
    const bool ok = parse(text, requiredFeatures);
    if (!ok)
        qCWarning(lcDoaHandle, "model file %s is not a usable model; the model stays empty", path.c_str());
    return ok;
}

bool QALSvmModel::parse(std::string_view text, int requiredFeatures)
{
    clear();
    NumberReader reader(text);

    // Feature count, vector count, gamma and rho; those the text lacks stay 0. An empty text is
    // therefore accepted as a model without vectors.
    float header[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (float& h : header) {
        if (!reader.next(h))
            break;
    }
    // Has to precede the range check, whose comparisons NaN would all pass.
    for (float h : header) {
        if (!std::isfinite(h))
            return false;
    }
    // Counts are written as numbers and truncated, so "4.9" counts as 4.
    if (header[0] < 0.0f || header[0] >= kMaxFeatures + 1.0f || header[1] < 0.0f
        || header[1] >= kMaxSupportVectors + 1.0f)
        return false;
    // The range check above keeps both conversions defined and bounds the allocations: 1024.9
    // becomes 1024, while 1025 is refused.
    const int features = static_cast<int>(header[0]);
    const int vectors = static_cast<int>(header[1]);
    // The length does not matter without vectors, because decision then never reads x.
    if (requiredFeatures > 0 && vectors > 0 && features != requiredFeatures)
        return false;

    std::vector<float> alpha(static_cast<size_t>(vectors), 0.0f);
    std::vector<float> sv(static_cast<size_t>(vectors) * static_cast<size_t>(features), 0.0f);
    // Values missing at the end stay 0; values past the last vector are ignored.
    bool more = true;
    // All weights come before the first vector. Once the reader stops, more stays false and the
    // second loop is skipped as well.
    for (size_t i = 0; more && i < alpha.size(); ++i)
        more = reader.next(alpha[i]);
    for (size_t i = 0; more && i < sv.size(); ++i)
        more = reader.next(sv[i]);
    // Also catches the infinity that the reader stores for numbers out of range.
    for (float a : alpha) {
        if (!std::isfinite(a))
            return false;
    }
    for (float v : sv) {
        if (!std::isfinite(v))
            return false;
    }

    m_features = features;
    m_supportVectors = vectors;
    m_gamma = header[2];
    m_rho = header[3];
    m_alpha = std::move(alpha);
    m_sv = std::move(sv);
    return true;
}

float QALSvmModel::rbf(const float* x, const float* sv, float gamma, int n)
{
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) {
        const float diff = sv[j] - x[j];
        sum += diff * diff;
    }
    // With a gamma of 0.5 and a squared distance of 4 this is exp(-2), about 0.135; identical
    // points give 1.
    return static_cast<float>(std::exp(static_cast<double>(-gamma * sum)));
}

float QALSvmModel::decision(const float* x) const
{
    float f = 0.0f;
    // Vectors lie one after another in m_sv: with 4 features, vector 2 starts at index 8.
    for (int i = 0; i < m_supportVectors; ++i)
        f += m_alpha[static_cast<size_t>(i)]
            * rbf(x, m_sv.data() + static_cast<size_t>(i) * static_cast<size_t>(m_features), m_gamma, m_features);
    return f - m_rho;
}
