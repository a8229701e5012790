#pragma once

#include "app/app_export.h"
#include "utils/languages_build/qal_ordered_map.h"
#include "utils/qal_language_type.h"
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

    // The table locale of a language choice (useSystem has none: "default").
    static QALLocale localeOf(QALLanguageType type);

    // Applies a language choice and returns the language that now runs (the
    // caller keeps it as the running language): sets the choice's font, then
    // useSystem runs useSystemLanguage() and any other choice applies its own
    // locale and runs itself. This is the start-up language step.
    static QALLanguageType applyLanguage(QALLanguageType choice);

    // The system-language rule (what QALConfig::useSystemLanguage does): the
    // first language with the system's language code runs (Traditional
    // Chinese for a Traditional-script system), in the system's own locale as
    // tableLocaleFor() reads it; a language that no choice has runs englishUS
    // in en_US. Returns the language that now runs.
    static QALLanguageType useSystemLanguage(const QLocale& system = QLocale::system());

    // What a change of QALConfig::language does once the registry value is
    // written: logs the change and applies the choice. Returns the running
    // language.
    static QALLanguageType languageChanged(QALLanguageType choice);

    // The user-interface font family of a choice (the choice, not the running
    // language): "OPPOSans-R", "AtHaussAero-R", "NanumGothic" or empty for
    // the default font.
    static QString localeFontFamily(QALLanguageType choice);
    // The installed family that stands in for a family of localeFontFamily()
    // (Noto fonts covering the same script); empty for the default font or
    // when none is installed.
    static QString installedFontFamily(const QString& family);
    // Sets the application font for a choice; an empty family restores the
    // font the application started with.
    static void applyUiFont(QALLanguageType choice);
};
