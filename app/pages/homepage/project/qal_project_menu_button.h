#pragma once

#include "app/app_export.h"
#include "utils/button/qal_icon_button.h"

#include <QString>

#include <functional>

// What an open that met errors tells: the measurements opened of those the
// project lists, in the user's language.
APP_EXPORT QString qalProjectOpenedPartlyText(int opened, int listed);

// The project menu of the second-generation tab bar: open and save ".qproj"
// project files.
class APP_EXPORT QALProjectMenuButton : public QALIconButton {
    Q_OBJECT
public:
    explicit QALProjectMenuButton(QWidget* parent = nullptr);

    // The flows behind the menu entries. `done` (optional) runs once when
    // the flow is over, with whether it reached its goal.
    static void _saveProject(std::function<void(bool)> done = {});
    static void _openProject(std::function<void(bool)> done = {});
    static void _importProjectFile(const QString& path, std::function<void(bool)> done = {});

    static bool isSaving();
    static bool isOpening();

private:
    void openMenu();
};
