#include "native/qal_doa_native.h"

#include "QALDoaHandle/qal_doa_handle.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

struct QALDoaNativeLibrary::Private {
    QLibrary library;
    QHash<QByteArray, void*> symbols;
    bool loaded = false;
};

QALDoaNativeLibrary::QALDoaNativeLibrary(const QString& baseName) : d(std::make_unique<Private>())
{
    // The library ships beside the program, as the DLL does beside the
    // executable on Windows; fall back to the system's search.
    const QString local = QCoreApplication::applicationDirPath() + "/" + baseName;
    d->library.setFileName(local);
    d->loaded = d->library.load();
    if (!d->loaded) {
        d->library.setFileName(baseName);
        d->loaded = d->library.load();
    }
    if (!d->loaded)
        QALLoggerManager::error(QStringLiteral("加载算法库失败 ") + d->library.errorString());
}

QALDoaNativeLibrary::~QALDoaNativeLibrary() = default; // the library stays mapped until the process ends

bool QALDoaNativeLibrary::isLoaded() const { return d->loaded; }

QString QALDoaNativeLibrary::errorString() const { return d->library.errorString(); }

void* QALDoaNativeLibrary::resolve(const char* name)
{
    if (!d->loaded)
        return nullptr;
    auto it = d->symbols.find(name);
    if (it != d->symbols.end())
        return it.value();
    void* address = reinterpret_cast<void*>(d->library.resolve(name));
    if (!address)
        QALLoggerManager::error(QStringLiteral("算法库缺少函数 ") + QString::fromLatin1(name));
    d->symbols.insert(name, address);
    return address;
}

namespace {
template <typename Fn>
Fn* lookup(QALDoaNativeLibrary* lib, const char* name)
{
    return reinterpret_cast<Fn*>(lib->resolve(name));
}
// Signatures follow the library's C header.
#define QAL_DOA_FN(name) lookup<decltype(::name)>(this, #name)
#define QAL_DOA_FN_T(name, type) lookup<type>(this, #name)
} // namespace

QString QALDoaNativeLibrary::Version()
{
    auto fn = QAL_DOA_FN(Version);
    if (!fn)
        return {};
    const char* text = fn();
    return text ? QString::fromUtf8(text) : QString();
}

void* QALDoaNativeLibrary::CreateDoaObject()
{
    auto fn = QAL_DOA_FN_T(CreateDoaObject, void*());
    return fn ? fn() : nullptr;
}

int QALDoaNativeLibrary::DoaObjectInit(void* renderer)
{
    auto fn = QAL_DOA_FN_T(DoaObjectInit, int(void*, int, int, int, int));
    return (fn && renderer) ? fn(renderer, 64, 48, 960, 600) : 0;
}

void* QALDoaNativeLibrary::CreateGasLeakHandle(const QString& tableFile)
{
    auto fn = QAL_DOA_FN_T(CreateGasLeakHandle, void*(const char*));
    if (!fn)
        return nullptr;
    const QByteArray path = tableFile.toUtf8();
    return fn(path.constData());
}
