#pragma once

#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"

// Calls f with the data centre of a device generation, when it exists.
template <class F>
void qalWithCentre(bool firstGeneration, F&& f)
{
    if (firstGeneration) {
        if (auto* c = QALDataControllerV0::to())
            f(*c);
    } else if (auto* c = QALDataController::to()) {
        f(*c);
    }
}
