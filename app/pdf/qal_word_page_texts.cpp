/*
 * Builds the keyed text and picture entries of report pages, passing labels, table heads and the
 * per-year unit through the translator while leaving keys untranslated.
 */
#include "pdf/qal_word_page_texts.h"

namespace qal_word_page {

QString tr(const char* source) { return qalTr(QString::fromUtf8(source)); }

void addLabels(QList<Text>& texts, std::initializer_list<const char*> labels)
{
    // The key stays the source text, so it is the same whatever language the value comes out in.
    for (const char* label : labels)
        texts.append(Text(QString::fromUtf8(label), tr(label)));
}

void add(QList<Text>& texts, const char* key, const QString& value) { texts.append(Text(QString::fromUtf8(key), value)); }

QStringList translated(std::initializer_list<const char*> heads)
{
    QStringList out;
    for (const char* h : heads)
        out.append(tr(h));
    return out;
}

QString perYear() { return tr("/年"); }

QList<Image> numberedImages(const QStringList& paths)
{
    QList<Image> out;
    // Paths are not checked here: an absent file still takes its number, so later pictures keep
    // theirs.
    for (int i = 0; i < paths.size(); ++i)
        out.append(Image(150, QLatin1String(qal_word_key::imageRow) + QString::number(i + 1), paths[i], 300));
    return out;
}

} // namespace qal_word_page
