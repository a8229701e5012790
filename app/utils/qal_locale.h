#pragma once

#include <QString>

// A locale as the translation lookup sees it: a language code and a country
// code; its key ("zh_CN") names a locale of the translation table.
struct QALLocale {
    QString languageCode;
    QString countryCode;

    QString key() const { return languageCode + QLatin1Char('_') + countryCode; }
    bool operator==(const QALLocale& o) const
    {
        return languageCode == o.languageCode && countryCode == o.countryCode;
    }
    bool operator!=(const QALLocale& o) const { return !(*this == o); }
};
