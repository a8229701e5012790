#pragma once

class QALPrpdProcess;

// Read access to an analyser's inner state for tests and the model generator.
class QALPrpdProcessProbe
{
public:
    enum Category { NoDischarge = 0, Corona = 1, Classified = 2 };

    // How the last update that made a frame counted it; -1 when the last
    // update made none.
    static int lastCategory(const QALPrpdProcess& p);
    // The current frame (10 pages).
    static const float* frame(const QALPrpdProcess& p);
    static float trackedPhase(const QALPrpdProcess& p);
};
