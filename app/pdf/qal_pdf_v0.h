#pragma once

#include "pdf/qal_pdf.h"

// The PDF writer of first-generation reports: the second-generation layout
// with its own cover-logo scale, scene tables and overview columns.
class APP_EXPORT QalPdfV0 : public QALPdf {
public:
    using QALPdf::QALPdf;

    void addBaseContentPage(qalpdf::Document& document, const TemplatePageList& page) const override;
    void addGasContentPage(qalpdf::Document& document, const TemplatePageList& page) const override;
    void addPowerContentPage(qalpdf::Document& document, const TemplatePageList& page) const override;

protected:
    std::optional<OverviewColumns> overviewColumns(TemplatePageType scene) const override;
    qreal coverLogoScale() const override { return 1.5; }
};
