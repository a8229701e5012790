/*
 * Turns the flat array of table cells into one ordered map of texts per locale.
 */
#include "utils/languages_build/qal_languages_transform.h"

#include "utils/languages_build/qal_languages_data.h"

QALTranslationTable QALLanguagesTransform::keys() const
{
    using namespace qal_languages_data;
    // With two locales the stride is 3: row 4 has its key in cell 12 and the text of locale 1 in
    // cell 14.
    const int stride = localeCount + 1;
    QALTranslationTable table;
    table.reserve(localeCount);
    for (int l = 0; l < localeCount; ++l) {
        QALTextMap texts;
        texts.reserve(rowCount);
        for (int r = 0; r < rowCount; ++r)
            texts.insert(QString::fromUtf8(cells[r * stride]), QString::fromUtf8(cells[r * stride + 1 + l]));
        table.insert(QString::fromUtf8(locales[l]), texts);
    }
    return table;
}
