/*
 * Answers the signal-processing library's C calls from the fields of one live object, which the
 * free functions reach through g_fake. The constructor installs a binding whose symbols come from
 * lookup, and the destructor puts the former one back. Calls through that binding need a live
 * FakeLibrary, since g_fake is null without one.
 */
#include "fake_library.h"

#include <cstring>

namespace {

FakeLibrary* g_fake = nullptr;
// Only the addresses of these two bytes matter: they serve as non-null handles, and the fakes
// never read them.
char g_reader;
char g_estimator;

void* createResultSerializeHandle(const char*, const char*)
{
    ++g_fake->readersCreated;
    return &g_reader;
}
int getIsOpenFileComplete(void*)
{
    ++g_fake->polls;
    // The count is raised first, so a setting of 2 answers 0 and then 1, while 0 completes on the
    // first poll.
    return g_fake->openCompleteAfterPolls >= 0 && g_fake->polls >= g_fake->openCompleteAfterPolls ? 1 : 0;
}
void destoryResultSerializeHandle(void*) { ++g_fake->readersDestroyed; }
int getResultFrame(void*) { return g_fake->frames; }
void* getResultHandleFromIndex(void*, int index)
{
    g_fake->lastFrameIndex = index;
    return index >= 0 && index < g_fake->frames ? &g_reader : nullptr;
}
int getPeaksNum(void*) { return int(g_fake->peaks.size()); }
fpoint2d getPeaksValue(void*, int index)
{
    return index >= 0 && index < int(g_fake->peaks.size()) ? g_fake->peaks[size_t(index)] : fpoint2d{0, 0, 0};
}
void GasLeakSetGasLeakMode(void*, int mode) { g_fake->modes.push_back(mode); }
void GasLeakFeedData(void*, float distance, float pressure, float level)
{
    g_fake->distances.push_back(distance);
    g_fake->pressures.push_back(pressure);
    g_fake->levels.push_back(level);
    // Without a ready table the last rate stays, so a caller that skips the table check gets an
    // old one.
    if (g_fake->tableEntries > 0)
        g_fake->lastLeak = g_fake->leakOf(level);
}
float GasLeakGetGetLeak(void*) { return g_fake->lastLeak; }
int GasLeakGetTableEntryCount(void*) { return g_fake->tableEntries; }

void* lookup(const char* name)
{
#define FAKE(fn)                                                                                                       \
    if (std::strcmp(name, #fn) == 0)                                                                                   \
        return reinterpret_cast<void*>(&fn);
    FAKE(createResultSerializeHandle)
    FAKE(getIsOpenFileComplete)
    FAKE(destoryResultSerializeHandle)
    FAKE(getResultFrame)
    FAKE(getResultHandleFromIndex)
    FAKE(getPeaksNum)
    FAKE(getPeaksValue)
    FAKE(GasLeakSetGasLeakMode)
    FAKE(GasLeakFeedData)
    FAKE(GasLeakGetGetLeak)
    FAKE(GasLeakGetTableEntryCount)
#undef FAKE
    return nullptr;
}

} // namespace

FakeLibrary::FakeLibrary()
{
    g_fake = this;
    m_previous = QALConfig::replaceDoa(std::make_unique<QALDoaNativeLibrary>(lookup));
    m_previousGasHandle = std::exchange(QALConfig::gasLeakHandle(), &g_estimator);
}

FakeLibrary::~FakeLibrary()
{
    QALConfig::gasLeakHandle() = m_previousGasHandle;
    QALConfig::replaceDoa(std::move(m_previous));
    // Cleared, not set back to an earlier fake, so the lives of two fakes must not overlap.
    g_fake = nullptr;
}

FakeLibrary* FakeLibrary::current() { return g_fake; }
