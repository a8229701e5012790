#pragma once

#include "utils/qal_picture_reader.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>

// Every picture decode takes this long more, on whichever thread it runs;
// the decodes that ran on the window's thread are counted.
class SlowDecodes {
public:
    explicit SlowDecodes(int ms)
    {
        QALPictureReader::setDecodeHookForTesting([ms, count = m_onWindow] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++*count;
            QThread::msleep(ms);
        });
    }
    ~SlowDecodes() { QALPictureReader::setDecodeHookForTesting({}); }
    SlowDecodes(const SlowDecodes&) = delete;
    SlowDecodes& operator=(const SlowDecodes&) = delete;
    int onWindowsThread() const { return *m_onWindow; }

private:
    std::shared_ptr<std::atomic<int>> m_onWindow = std::make_shared<std::atomic<int>>(0);
};
