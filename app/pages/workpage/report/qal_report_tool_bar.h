#pragma once

#include "app/app_export.h"

#include <QWidget>

#include <functional>

class QALIconButton;
class QALZoomSliderWidget;

// What the export dialog is opened with.
struct QALExportDialogRequest {
    QString title;
    QString path;
    bool firstGeneration = false;
};

// The bar over the report: the zoom control, export as PDF or Word, save.
// The export content belongs to the export; the tool bar asks for the
// target and opens the dialog around the content, which carries the target
// in its job (a ".docx" path gives Word, any other PDF). The dialog has no control: the end of the export closes it
// (closing it earlier destroys the content, which ends its export).
class APP_EXPORT QALReportToolBar : public QWidget {
    Q_OBJECT
public:
    explicit QALReportToolBar(QWidget* parent = nullptr) : QALReportToolBar(false, parent) {}

    // Builds the export content; `close` closes the dialog. Null: nothing to
    // show (the tool bar says so).
    using ExportContent = std::function<QWidget*(const QALExportDialogRequest& request, std::function<void()> close)>;
    static void setExportContent(ExportContent content);

    // "<report title>.<extension>", or "report.<extension>" without a title.
    static QString defaultExportName(const QString& extension);

    static void _pdfButtonClick(bool firstGeneration = false);
    static void _docButtonClick(bool firstGeneration = false);
    // Opens the export dialog for the export of `request`.
    static void showExportDialog(const QALExportDialogRequest& request);
    // Saves the modified records behind the loading overlay; `done` (tests)
    // runs after the overlay closed.
    static void _saveButtonClick(bool firstGeneration = false, std::function<void()> done = {});

    QALZoomSliderWidget* zoomControl() const { return m_zoom; }
    QALIconButton* pdfButton() const { return m_pdf; }
    QALIconButton* wordButton() const { return m_word; }
    QALIconButton* saveButton() const { return m_save; }

    static constexpr int kHeight = 48;

protected:
    QALReportToolBar(bool firstGeneration, QWidget* parent);

private:
    static void runExport(const QString& extension, const QString& title, const QString& errorPrefix,
                          bool firstGeneration);

    QALZoomSliderWidget* m_zoom = nullptr;
    QALIconButton* m_pdf = nullptr;
    QALIconButton* m_word = nullptr;
    QALIconButton* m_save = nullptr;
};

class APP_EXPORT QALReportToolBarV0 : public QALReportToolBar {
    Q_OBJECT
public:
    explicit QALReportToolBarV0(QWidget* parent = nullptr) : QALReportToolBar(true, parent) {}
};
