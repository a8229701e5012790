#pragma once

// The screen tour: drives the real main window like a user and writes one
// picture per screen.

#include "utils/dialogs/qal_file_dialogs.h"

#include "testsupport/qt_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tour {

// TARVIK_TOUR_OUT, or a folder under the build folder.
QString outputDir();
// Writes the widget as "<name>.png" into the output folder.
void shot(QWidget* widget, const QString& name);

using testsupport::spin;
using testsupport::waitFor;

// What the tour imports: the .qdat files (second generation) or the
// measurement folders of first-generation exports found in
// TARVIK_TOUR_SAMPLES, else generated samples written under `scratch`.
QStringList samples(bool firstGeneration, const QString& scratch);

// File dialogs that answer from the tour's script.
struct ScriptedDialogs : IQALFileDialogs {
    QStringList nextOpen;
    QString nextSave;
    QString nextDirectory;
    QStringList openFiles(QWidget*, const QStringList&, bool) override { return std::exchange(nextOpen, {}); }
    QString existingDirectory(QWidget*) override { return std::exchange(nextDirectory, {}); }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::exchange(nextSave, {});
    }
    bool confirmOverwrite(QWidget*, const QString&) override { return true; }
};

// Finds the first visible widget of type W (optionally by object name).
template <class W>
W* find(QWidget* root, const QString& name = {})
{
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace tour
