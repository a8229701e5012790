#pragma once

// The translation table as UTF-8 literals, generated at build time from
// translations.txt by tools/l10n_gen.
namespace qal_languages_data {

extern const int localeCount;
extern const int rowCount;
extern const char* const locales[];
// rowCount rows of (1 + localeCount) cells: the key, then one value per locale.
extern const char* const cells[];

} // namespace qal_languages_data
