#pragma once

#include "app/app_export.h"
#include "utils/languages_build/qal_ordered_map.h"

// The translation table: for each locale, in table order, every key (the
// Simplified-Chinese source text) with its text in that locale.
class APP_EXPORT QALLanguagesTransform {
public:
    // Builds the table afresh on every call; nothing is cached.
    QALTranslationTable keys() const;
};
