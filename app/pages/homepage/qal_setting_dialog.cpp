/*
 * Opens the settings as a modal overlay, with the page chosen by the analysis type configured at
 * that moment. Page and frame share one close callback, which removes the group under the same key
 * that showModal() receives.
 */
#include "pages/homepage/qal_setting_dialog.h"

#include "cfg/qal_config.h"
#include "pages/homepage/setting/qal_user_setting_page.h"
#include "pages/homepage/setting/qal_user_setting_page_v0.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"

void QALSettingDialog::open()
{
    const QString key = QStringLiteral("settingDialog");
    auto close = [key] { QALOverlay::removeGroup(key); };
    QWidget* page = nullptr;
    if (QALConfig::analysisType().get() == QALAnalysisType::v0)
        page = new QALUserSettingPageV0(904, 517, close);
    else
        page = new QALUserSettingPage(904, 517, close);
    // 565 less 48 leaves the 517 of the page.
    auto* window = new QALModalWinWidget(565, 904, 48, close, QStringLiteral("设置"), page, false);
    QALToastUtil::showModal(window, key, 200);
}
