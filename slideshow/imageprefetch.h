// Decoding ahead of the slide show's position. The files the show will display next are
// decoded on worker threads; the results are kept in memory up to a byte budget, least
// recently used first out. The object itself lives in the GUI thread: workers only
// decode and hand their image back through a queued signal, so the held images are never
// shared between threads.
#pragma once

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

struct PrefetchedImage {
    QImage image;
    // The file as it was before decoding; a later change makes the image stale.
    QDateTime modified;
    qint64 size = -1;
};

// One decode as a worker does it: natively, orientation applied, the toolkit's messages
// silenced; null for a missing or non-regular file or one beyond the allocation limit.
PrefetchedImage decodeForPrefetch(const QString &path);

class ImagePrefetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DEFAULT_BUDGET = qint64(256) * 1024 * 1024;

    explicit ImagePrefetcher(qint64 budgetBytes = DEFAULT_BUDGET, int threads = 2,
                             QObject *parent = nullptr);
    ~ImagePrefetcher() override;

    // The decoded image of the file when it was decoded ahead and has not changed since;
    // waits for a decode of it that is under way. Null otherwise.
    QImage take(const QString &path);
    // Files to decode next, most urgent first. Waiting requests not in the list are
    // dropped; held images stay until the budget needs their room.
    void request(const QStringList &paths);
    // Drops everything held and waiting (running decodes finish and are discarded).
    void clear();

    qint64 budget() const { return m_budget; }
    qint64 bytesHeld() const { return m_bytes; }
    int imagesHeld() const { return int(held.size()); }
    int decodesUnderWay() const { return int(running.size()); }

private:
    struct Held {
        PrefetchedImage data;
        quint64 lastUse = 0;
    };
    struct Job {
        quint64 id = 0;
        QFutureWatcher<PrefetchedImage> *watcher = nullptr;
    };

    void startWaiting();
    void finish(const QString &path, quint64 id);
    void store(const QString &path, const PrefetchedImage &result);
    void evictFor(qint64 bytes);

    QThreadPool pool;
    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 useClock = 0;
    quint64 jobClock = 0;
    QHash<QString, Held> held;
    QHash<QString, Job> running;
    QStringList waiting;
};
