/*
 * Switches the running interface language: the font, the locale of the translation lookup, Qt's
 * default locale, Qt's own texts and the open windows. installTranslations() fills the shared
 * store and routes qalTr() to it; applyLanguage() then sets the font and either applies the chosen
 * locale or lets useSystemLanguage() find one. Both ways end in applyLocale(), which changes the
 * store before it posts the LanguageChange event, so windows that retranslate look up the new
 * texts. The language returned is the one that runs, which can differ from the choice.
 */
#include "utils/qal_language.h"

#include "utils/languages_build/qal_languages_transform.h"
#include "utils/qal_language_type.h"
#include "utils/qal_translation_store.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

QALTranslationTable QALLanguages::keys() const
{
    return QALLanguagesTransform().keys();
}

void QALLanguages::installTranslations()
{
    QALTranslationStore& store = QALTranslationStore::instance();
    // A filled store marks the work as done; without this check a later call would set a locale
    // applied since then back to zh_CN.
    if (!store.isEmpty())
        return;
    store.addTable(QALLanguages().keys());
    store.setCurrentLocale(QALLocale{"zh", "CN"});
    store.setFallbackLocale(QALLocale{"en", "US"});
    qalSetTranslator([](const QString& text) { return QALTranslationStore::instance().translate(text); });
}

namespace {

// Qt's own texts (file dialogs, message-box buttons) in the running language,
// from Qt's translations; none for a language Qt has no file of.
void applyQtTranslations(const QLocale& locale)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // One translator is reused and belongs to the application. The QPointer turns null when the
    // application deletes it, so the next call makes a new one instead of using a dead pointer.
    static QPointer<QTranslator> translator;
    if (!translator)
        translator = new QTranslator(app);
    // Removed before loading, so the previous language's texts do not stay installed when load()
    // finds no file for the new locale.
    QCoreApplication::removeTranslator(translator);
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace

void QALLanguages::applyLocale(const QALLocale& locale)
{
    QALTranslationStore::instance().setCurrentLocale(locale);
    // Must come before the windows are reset below: unsetLocale() makes a window take the default
    // locale of that moment.
    QLocale::setDefault(QLocale(locale.key()));
    applyQtTranslations(QLocale(locale.key()));
    // Open windows took the default locale when they were made; month and
    // day names of Qt's own controls follow the new one.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->testAttribute(Qt::WA_SetLocale))
                window->unsetLocale();
    // Widgets re-read their texts in changeEvent(LanguageChange); the
    // application forwards the event to every top-level window.
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::LanguageChange));
}

QALLocale QALLanguages::tableLocaleFor(const QLocale& system)
{
    const QString name = system.name(); // "nb_NO", "zh_TW", "C"
    QString language = name.section(QLatin1Char('_'), 0, 0);
    // "nb_NO" gives "nb" and "NO"; "C" has no underscore and leaves the country empty.
    const QString country = name.section(QLatin1Char('_'), 1, 1);
    if (language == QLatin1String("nb") || language == QLatin1String("nn"))
        language = QStringLiteral("no");
    if (language == QLatin1String("zh")) {
        // name() carries language and country but no script, so the script is asked for
        // separately.
        const bool traditional = system.script() == QLocale::TraditionalHanScript;
        return QALLocale{language, traditional ? QStringLiteral("Hant") : QStringLiteral("CN")};
    }
    return QALLocale{language, country};
}

QALLocale QALLanguages::localeOf(QALLanguageType type)
{
    return QALLocale{qalLanguageCode(type), qalCountryCode(type)};
}

QALLanguageType QALLanguages::applyLanguage(QALLanguageType choice)
{
    // For useSystem the family is empty, so the application returns to its start font, whichever
    // language is then found.
    applyUiFont(choice);
    if (choice == QALLanguageType::useSystem)
        return useSystemLanguage();
    applyLocale(localeOf(choice));
    return choice;
}

QALLanguageType QALLanguages::useSystemLanguage(const QLocale& system)
{
    const QALLocale locale = tableLocaleFor(system);
    const QString systemCode = system.name().section(QLatin1Char('_'), 0, 0);
    QALLoggerManager::debug(QStringLiteral("读取到系统语言为  ") + systemCode);
    std::optional<QALLanguageType> found;
    // A Traditional-script system (zh_TW, zh_HK) runs as Traditional Chinese,
    // not as the first "zh" language: it shows the same texts either way, but
    // the language list and the interface font then name what is shown.
    if (locale == localeOf(QALLanguageType::traditionalChinese)) {
        found = QALLanguageType::traditionalChinese;
    } else {
        // Only the language code is compared and the first match wins. The system's country stays
        // in `locale`, so the locale applied below can differ from localeOf() of the language
        // found.
        for (QALLanguageType type : qalEnumValues<QALLanguageType>()) {
            if (qalLanguageCode(type) == locale.languageCode) {
                found = type;
                break;
            }
        }
    }
    if (!found) {
        applyLocale(localeOf(QALLanguageType::englishUS));
        QALLoggerManager::debug(QStringLiteral("不支持系统语言  ") + systemCode + QStringLiteral(" 使用默认语言 ")
                                + qalEnumText(QALLanguageType::englishUS));
        return QALLanguageType::englishUS;
    }
    applyLocale(locale);
    QALLoggerManager::debug(QStringLiteral("切换软件语言为  ") + qalEnumText(*found));
    return *found;
}

QALLanguageType QALLanguages::languageChanged(QALLanguageType choice)
{
    QALLoggerManager::debug(QStringLiteral("language 发生改变，值为 ") + qalEnumText(choice));
    return applyLanguage(choice);
}

// installedFontFamily() compares these exact names; one changed here alone would leave its
// language on the start font.
QString QALLanguages::localeFontFamily(QALLanguageType choice)
{
    switch (choice) {
    case QALLanguageType::chineseSimplified: return QStringLiteral("OPPOSans-R");
    case QALLanguageType::englishUS: return QStringLiteral("AtHaussAero-R");
    case QALLanguageType::korean: return QStringLiteral("NanumGothic");
    default: return QString();
    }
}

QString QALLanguages::installedFontFamily(const QString& family)
{
    QStringList candidates;
    if (family == QLatin1String("OPPOSans-R"))
        candidates = QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")};
    else if (family == QLatin1String("AtHaussAero-R"))
        candidates = QStringList{QStringLiteral("Noto Sans")};
    else if (family == QLatin1String("NanumGothic"))
        candidates = QStringList{QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR")};
    const QStringList installed = QFontDatabase().families();
    // The candidates' order decides, not the order of the installed list: with both present, "Noto
    // Sans CJK SC" is taken before "Noto Sans SC".
    for (const QString& candidate : candidates)
        if (installed.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    return QString();
}

void QALLanguages::applyUiFont(QALLanguageType choice)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Being static, it is read once, before the first setFont() below; read on each call, it would
    // return the family set last time.
    static const QFont startFont = QApplication::font();
    const QString family = installedFontFamily(localeFontFamily(choice));
    if (family.isEmpty()) {
        QApplication::setFont(startFont);
        return;
    }
    // Copying the start font keeps its size and weight; only the family changes.
    QFont font = startFont;
    font.setFamily(family);
    QApplication::setFont(font);
}
