#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "QALDoaHandle/qaldoalog.h"

namespace {

// Worker threads delete themselves through the event loop of the thread that
// made them, so the tests run with an application object.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            m_app = new QCoreApplication(m_argc, m_argv);
        // The reader's debug lines would drown the test output.
        QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle*.debug=false"));
        // Renderers start the library's log; keep it out of the current folder.
        m_logs = new QTemporaryDir;
        setLogDirectory(m_logs->path());
    }
    void TearDown() override
    {
        delete m_logs;
        m_logs = nullptr;
        delete m_app;
        m_app = nullptr;
    }

private:
    int m_argc = 1;
    char m_name[16] = "qaldoahandle";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication* m_app = nullptr;
    QTemporaryDir* m_logs = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
