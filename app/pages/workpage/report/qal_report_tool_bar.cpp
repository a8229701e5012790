/*
 * Lays out the report's tool bar and runs its export and save actions. The buttons call static
 * functions with the generation flag, so the actions need no tool bar instance. An export asks for
 * a target path, then has the registered content factory build the dialog's content; a save shows
 * a loading overlay until the controller reports its failures. The zoom value lives in the
 * configuration, which the slider writes and the bar watches.
 */
#include "pages/workpage/report/qal_report_tool_bar.h"

#include "cfg/qal_config.h"
#include "pages/workpage/report/qal_report_centre.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_functions.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "widget/qal_setting_item_slider_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>
#include <exception>

namespace {

// One factory shared by both generations' tool bars; the request's flag tells it which one asked.
QALReportToolBar::ExportContent& exportContent()
{
    static QALReportToolBar::ExportContent content;
    return content;
}

// Cuts the fraction off instead of rounding, so 87.9 shows as "87%".
QString zoomLabel(double zoom)
{
    return QString::number(static_cast<long long>(std::trunc(zoom))) + QStringLiteral("%");
}

QWidget* divider(QWidget* parent)
{
    // The 1 px line sits in the middle of its holder: 10 + 1 + 10 gives the width 21, and 8 + 24 +
    // 8 the height 40.
    auto* holder = new QWidget(parent);
    holder->setFixedSize(21, 40);
    auto* line = new QWidget(holder);
    line->setGeometry(10, 8, 1, 24);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(0xE5, 0xE5, 0xE5));
    line->setPalette(pal);
    return holder;
}

} // namespace

QALReportToolBar::QALReportToolBar(bool firstGeneration, QWidget* parent) : QWidget(parent)
{
    setObjectName(firstGeneration ? QStringLiteral("QALReportToolBarV0") : QStringLiteral("QALReportToolBar"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row keeps its natural width instead of being squeezed, so a window narrower than the row
    // scrolls sideways.
    scroll->setWidgetResizable(false);
    scroll->setPalette(pal);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* row = new QWidget;
    row->setPalette(pal);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(0);
    const double zoom = QALConfig::getZoom();
    m_zoom = new QALZoomSliderWidget(zoomLabel(zoom), [](double z) { return QALConfig::setZoom(z); }, zoom, row);
    layout->addWidget(m_zoom);
    layout->addWidget(divider(row));
    // The lambda captures the flag by value and not the tool bar, which suits the static handlers.
    m_pdf = new QALIconButton([firstGeneration] { _pdfButtonClick(firstGeneration); },
                              QStringLiteral("images/export_pdf_on.png"), QStringLiteral("images/export_pdf.png"),
                              QStringLiteral("导出PDF"), 32, 32, QColor(), QMargins(), row);
    m_pdf->setObjectName(QStringLiteral("exportPdfButton"));
    layout->addWidget(m_pdf);
    layout->addSpacing(8);
    m_word = new QALIconButton([firstGeneration] { _docButtonClick(firstGeneration); },
                               QStringLiteral("images/export_word_on.png"), QStringLiteral("images/export_word.png"),
                               QStringLiteral("导出Word"), 32, 32, QColor(), QMargins(), row);
    m_word->setObjectName(QStringLiteral("exportWordButton"));
    layout->addWidget(m_word);
    layout->addWidget(divider(row));
    m_save = new QALIconButton([firstGeneration] { _saveButtonClick(firstGeneration); },
                               QStringLiteral("images/save_on.png"), QStringLiteral("images/save.png"),
                               QStringLiteral("保存"), 32, 32, QColor(), QMargins(), row);
    m_save->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(m_save);
    row->adjustSize();
    scroll->setWidget(row);

    // Brings zoom changes made elsewhere back to the slider and its label. The watch is tied to
    // this widget as its owner.
    QALConfig::reportZoom().watch(this, [this](double z) {
        m_zoom->setValue(z);
        m_zoom->setLabel(zoomLabel(z));
    });
}

void QALReportToolBar::setExportContent(ExportContent content)
{
    exportContent() = std::move(content);
}

QString QALReportToolBar::defaultExportName(const QString& extension)
{
    const QString title = QALConfig::reportTitle().get();
    return (title.isEmpty() ? QStringLiteral("report") : title) + QStringLiteral(".") + extension;
}

void QALReportToolBar::runExport(const QString& extension, const QString& title, const QString& errorPrefix,
                                 bool firstGeneration)
{
    const QString path = QALFunctions::saveFilePicker(defaultExportName(extension), extension);
    // An empty path ends the export without a message.
    if (path.isEmpty())
        return;
    try {
        // Building the content may throw. The error is logged with the untranslated prefix and
        // shown to the user with the translated one. Calling showExportDialog directly bypasses
        // this handling, so the exception then reaches the caller.
        showExportDialog(QALExportDialogRequest{title, path, firstGeneration});
    } catch (const std::exception& e) {
        QALLoggerManager::error(errorPrefix + QString::fromUtf8(e.what()));
        QALToastUtil::showText(qalTr(errorPrefix) + QString::fromUtf8(e.what()), 5000);
    }
}

void QALReportToolBar::_pdfButtonClick(bool firstGeneration)
{
    runExport(QStringLiteral("pdf"), QStringLiteral("导出PDF"), QStringLiteral("导出PDF错误："), firstGeneration);
}

void QALReportToolBar::_docButtonClick(bool firstGeneration)
{
    runExport(QStringLiteral("docx"), QStringLiteral("生成DOC"), QStringLiteral("导出Word错误："), firstGeneration);
}

void QALReportToolBar::showExportDialog(const QALExportDialogRequest& request)
{
    const ExportContent& make = exportContent();
    // Until a factory is registered the user gets a notice instead of a dialog.
    if (!make) {
        QALLoggerManager::warning(QStringLiteral("导出内容未注册  ") + request.path);
        QALToastUtil::showText(QStringLiteral("功能开发中..."));
        return;
    }
    // Closes by overlay group, so the callback needs no pointer to the dialog or the tool bar.
    auto close = [] { QALOverlay::removeGroup(QALToastUtil::largeGroupKey); };
    QWidget* content = make(request, close);
    // Null from the factory means no dialog is opened, and no message is shown here.
    if (!content)
        return;
    QALToastUtil::largeWidget(content, request.title);
}

void QALReportToolBar::_saveButtonClick(bool firstGeneration, std::function<void()> done)
{
    const QALReportCentre centre = QALReportCentre::of(firstGeneration);
    // Shared because finish is copied into a std::function: the copies must all close the same
    // overlay.
    auto closer = std::make_shared<QALOverlayCloser>(QALToastUtil::showLoading());
    auto finish = [closer, done](const QList<QALSaveFailure>& failures) {
        // The loading overlay goes first, so that the failures are reported without it, and done
        // runs last.
        closer->close();
        qalReportSaveFailures(failures);
        if (done)
            done();
    };
    if (!centre.valid()) {
        // With no controller there is nothing to save, yet finish must run to close the overlay
        // and call done.
        finish({});
        return;
    }
    try {
        // The centre is a local, but finish is passed on to the controller, so it does not depend
        // on the centre staying alive.
        centre.saveImportedModified(finish);
    } catch (const std::exception& e) {
        // An exception is turned into one failure with an empty first field, so it takes the same
        // path as ordinary save failures and the overlay still closes.
        finish({QALSaveFailure{QString(), QString::fromUtf8(e.what())}});
    }
}
