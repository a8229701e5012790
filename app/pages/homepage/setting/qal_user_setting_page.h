#pragma once

#include "app/app_export.h"
#include "pages/homepage/setting/qal_user_setting_page_base.h"

// The second generation's settings dialog: system and report, units, gas
// parameters and currency rates.
class APP_EXPORT QALUserSettingPage : public QALUserSettingPageBase {
    Q_OBJECT
public:
    QALUserSettingPage(int width, int height, std::function<void()> onClose, QWidget* parent = nullptr);

protected:
    QWidget* buildTab(int tab) override;
    void applyPending() override;

private:
    QWidget* buildUnitTab();
    QWidget* buildGasTab();
    QWidget* buildGasCard(QALScenarioSceneGasType gas);
    QWidget* buildCurrencyTab();
    // Parses a card's money or number field; false (with the toast) when the
    // text is no number.
    bool takeNumber(const QString& text, double* value);
};
