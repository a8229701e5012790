// A partial-discharge classification model file, as text, with and without
// the feature count the classifier requires.
#include "prpd/qalsvmmodel.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int required : {0, 4}) {
        QALSvmModel model;
        if (model.parse(text, required)) {
            std::vector<float> x(size_t(model.featureCount()), 0.5f);
            (void)model.decision(x.data());
        }
    }
    return 0;
}
