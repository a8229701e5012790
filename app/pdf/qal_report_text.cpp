#include "pdf/qal_report_text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

QVector<int> qalReportLineBreaks(const QString& laidText)
{
    // Loading the dictionaries is costly and a breaker is not shared between
    // threads: one for each thread that lays text out.
    thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    QVector<int> ends;
    if (!breaker)
        return ends;
    // The breaker keeps a reference to its text: it lives until the last step.
    const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(laidText.utf16()), int32_t(laidText.size()));
    breaker->setText(text);
    for (int32_t at = breaker->first(); at != icu::BreakIterator::DONE; at = breaker->next())
        ends << int(at);
    return ends;
}
