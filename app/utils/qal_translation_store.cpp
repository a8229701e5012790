/*
 * Merges translation tables by locale and answers lookups from up to three maps chosen in advance.
 * Each change of table or locale ends in resolve(), which picks those maps again, so translate()
 * does no locale matching of its own.
 */
#include "utils/qal_translation_store.h"

QALTranslationStore& QALTranslationStore::instance()
{
    static QALTranslationStore store;
    return store;
}

void QALTranslationStore::addTable(const QALTranslationTable& table)
{
    for (const auto& [localeKey, texts] : table) {
        Texts merged = m_maps.value(localeKey);
        merged.reserve(merged.size() + texts.size());
        for (const auto& [key, value] : texts)
            merged.insert(key, value);
        m_maps.insert(localeKey, merged);
    }
    // Rebuilt in map order, where a later locale overwrites an earlier one: with "pt_BR" before
    // "pt_PT", the entry for "pt" ends as "pt_PT".
    m_languageGroups.clear();
    for (const QString& localeKey : m_maps.keys())
        m_languageGroups.insert(localeKey.section(QLatin1Char('_'), 0, 0), localeKey);
    // The inserts above can leave the cached map pointers stale, so they are looked up again
    // before the next translate().
    resolve();
}

void QALTranslationStore::setCurrentLocale(const std::optional<QALLocale>& locale)
{
    m_current = locale;
    resolve();
}

void QALTranslationStore::setFallbackLocale(const std::optional<QALLocale>& locale)
{
    m_fallback = locale;
    resolve();
}

const QALTranslationStore::Texts* QALTranslationStore::mapOf(const QString& localeKey) const
{
    return m_maps.find(localeKey);
}

void QALTranslationStore::resolve()
{
    m_exact = m_current ? mapOf(m_current->key()) : nullptr;
    m_sameLanguage = nullptr;
    if (m_current) {
        const auto group = m_languageGroups.constFind(m_current->languageCode);
        if (group != m_languageGroups.constEnd())
            m_sameLanguage = mapOf(*group);
    }
    m_fallbackTexts = m_fallback ? mapOf(m_fallback->key()) : nullptr;
}

QString QALTranslationStore::translate(const QString& text) const
{
    // Without a current locale the fall-back map is not consulted either.
    if (!m_current)
        return text;
    for (const Texts* texts : {m_exact, m_sameLanguage, m_fallbackTexts}) {
        if (!texts)
            continue;
        const auto it = texts->constFind(text);
        if (it != texts->constEnd())
            return *it;
    }
    return text;
}
