#pragma once

#include <QString>
#include <QStringList>

// Part of the sample generator: the first-generation exports. Qt Core and Gui
// only, so the generator's program and the tests can both build it.
//
// First-generation export folders as the device writes them: "usrInfo.ini"
// at the root and one folder per measurement (image and video, every scene
// the device files allow, drone photos of every width, and one folder the
// application has already saved). Returns the measurement folders written;
// an empty list, with `error` set, when writing failed.
namespace samplegen {

QStringList writeFirstGenerationExports(const QString& exportDir, QString* error = nullptr);

} // namespace samplegen
