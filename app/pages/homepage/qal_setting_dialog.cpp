#include "pages/homepage/qal_setting_dialog.h"

#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"

#include <QWidget>

void QALSettingDialog::open()
{
    const QString key = QStringLiteral("settingDialog");
    auto* page = new QWidget;
    page->setFixedSize(904, 517);
    auto* window = new QALModalWinWidget(565, 904, 48, [key] { QALOverlay::removeGroup(key); },
                                         QStringLiteral("设置"), page, false);
    QALToastUtil::showModal(window, key, 200);
}
