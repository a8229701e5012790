/*
 * Registers the builders and hooks through which the report's generic parts create their concrete
 * widgets. The page factory gets one builder per page kind, the detail pages get their card
 * makers, and the tool bar gets its export content. The lambdas run later, when a page or dialog
 * is wanted, and look up the controller or record at that moment, so none needs to exist at
 * registration. Registration has to come before the first page is built, since the valve page, for
 * one, reads its factory in its constructor.
 */
#include "pages/workpage/report/qal_report_bindings.h"

#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "pdf/capture/qal_pdf_prepare_images_v0.h"
#include "pages/workpage/report/card/qal_data_card_atlas_list.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"
#include "pages/workpage/report/page/qal_acoustics_info_page.h"
#include "pages/workpage/report/page/qal_image_content_page.h"
#include "pages/workpage/report/page/qal_infrared_info_page.h"
#include "pages/workpage/report/page/qal_report_home_page.h"
#include "pages/workpage/report/page/qal_report_page_factory.h"
#include "pages/workpage/report/page/qal_valve_info_page.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"

#include <QFileInfo>

namespace {

// The shown names of the imported second-generation records.
QStringList importedShowNames()
{
    // Built anew on each call, so it follows imports and renames. Without a controller the list is
    // empty.
    QStringList names;
    if (QALDataController* centre = QALDataController::to())
        for (const auto& record : centre->importedDataMap.get().records())
            names << record->showName.get();
    return names;
}

} // namespace

void qalRegisterReportViews()
{
    QALReportPageFactory::setBuilder(QALReportPageKind::cover,
                                     [](const QALReportPageContext&) -> QWidget* { return new QALReportHomePage; });
    QALReportPageFactory::setBuilder(QALReportPageKind::contents, [](const QALReportPageContext& c) -> QWidget* {
        // The two generations have separate controllers and contents widgets. Without the matching
        // controller the builder returns null instead of a page.
        if (c.firstGeneration) {
            QALDataControllerV0* centre = QALDataControllerV0::to();
            return centre ? new QALImageContentPageV0(c.spec.contentsIndex, centre->getGasSum(), centre) : nullptr;
        }
        QALDataController* centre = QALDataController::to();
        return centre ? new QALImageContentPage(c.spec.contentsIndex, centre->getGasSum(), centre) : nullptr;
    });
    QALReportPageFactory::setBuilder(QALReportPageKind::acoustics, [](const QALReportPageContext& c) -> QWidget* {
        // The context holds the record by its base type. The cast gives null for an absent record
        // or one of the other generation, and the builder then returns null.
        auto* record = qobject_cast<QALDataImageV1*>(c.record.get());
        return record ? new QALAcousticsInfoPage(record, c.spec.pageNum) : nullptr;
    });
    QALReportPageFactory::setBuilder(QALReportPageKind::acousticsV0, [](const QALReportPageContext& c) -> QWidget* {
        auto* record = qobject_cast<QALDataImageV0*>(c.record.get());
        return record ? new QALAcousticsInfoPageV0(record, c.spec.pageNum) : nullptr;
    });

    QALReportPageFactory::setBuilder(QALReportPageKind::infrared, [](const QALReportPageContext& c) -> QWidget* {
        auto* record = qobject_cast<QALDataImageV1*>(c.record.get());
        return record ? new QALInfraredInfoPage(record, c.spec.pageNum) : nullptr;
    });
    QALReportPageFactory::setBuilder(QALReportPageKind::valve, [](const QALReportPageContext& c) -> QWidget* {
        auto* record = qobject_cast<QALDataImageV1*>(c.record.get());
        return record ? new QALValveInfoPage(record, c.spec.pageNum) : nullptr;
    });
    QALInfraredInfoPage::setCardFactories(
        [](QALDataImageV1* record) -> QWidget* { return new QALReportBaseInfoCard(record, 40, 20); },
        [](QALDataImageV1* record) -> QWidget* { return qalMakeResultCard(record, false); });
    // Dereferencing is allowed here because the valve page calls this factory only with a non-null
    // record.
    QALValveInfoPage::setResultCardFactory(
        [](QALDataImageV1* record) -> QWidget* { return new QALValveResultCard(*record); });
    // One check of shown names for every card that renames a measurement.
    QALReportBaseInfoCard::setOtherNamesProvider(importedShowNames);
    QALReportValveCard::setShowNameCheck([](QALDataImageV1* record, const QString& name) {
        QStringList others = importedShowNames();
        // Takes out one entry only, so the record does not clash with itself while another record
        // of the same name still counts. With names A, A, B and a record named A, the others are A
        // and B.
        others.removeOne(record->showName.get());
        return qal_card::showNameProblem(name, record->showName.get(), others,
                                         QFileInfo(record->originalPath).absolutePath(), QStringLiteral("qdat"));
    });

    // Must stay a reference: the assignments below have to reach the object the acoustics pages
    // share, and a copy would lose them.
    QALAcousticsInfoPage::Hooks& hooks = QALAcousticsInfoPage::hooks();
    hooks.testData = qalMakeTestDataCard;
    hooks.result = qalMakeResultCard;
    hooks.chartList = qalMakeChartListCard;
    // The factory is given a reference but the box takes a pointer, so the record must outlive the
    // box's use of it.
    qalSetSoundPressureBoxFactory([](QALDataImageV1& record, double width, double height) -> QWidget* {
        return new QALSoundMaxDbSelectBox(width, height, &record);
    });
    hooks.dataCard = [](QWidget* child, const QString& title) -> QWidget* {
        return new QALDataCardStyle(child, title);
    };
    hooks.tableCard = [](QWidget* child) -> QWidget* { return new QALTableCardStyle(child); };

    // The close callback is left unnamed because this content does not use it. The generation flag
    // picks the controller the job is made from, and the path goes into the job because its
    // extension decides the output format.
    QALReportToolBar::setExportContent(
        [](const QALExportDialogRequest& request, std::function<void()>) -> QWidget* {
            // One job carries the target, the report's pages and the selection
            // through the capture to the builder; nothing on the way looks
            // them up again.
            if (request.firstGeneration)
                return new QALPdfPrepareImagesV0(qalExportJobOf(QALDataControllerV0::to(), request.path));
            return new QALPdfPrepareImages(qalExportJobOf(QALDataController::to(), request.path));
        });
}
