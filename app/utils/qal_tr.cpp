#include "utils/qal_tr.h"

namespace {
std::function<QString(const QString&)>& translator()
{
    static std::function<QString(const QString&)> fn;
    return fn;
}
} // namespace

QString qalTr(const QString& source)
{
    const auto& fn = translator();
    return fn ? fn(source) : source;
}

void qalSetTranslator(std::function<QString(const QString&)> fn) { translator() = std::move(fn); }
