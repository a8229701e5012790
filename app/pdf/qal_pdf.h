#pragma once

#include "app/app_export.h"
#include "pdf/layout/qal_pdf_layout.h"
#include "pdf/qal_word_info.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Draws a filled report model as a PDF document: cover, overview tables and
// one page per measurement, each under the report's header and footer.
class APP_EXPORT QALPdf {
public:
    using Callback = std::function<void(int done, int total)>;
    using ItemPtr = qalpdf::ItemPtr;

    explicit QALPdf(QalWordInfo wordInfo);
    virtual ~QALPdf();

    // Writes the document to `path`; 0 when written, -1 on any failure (an
    // existing file there is replaced only by a complete document).
    // callback(i, n) follows each of the n template pages.
    int saveToPdf(const QString& path, const Callback& callback);
    // Draws the document into `document` alone; 0 or -1 as saveToPdf.
    int drawPdf(QByteArray* document, const Callback& callback);
    // The same without its text layer, which `document` holds as a pass of
    // its own: the export makes it and writes the file off the window's
    // thread.
    int drawPdf(qalpdf::DrawnDocument* document, const Callback& callback);
    // Why the last saveToPdf or drawPdf failed (empty after a success).
    const QString& errorString() const { return m_errorString; }

    const QalWordInfo& wordInfo() const { return m_wordInfo; }
    // Keeps the display lists of the next saveToPdf for inspection (off by
    // default: they hold every picture of the report).
    void setKeepPages(bool keep) { m_keepPages = keep; }
    const QVector<qalpdf::PageOps>& pages() const { return m_pages; }

    // Page frame.
    ItemPtr getHead() const;
    ItemPtr getFooter(int pageNumber) const;
    QStringList getTheme() const;
    static QColor getColor(qreal level);

    // Lookups in a template page: the first text with that key, or the key.
    static QString getTextString(const TemplatePageList& page, const QString& key);
    ItemPtr getText(const TemplatePageList& page, const QString& key, const qalpdf::TextStyle& style) const;
    // The cover logo, or an empty item.
    ItemPtr getImage(const TemplatePageList& page) const;

    // Pages. `document` is the one under construction.
    void addCoverPage(qalpdf::Document& document, const TemplatePageList& page) const;
    void addOverviewPage(qalpdf::Document& document, const TemplatePageList& page) const;
    // `keptRows`: the last rows that go onto one page together (a totals
    // row with the rows above it).
    void addOverviewTable(QVector<ItemPtr>& items, const QString& title, int columnCount,
                          const QVector<int>& weights, const QStringList& heads,
                          const QList<QStringList>& rows, int keptRows = 0) const;
    virtual void addBaseContentPage(qalpdf::Document& document, const TemplatePageList& page) const;
    virtual void addGasContentPage(qalpdf::Document& document, const TemplatePageList& page) const;
    virtual void addPowerContentPage(qalpdf::Document& document, const TemplatePageList& page) const;
    void addMachineryContentPage(qalpdf::Document& document, const TemplatePageList& page) const;
    void addValveContentPage(qalpdf::Document& document, const TemplatePageList& page) const;
    void addIrContentPage(qalpdf::Document& document, const TemplatePageList& page) const;

    // One content page: three sections at the left, the pictures at the
    // right, and an optional item below both.
    void addContentPage(qalpdf::Document& document, const QStringList& infoLabels,
                        const QStringList& infoValues, const QStringList& dataLabels,
                        const QStringList& dataValues, const QStringList& dataUnits,
                        const QStringList& resultLabels, const QStringList& resultValues,
                        const QList<Image>& pictures, ItemPtr bottomWidget = nullptr) const;
    ItemPtr getContentDataList(const QStringList& labels, const QStringList& values,
                               const QStringList& units) const;
    qalpdf::TableCell getContentCell(const QString& text, qreal width) const;
    ItemPtr getLabelCell(const QString& text) const;
    qalpdf::TableCell getIrCell(const QString& text, qreal greyLevel) const;

protected:
    struct OverviewColumns {
        QString title;
        QVector<int> weights;
        QStringList heads;
    };
    // Title, weights and heads of an overview table of that scene; none for a
    // scene the overview does not show.
    virtual std::optional<OverviewColumns> overviewColumns(TemplatePageType scene) const;
    // The cover logo is drawn at its model size divided by this.
    virtual qreal coverLogoScale() const { return 1.3; }

    // Labels and values of the result-analysis section of scene pages.
    static void resultSection(const TemplatePageList& page, QStringList& labels, QStringList& values);
    static QStringList lookUp(const TemplatePageList& page, const QStringList& keys);
    static QStringList translated(const QStringList& sources);

private:
    void addPage(qalpdf::Document& document, const TemplatePageList& page) const;

    QalWordInfo m_wordInfo;
    QByteArray m_footerLogo;
    bool m_keepPages = false;
    QString m_errorString;
    QVector<qalpdf::PageOps> m_pages;
};
