#include "QALDoaHandle/qalmemorymap.h"

#include "qaldoalog_p.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUuid>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

struct ChunkFile {
    QString path;
    uint64_t size = 0;
    void* view = nullptr;
};

struct Chunk {
    int count = 0;
    uint64_t used = 0;
    uint64_t size = 0;
    void* view = nullptr;
};

// Bytes of the next chunk: each chunk is a file, so under a file-size limit
// below kChunkSize (RLIMIT_FSIZE) the chunks shrink to the limit's whole pages
// and the store keeps working wherever a block fits.
uint64_t chunkBytes()
{
    uint64_t size = QALMemoryMap::kChunkSize;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && uint64_t(limit.rlim_cur) < size) {
        const long page = ::sysconf(_SC_PAGESIZE);
        const uint64_t pageBytes = page > 0 ? uint64_t(page) : 4096;
        size = uint64_t(limit.rlim_cur) / pageBytes * pageBytes;
    }
    return size;
}

// The scratch file: its blocks are reserved up front, so a full disk fails
// here and not as a fault on first write into the mapping.
void* mapScratchFile(const QString& path, uint64_t size)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcDoaHandle) << "QALMemoryMap: cannot create" << path << std::strerror(errno);
        return nullptr;
    }
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    void* view = MAP_FAILED;
    if (reserved == 0) {
        view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED)
            qCWarning(lcDoaHandle) << "QALMemoryMap: cannot map" << path << std::strerror(errno);
    } else {
        qCWarning(lcDoaHandle) << "QALMemoryMap: cannot reserve" << size << "bytes for" << path
                               << std::strerror(reserved);
    }
    // The mapping keeps the file; a descriptor per chunk would run out with
    // many open records.
    ::close(fd);
    if (view == MAP_FAILED) {
        ::unlink(native.constData());
        return nullptr;
    }
    return view;
}

// Mappings of emptied chunks, shared by all maps of the process. The pool
// object is never destroyed, so a map released during static destruction
// still finds it closed; the views go when the library is unloaded.
struct SpareView {
    void* view;
    uint64_t size;
};

struct SparePool {
    std::mutex mutex;
    std::vector<SpareView> views;
    bool closed = false;

    // A spare of exactly `size` bytes, or null.
    void* take(uint64_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            if (it->size == size) {
                void* view = it->view;
                views.erase(std::next(it).base());
                return view;
            }
        }
        return nullptr;
    }

    // False when the pool is full (or closed): the caller unmaps the view.
    bool give(void* view, uint64_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || views.size() >= size_t(QALMemoryMap::kSpareChunks))
            return false;
        views.push_back(SpareView{view, size});
        return true;
    }

    void release(bool close)
    {
        std::vector<SpareView> gone;
        {
            std::lock_guard<std::mutex> lock(mutex);
            gone.swap(views);
            closed = closed || close;
        }
        for (const SpareView& spare : gone)
            ::munmap(spare.view, spare.size);
    }
};

SparePool& spares()
{
    static SparePool* pool = new SparePool;
    return *pool;
}

const struct SpareRelease {
    ~SpareRelease() { spares().release(true); }
} spareRelease;

} // namespace

class QALMemoryMapPrivate {
public:
    QString dir;
    QHash<void*, ChunkFile> files;
    QHash<void*, Chunk*> blocks;
    Chunk* current = nullptr;

    void release(Chunk* chunk)
    {
        const ChunkFile file = files.take(chunk->view);
        // The file goes now; its pages live on in the mapping while it is spare.
        if (!file.path.isEmpty())
            QFile::remove(file.path);
        if (!spares().give(chunk->view, chunk->size))
            ::munmap(chunk->view, chunk->size);
        if (current == chunk)
            current = nullptr;
        delete chunk;
    }
};

QALMemoryMap::QALMemoryMap(const QString& dir) : d(new QALMemoryMapPrivate)
{
    d->dir = dir;
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        qCDebug(lcDoaHandle) << "QALMemoryMap: creat path" << dir;
    }
}

QALMemoryMap::~QALMemoryMap()
{
    // Chunks that still hold blocks would otherwise stay mapped and on disk.
    QHash<Chunk*, bool> chunks;
    for (Chunk* c : qAsConst(d->blocks))
        chunks.insert(c, true);
    if (d->current)
        chunks.insert(d->current, true);
    for (auto it = chunks.constBegin(); it != chunks.constEnd(); ++it)
        d->release(it.key());
    delete d;
}

void* QALMemoryMap::MapMalloc(uint64_t len)
{
    if (len == 0 || len > kChunkSize) {
        if (len)
            qCWarning(lcDoaHandle) << "QALMemoryMap::MapMalloc: refusing a block of" << len << "bytes";
        return nullptr;
    }
    Chunk* chunk = d->current;
    if (chunk && chunk->size - chunk->used >= len) {
        void* block = static_cast<char*>(chunk->view) + chunk->used;
        chunk->used += len;
        chunk->count += 1;
        d->blocks.insert(block, chunk);
        return block;
    }
    const uint64_t size = chunkBytes();
    if (size < len) {
        qCWarning(lcDoaHandle) << "QALMemoryMap::MapMalloc: the file-size limit of" << size
                               << "bytes leaves no room for a block of" << len << "bytes";
        return nullptr;
    }
    QString path;
    void* view = spares().take(size);
    if (view) {
        qCDebug(lcDoaHandle) << "QALMemoryMap::MapMalloc: spare chunk";
    } else {
        path = d->dir + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
        qCDebug(lcDoaHandle) << "QALMemoryMap::MapMalloc:" << path << size;
        view = mapScratchFile(path, size);
        if (!view)
            return nullptr;
    }
    // The old current chunk takes no further blocks; it goes with its last one.
    d->files.insert(view, ChunkFile{path, size, view});
    chunk = new Chunk{1, len, size, view};
    d->current = chunk;
    d->blocks.insert(view, chunk);
    return view;
}

void QALMemoryMap::MapFree(void* p)
{
    auto it = d->blocks.find(p);
    if (it == d->blocks.end())
        return;
    Chunk* chunk = it.value();
    d->blocks.erase(it);
    if (!d->files.contains(chunk->view))
        return;
    chunk->count -= 1;
    if (chunk->count == 0)
        d->release(chunk);
}

bool QALMemoryMap::MapWrite(void* dst, const void* src, uint64_t len)
{
    const auto inside = [&](const Chunk* c) {
        const char* begin = static_cast<const char*>(c->view);
        const char* p = static_cast<const char*>(dst);
        return p >= begin && p + len <= begin + c->size;
    };
    bool found = d->current && inside(d->current);
    if (!found) {
        // One entry per chunk, where the blocks are thousands.
        for (auto it = d->files.constBegin(); !found && it != d->files.constEnd(); ++it) {
            const Chunk c{0, 0, it.value().size, it.value().view};
            found = inside(&c);
        }
    }
    if (!found)
        return false;
    std::memcpy(dst, src, static_cast<size_t>(len));
    return true;
}

int QALMemoryMap::spareChunks()
{
    std::lock_guard<std::mutex> lock(spares().mutex);
    return static_cast<int>(spares().views.size());
}

void QALMemoryMap::releaseSpareChunks()
{
    spares().release(false);
}
