#pragma once

#include "cfg/qal_config.h"
#include "native/qal_doa_native.h"

#include <QALDoa5/qalmat.h>

#include <functional>
#include <memory>
#include <vector>

// A stand-in for the signal-processing library's reader and gas-leak
// families, put in place of the application's binding for the life of the
// object (with a gas-leak handle of its own).
class FakeLibrary {
public:
    // Reader.
    int openCompleteAfterPolls = 0; // -1: never
    int frames = 10;
    std::vector<fpoint2d> peaks;
    int polls = 0;
    int readersCreated = 0;
    int readersDestroyed = 0;
    int lastFrameIndex = -1;

    // Gas leak.
    int tableEntries = 100;             // -1 loading, 0 failed
    std::function<float(float level)> leakOf = [](float level) { return level; };
    std::vector<int> modes;
    std::vector<float> distances, pressures, levels;
    float lastLeak = 0.0f;

    FakeLibrary();
    ~FakeLibrary();
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    static FakeLibrary* current();

private:
    std::unique_ptr<QALDoaNativeLibrary> m_previous;
    void* m_previousGasHandle = nullptr;
};
