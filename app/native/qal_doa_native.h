#pragma once

#include "app/app_export.h"

#include <QLibrary>
#include <QString>

#include <memory>

// The application's one binding of the signal-processing library. The
// library is opened by name (the program's folder first, then the system's
// library paths) and each function is looked up on its first use. A missing
// library or function is logged and gives the neutral result (null, 0, an
// empty text), so the rest of the program keeps working without it.
class APP_EXPORT QALDoaNativeLibrary {
public:
    // Opens the library with the given base name ("QALDoaHandle").
    explicit QALDoaNativeLibrary(const QString& baseName = QStringLiteral("QALDoaHandle"));
    ~QALDoaNativeLibrary();

    bool isLoaded() const;
    QString errorString() const;

    // Empty text when the library or the function is missing.
    QString Version();
    void* CreateDoaObject();
    // The renderer is set up for 64 x 48 maps and a 960 x 600 picture.
    int DoaObjectInit(void* renderer);
    void* CreateGasLeakHandle(const QString& tableFile);

    // The address of an export, looked up once; null when missing.
    void* resolve(const char* name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
