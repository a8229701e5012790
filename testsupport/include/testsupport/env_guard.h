#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace testsupport {

// Sets an environment variable for the guard's life (a death test's child
// reads it as it starts), then puts back what was there, or nothing.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_was = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_was)
            qputenv(m_name.constData(), *m_was);
        else
            qunsetenv(m_name.constData());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_was;
};

} // namespace testsupport
