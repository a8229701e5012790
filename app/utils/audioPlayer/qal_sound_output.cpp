/*
 * Finds out whether a sound output can be opened, by letting GStreamer's automatic audio sink
 * choose one and looking at its choice. probe() runs the function given to setProbe() if there is
 * one, else probeSink(). The answer is unknown when GStreamer cannot be asked, none when no real
 * sink came up, and usable otherwise. The call blocks for as long as the sound system takes.
 */
#include "utils/audioPlayer/qal_sound_output.h"

#include "utils/qal_logger.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& probeLock()
{
    static QMutex lock;
    return lock;
}

std::function<QALSoundOutput::Answer()>& replacement()
{
    static std::function<QALSoundOutput::Answer()> probe;
    return probe;
}

// The few GStreamer calls the question takes, found in the library Qt
// Multimedia already loads.
struct Gst {
    using InitCheck = int (*)(int*, char***, void**);
    using FactoryMake = void* (*)(const char*, const char*);
    using SetState = int (*)(void*, int);
    using ChildCount = unsigned (*)(void*);
    using ChildAt = void* (*)(void*, unsigned);
    using GetFactory = void* (*)(void*);
    using GetName = char* (*)(void*);
    using Unref = void (*)(void*);
    using Free = void (*)(void*);

    // GStreamer objects pass as void*, so its headers are not needed. resolve() cannot check
    // signatures, so the types above must match the C functions.
    InitCheck initCheck = nullptr;
    FactoryMake factoryMake = nullptr;
    SetState setState = nullptr;
    ChildCount childCount = nullptr;
    ChildAt childAt = nullptr;
    GetFactory getFactory = nullptr;
    GetName getName = nullptr;
    Unref unref = nullptr;
    Free free = nullptr;

    bool load()
    {
        // Version 0 makes QLibrary look for the runtime name on Linux, libgstreamer-1.0.so.0.
        static QLibrary lib(QStringLiteral("gstreamer-1.0"), 0);
        if (!lib.isLoaded() && !lib.load())
            return false;
        initCheck = reinterpret_cast<InitCheck>(lib.resolve("gst_init_check"));
        factoryMake = reinterpret_cast<FactoryMake>(lib.resolve("gst_element_factory_make"));
        setState = reinterpret_cast<SetState>(lib.resolve("gst_element_set_state"));
        childCount = reinterpret_cast<ChildCount>(lib.resolve("gst_child_proxy_get_children_count"));
        childAt = reinterpret_cast<ChildAt>(lib.resolve("gst_child_proxy_get_child_by_index"));
        getFactory = reinterpret_cast<GetFactory>(lib.resolve("gst_element_get_factory"));
        getName = reinterpret_cast<GetName>(lib.resolve("gst_object_get_name"));
        unref = reinterpret_cast<Unref>(lib.resolve("gst_object_unref"));
        free = reinterpret_cast<Free>(lib.resolve("g_free"));
        // One missing function is enough to fail the load, and probeSink() then answers unknown.
        return initCheck && factoryMake && setState && childCount && childAt && getFactory && getName && unref
               && free;
    }
};

// These repeat the values of GStreamer's own state enums and must agree with them.
constexpr int kStateNull = 1;
constexpr int kStateReady = 2;
constexpr int kStateChangeFailure = 0;

// The sink the players' automatic audio sink settles on, opened as a player
// opens it.
QALSoundOutput::Answer probeSink()
{
    Gst gst;
    if (!gst.load() || !gst.initCheck(nullptr, nullptr, nullptr))
        return QALSoundOutput::Answer::unknown;
    void* sink = gst.factoryMake("autoaudiosink", nullptr);
    if (!sink)
        return QALSoundOutput::Answer::unknown;
    QString chosen;
    // Going to READY makes the automatic sink try real sinks and hold its choice as a child; no
    // sound has to flow.
    if (gst.setState(sink, kStateReady) != kStateChangeFailure && gst.childCount(sink) > 0) {
        if (void* kid = gst.childAt(sink, 0)) {
            // The factory name tells the kind of sink. The factory is borrowed and not released,
            // while the name and the child are owned here.
            if (void* factory = gst.getFactory(kid)) {
                char* name = gst.getName(factory);
                chosen = QString::fromUtf8(name);
                gst.free(name);
            }
            gst.unref(kid);
        }
    }
    // GStreamer requires an element to be back in the NULL state before its last reference goes,
    // also after a failed change.
    gst.setState(sink, kStateNull);
    gst.unref(sink);
    QALLoggerManager::debug(QStringLiteral("声音输出: ") + (chosen.isEmpty() ? QStringLiteral("-") : chosen));
    // The automatic sink can fall back to a fake one, which opens but makes no sound.
    if (chosen.isEmpty() || chosen == QLatin1String("fakesink") || chosen == QLatin1String("fakeaudiosink"))
        return QALSoundOutput::Answer::none;
    return QALSoundOutput::Answer::usable;
}

} // namespace

QALSoundOutput::Answer QALSoundOutput::probe()
{
    std::function<Answer()> probe;
    {
        // The lock covers only the copy: a probe may block for long, and setProbe() must not wait
        // for it.
        QMutexLocker lock(&probeLock());
        probe = replacement();
    }
    return probe ? probe() : probeSink();
}

void QALSoundOutput::setProbe(std::function<Answer()> probe)
{
    QMutexLocker lock(&probeLock());
    // An empty function brings probeSink() back. A probe already under way keeps the copy it took.
    replacement() = std::move(probe);
}
