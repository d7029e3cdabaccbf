// Blocking HTTPS download of one file at a time, checked against the "SHA256SUMS" file
// of its remote folder before anything on disk is replaced. Each request waits in a
// local event loop, so windows keep painting and a progress dialog can cancel it.
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// The lower-case hash that a sha256sum-style list gives for `fileName`; empty when the
// list does not name it. Names may carry a leading "./", then a leading "*".
QString checksumFromList(const QByteArray &sums, const QString &fileName);
// An HTTP proxy from an "https_proxy" value ("http://user:pw@host:port", or "host:port");
// port 8080 when it has none.
QNetworkProxy proxyFromText(const QString &text);

class URLDownloader
{
public:
    explicit URLDownloader(QWidget *parent);
    ~URLDownloader();
    URLDownloader(const URLDownloader &) = delete;
    URLDownloader &operator=(const URLDownloader &) = delete;

    // Stores `url` at `path`; false with `error` set on failure, and then the file at
    // `path` is as it was. `showDialog` shows a small download window (needs a parent),
    // `keepBackup` keeps the replaced file under a ".bak" name.
    bool download(const QString &url, const QString &path, bool showDialog = false,
                  bool keepBackup = false);
    // Ends the request in flight and every later one of this downloader.
    void abort();
    // The environment's "https_proxy", else the setting of the same name.
    void configureProxy();
    // The body of a small GET, or an empty array on any failure.
    QByteArray fetchRawContent(const QString &url);
    // The expected SHA-256 of `url` from its folder's "SHA256SUMS"; empty when none.
    QString getRemoteChecksum(const QString &url);
    // True when no checksum is published or the data matches it; a mismatch is shown
    // in a "Download Error" box. False with the cancel text when the look-up was
    // cancelled. The list names files decoded; `url` may be percent-encoded.
    bool verifyChecksum(const QString &url, const QByteArray &data);
    // Lower-case hex SHA-256 of a local file; empty when it cannot be read.
    QString getLocalChecksum(const QString &path) const;

    QNetworkAccessManager *manager = nullptr;
    QWidget *parent = nullptr;
    QString error;
    QPointer<QNetworkReply> reply;
    bool canceled = false;
    // Seconds without data after which a request is abandoned, 5 to 300.
    int timeout = 10;
    // Bodies larger than this are refused while they arrive, so a runaway server
    // cannot exhaust memory.
    qint64 maxBytes = qint64(512) * 1024 * 1024;

private:
    // Sends a GET and waits until it has finished; the caller releases the reply.
    QNetworkReply *get(const QString &url, bool &tooLarge);
};
