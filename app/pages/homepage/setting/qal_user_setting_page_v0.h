#pragma once

#include "app/app_export.h"
#include "pages/homepage/setting/qal_user_setting_page_base.h"

// The first generation's settings dialog: system and report, and the units
// with the currency and the CO2 coefficient of the gas costs.
class APP_EXPORT QALUserSettingPageV0 : public QALUserSettingPageBase {
    Q_OBJECT
public:
    QALUserSettingPageV0(int width, int height, std::function<void()> onClose, QWidget* parent = nullptr);

    // The leak-rate units this generation offers.
    static constexpr int kLeakRateUnits = 4;

protected:
    QWidget* buildTab(int tab) override;
    void applyPending() override;

private:
    QWidget* buildUnitTab();
};
