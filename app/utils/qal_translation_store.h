#pragma once

#include "app/app_export.h"
#include "utils/languages_build/qal_ordered_map.h"
#include "utils/qal_locale.h"

#include <QHash>
#include <QString>

#include <optional>

// Holds the translation table and the current and fall-back locales, and
// looks texts up:
//   1. no current locale: the text itself;
//   2. the current locale's own map;
//   3. the map of the same language (the later locale in table order wins,
//      so "pt_BR" reads "pt_PT");
//   4. the fall-back locale's map;
//   5. the text itself.
// Codes and texts compare exactly. UI thread only.
class APP_EXPORT QALTranslationStore {
public:
    static QALTranslationStore& instance();

    // Merges a table into the store: new locales are appended in the table's
    // order, texts of a known locale are added or replaced.
    void addTable(const QALTranslationTable& table);
    bool isEmpty() const { return m_maps.isEmpty(); }

    void setCurrentLocale(const std::optional<QALLocale>& locale);
    std::optional<QALLocale> currentLocale() const { return m_current; }
    void setFallbackLocale(const std::optional<QALLocale>& locale);
    std::optional<QALLocale> fallbackLocale() const { return m_fallback; }

    QString translate(const QString& text) const;

private:
    using Texts = QHash<QString, QString>;
    void resolve();
    const Texts* mapOf(const QString& localeKey) const;

    QALOrderedMap<QString, Texts> m_maps;
    QHash<QString, QString> m_languageGroups; // language code -> locale key
    std::optional<QALLocale> m_current;
    std::optional<QALLocale> m_fallback;
    // The maps the current locales resolve to, found once per change.
    const Texts* m_exact = nullptr;
    const Texts* m_sameLanguage = nullptr;
    const Texts* m_fallbackTexts = nullptr;
};
