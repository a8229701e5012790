#pragma once

#include "app/app_export.h"

// The settings window of the user menu ("settingDialog", 904 x 565), with
// the settings page of the generation in use.
class APP_EXPORT QALSettingDialog {
public:
    static void open();
};
