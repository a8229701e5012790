/*
 * Turns JSON values into text and text into strictly checked numbers, the steps asT() falls back
 * on when a value does not have the wanted type. Failures are logged here, so one bad value need
 * not end the reading of a document.
 */
#include "utils/qal_json.h"

#include "utils/qal_error_guard.h"
#include "utils/qal_logger.h"

#include <QRegularExpression>

#include <cmath>

QString qalJsonTextForm(const QALJson& value)
{
    // dump() would put quotes around a text, and "12" could then not be read as the number 12.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString qalDoubleText(double value) { return QString::fromStdString(QALJson(value).dump()); }

std::optional<long long> qalParseStrictInt(const QString& text)
{
    // toLongLong() skips leading blanks, so the pattern refuses them first; digits beyond 64 bits
    // pass it and fail at `ok`.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> qalParseStrictDouble(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    // 1e999 fits the pattern but no double, and is refused here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void qal_json_detail::logAsTError(const QString& typeName, const QString& error)
{
    // No stack trace is available at this point; the field stays empty.
    QALLoggerManager::error(QStringLiteral("asT<%1>  error:%2, stackTrace:  ").arg(typeName, error));
}

FFConvert::Decoder& FFConvert::decoder()
{
    // A text that holds JSON, such as [1,2], becomes a list this way; parse() throws on other
    // text, which asT() catches and logs.
    static Decoder decode = [](const QALJson& value) {
        return QALJson::parse(qalJsonTextForm(value).toStdString());
    };
    return decode;
}

void tryCatch(const std::function<void()>& step)
{
    QString what;
    try {
        step();
        return;
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = QStringLiteral("unknown error");
    }
    // The error, then where the step was run from: the throw's own frames
    // are gone once it is caught.
    QALLoggerManager::error(what);
    QALLoggerManager::error(QALErrorGuard::currentStack());
}
