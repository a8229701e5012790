/*
 * Sends Qt's warnings and errors, and exceptions nobody caught, to the application log. install()
 * puts both handlers in place and keeps the earlier message handler, which still receives the
 * message types that are not finished here. The terminate handler recovers what it can of the
 * exception, logs it with a stack and aborts.
 */
#include "utils/qal_error_guard.h"

#include "utils/qal_logger.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <typeinfo>

namespace {

QtMessageHandler g_previousHandler = nullptr;
bool g_installed = false;

} // namespace

QString QALErrorGuard::currentStack()
{
    void* frames[32];
    const int n = backtrace(frames, 32);
    char** symbols = backtrace_symbols(frames, n);
    QString text;
    // backtrace_symbols() returns null when it runs out of memory, and the text then stays empty.
    if (symbols) {
        // Frame 0 is this function, so it is skipped and the numbering shifted to make the caller
        // #0.
        for (int i = 1; i < n; ++i)
            text += QStringLiteral("#%1   %2\n").arg(i - 1).arg(QString::fromUtf8(symbols[i]));
        // The strings live in the same block as the array, so this single free releases
        // everything.
        std::free(symbols);
    }
    return text;
}

namespace {

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // Other libraries' own categories keep their handlers' output; the
    // toolkit's warnings and errors are what the log needs.
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        break;
    case QtWarningMsg:
        QALLoggerManager::warning(msg);
        return;
    case QtCriticalMsg:
        QALLoggerManager::error(QStringLiteral("QtCriticalMsg: \\%1\\n%2").arg(msg, QString::fromUtf8(context.category)));
        return;
    case QtFatalMsg:
        QALLoggerManager::error(QStringLiteral("QtFatalMsg: \\%1\\n%2").arg(msg, QALErrorGuard::currentStack()));
        // Unlike the two cases above, a fatal message goes on to the previous handler; Qt aborts
        // after this handler returns.
        break;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, msg);
    else if (type == QtDebugMsg || type == QtInfoMsg)
        std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
}

[[noreturn]] void terminateHandler()
{
    QString what = QStringLiteral("terminate");
    QString type = QStringLiteral("unknown");
    // Terminate can also be reached with no exception in flight; the placeholder texts then stand,
    // as they do for a type not derived from std::exception.
    if (auto eptr = std::current_exception()) {
        try {
            std::rethrow_exception(eptr);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
            type = QString::fromUtf8(typeid(e).name());
        } catch (...) {
        }
    }
    QALErrorGuard::reportZoneError(what, type);
    std::abort();
}

} // namespace

QString QALErrorGuard::zoneErrorText(const QString& what, const QString& type, const QString& stack)
{
    // The doubled backslashes put a literal \n into the text; the one real line break comes just
    // before the stack.
    return QStringLiteral("Uncaught Zone Error: \\") + what + QStringLiteral("\\n类型: \\") + type +
           QStringLiteral("\\n详细堆栈:\n") + stack;
}

void QALErrorGuard::reportZoneError(const QString& what, const QString& type)
{
    QALLoggerManager::error(zoneErrorText(what, type, QALErrorGuard::currentStack()));
}

void QALErrorGuard::install()
{
    // A second installation would record messageHandler as its own predecessor, and forwarding
    // would then recurse without end.
    if (g_installed)
        return;
    g_installed = true;
    g_previousHandler = qInstallMessageHandler(messageHandler);
    std::set_terminate(terminateHandler);
}
