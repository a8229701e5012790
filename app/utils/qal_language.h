#pragma once

#include "app/app_export.h"
#include "utils/languages_build/qal_ordered_map.h"
#include "utils/qal_locale.h"

#include <QLocale>
#include <QString>

// The translations handed to the application: the translation table, the
// locale the lookup runs in, and the user-interface font.
class APP_EXPORT QALLanguages {
public:
    // The translation table, built anew on every call.
    QALTranslationTable keys() const;

    // Stores the table once, makes zh_CN current with en_US as fall-back and
    // routes qalTr() through the lookup. Later calls change nothing.
    static void installTranslations();

    // Makes the locale current at once, sets it as Qt's default locale (for
    // Qt's own controls) and asks every open window to retranslate; the
    // windows do so from the event loop, after the caller has returned.
    static void applyLocale(const QALLocale& locale);

    // The table locale that serves a system locale. Chinese is decided by
    // script (zh_SG and zh_MY are Simplified, zh_TW and zh_HK Traditional),
    // and Qt's "nb"/"nn" read as the table's "no"; other locales keep their
    // own language and country codes.
    static QALLocale tableLocaleFor(const QLocale& system);
};
