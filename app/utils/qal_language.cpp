#include "utils/qal_language.h"

#include "utils/languages_build/qal_languages_transform.h"
#include "utils/qal_translation_store.h"
#include "utils/qal_tr.h"

#include <QCoreApplication>
#include <QEvent>

QALTranslationTable QALLanguages::keys() const
{
    return QALLanguagesTransform().keys();
}

void QALLanguages::installTranslations()
{
    QALTranslationStore& store = QALTranslationStore::instance();
    if (!store.isEmpty())
        return;
    store.addTable(QALLanguages().keys());
    store.setCurrentLocale(QALLocale{"zh", "CN"});
    store.setFallbackLocale(QALLocale{"en", "US"});
    qalSetTranslator([](const QString& text) { return QALTranslationStore::instance().translate(text); });
}

void QALLanguages::applyLocale(const QALLocale& locale)
{
    QALTranslationStore::instance().setCurrentLocale(locale);
    QLocale::setDefault(QLocale(locale.key()));
    // Widgets re-read their texts in changeEvent(LanguageChange); the
    // application forwards the event to every top-level window.
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::LanguageChange));
}

QALLocale QALLanguages::tableLocaleFor(const QLocale& system)
{
    const QString name = system.name(); // "nb_NO", "zh_TW", "C"
    QString language = name.section(QLatin1Char('_'), 0, 0);
    const QString country = name.section(QLatin1Char('_'), 1, 1);
    if (language == QLatin1String("nb") || language == QLatin1String("nn"))
        language = QStringLiteral("no");
    if (language == QLatin1String("zh")) {
        const bool traditional = system.script() == QLocale::TraditionalHanScript;
        return QALLocale{language, traditional ? QStringLiteral("Hant") : QStringLiteral("CN")};
    }
    return QALLocale{language, country};
}
