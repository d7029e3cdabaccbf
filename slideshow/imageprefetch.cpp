/*
 * Implements the prefetcher. request replaces the waiting queue, and startWaiting launches at most
 * as many decodes as the pool has threads. Each decode is watched by a QFutureWatcher whose
 * finished signal reaches finish in the GUI thread. finish stores the result within the budget
 * through store and evictFor, then starts the next waiting path. take hands out a held image only
 * while the file's modification time and size still match those taken before its decode, and job
 * ids keep finish from acting on a job other than the one it was called for.
 */
#include "slideshow/imageprefetch.h"

#include "core/outputsilencer.h"
#include "core/userfile.h"
#include "slideshow/imagecache.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

PrefetchedImage decodeForPrefetch(const QString &path)
{
    PrefetchedImage out;
    if (!userFileProblem(path).isEmpty()) return out;
    const QFileInfo info(path);
    // Time and size are taken before decoding, so a file changed during the decode is seen as
    // stale by take.
    out.modified = info.lastModified();
    out.size = info.size();
    {
        QtMessageSilencer silencer;
        // An oversized image returns a null image, which store discards.
        if (exceedsImageLimit(QImageReader(path).size())) return out;
    }
    // A damaged file is reported by the cache when the show reads it itself.
    out.image = decodeImageQuietly(path);
    return out;
}

ImagePrefetcher::ImagePrefetcher(qint64 budgetBytes, int threads, QObject *parent)
    : QObject(parent), m_budget(budgetBytes)
{
    // At least one thread, even when 0 or a negative count is passed.
    pool.setMaxThreadCount(qMax(1, threads));
}

ImagePrefetcher::~ImagePrefetcher()
{
    waiting.clear();
    // Disconnected watchers cannot call finish during destruction, and waitForDone blocks until
    // decodes already running have ended.
    for (const Job &job : std::as_const(running)) job.watcher->disconnect(this);
    pool.waitForDone();
}

QImage ImagePrefetcher::take(const QString &path)
{
    const auto job = running.constFind(path);
    if (job != running.constEnd()) {
        // Already being decoded: waiting costs less than decoding it a second time.
        job->watcher->waitForFinished();
        finish(path, job->id);
    }
    const auto it = held.find(path);
    if (it == held.end()) return {};
    const QFileInfo info(path);
    // A file changed since its decode loses its held image, and the caller decodes it anew.
    if (info.lastModified() != it->data.modified || info.size() != it->data.size) {
        m_bytes -= it->data.image.sizeInBytes();
        held.erase(it);
        return {};
    }
    it->lastUse = ++useClock;
    return it->data.image;
}

void ImagePrefetcher::request(const QStringList &paths)
{
    // Only the queue is replaced; decodes already running go on, and their results are still
    // stored.
    waiting.clear();
    for (const QString &path : paths) {
        if (held.contains(path)) {
            // Still wanted: keep it from being evicted before the ones asked for now.
            held[path].lastUse = ++useClock;
            continue;
        }
        if (!running.contains(path)) waiting.append(path);
    }
    startWaiting();
}

void ImagePrefetcher::clear()
{
    waiting.clear();
    for (const Job &job : std::as_const(running)) {
        job.watcher->disconnect(this);
        // An empty future releases any result now. The decode itself keeps running in the pool,
        // but nothing receives it.
        job.watcher->setFuture(QFuture<PrefetchedImage>());
        job.watcher->deleteLater();
    }
    running.clear();
    held.clear();
    m_bytes = 0;
}

void ImagePrefetcher::startWaiting()
{
    while (!waiting.isEmpty() && running.size() < pool.maxThreadCount()) {
        const QString path = waiting.takeFirst();
        Job job;
        // Each job gets a new id, so finish can tell whether the running job for a path is the one
        // it was called for.
        job.id = ++jobClock;
        job.watcher = new QFutureWatcher<PrefetchedImage>(this);
        const quint64 id = job.id;
        connect(job.watcher, &QFutureWatcherBase::finished, this, [this, path, id] { finish(path, id); });
        job.watcher->setFuture(QtConcurrent::run(&pool, decodeForPrefetch, path));
        running.insert(path, job);
    }
}

void ImagePrefetcher::finish(const QString &path, quint64 id)
{
    const auto it = running.find(path);
    // Ignores a path with no running job or a job with a different id, such as one already
    // finished through take.
    if (it == running.end() || it->id != id) return;
    QFutureWatcher<PrefetchedImage> *watcher = it->watcher;
    running.erase(it);
    watcher->disconnect(this);
    const PrefetchedImage result = watcher->future().result();
    // The future keeps its result until the watcher lets go of it; deleteLater alone
    // would hold the pixels until the event loop next runs deferred deletions.
    watcher->setFuture(QFuture<PrefetchedImage>());
    watcher->deleteLater();
    store(path, result);
    startWaiting();
}

void ImagePrefetcher::store(const QString &path, const PrefetchedImage &result)
{
    if (result.image.isNull()) return;
    const qint64 bytes = result.image.sizeInBytes();
    // An image larger than the whole budget is never held, so evictFor is never asked for room
    // that cannot exist.
    if (bytes > m_budget) return;
    // A result for a path already held replaces it, and its bytes are released before eviction is
    // computed.
    if (const auto old = held.constFind(path); old != held.constEnd()) {
        m_bytes -= old->data.image.sizeInBytes();
        held.erase(old);
    }
    evictFor(bytes);
    held.insert(path, Held{result, ++useClock});
    m_bytes += bytes;
}

void ImagePrefetcher::evictFor(qint64 bytes)
{
    while (!held.isEmpty() && m_bytes + bytes > m_budget) {
        auto oldest = held.begin();
        // A linear scan for the smallest lastUse, repeated until the new image fits.
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->lastUse < oldest->lastUse) oldest = it;
        m_bytes -= oldest->data.image.sizeInBytes();
        held.erase(oldest);
    }
}
