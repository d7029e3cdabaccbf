/*
 * Downloads single files over HTTP(S) with a blocking wait. get runs a local event loop until the
 * reply finishes, under a size cap and the transfer timeout from settings, and records the reply
 * so abort can cut it off. download checks the network result, the HTTP status and the length,
 * then verifies the body against a SHA256SUMS list fetched from the same remote folder before
 * saving it atomically, optionally behind a backup. Once abort has been called the canceled flag
 * stays set, so later fetches and downloads of the same object return at once. Failures are
 * described in error.
 */
#include "tutorials/urldownloader.h"

#include "core/atomicsave.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString CHECKSUM_FILE = QStringLiteral("SHA256SUMS");
const QString CANCELED = QStringLiteral("Download canceled");

// The file's own name: the last path segment of the address, decoded.
QString fileNameOf(const QString &url)
{
    // Everything after the last "/", percent-decoded: ".../a%20b.txt" gives "a b.txt".
    return QUrl::fromPercentEncoding(url.mid(url.lastIndexOf('/') + 1).toUtf8());
}

int httpStatus(const QNetworkReply *reply)
{
    // 0 when the reply carries no HTTP status.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The optional window that says what is being downloaded where.
QDialog *showDownloadWindow(QWidget *parent, const QString &url, const QString &path)
{
    auto *window = new QDialog(parent);
    window->setWindowTitle("Downloading...");
    window->setMinimumWidth(400);
    auto *row = new QHBoxLayout(window);
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap(":/icons/varnok-plugin.png")
                           .scaled(96, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    row->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QString("<b>Downloading:</b><br>%1").arg(url)));
    texts->addWidget(new QLabel(QString("<b>Saving to:</b><br>%1").arg(path)));
    row->addLayout(texts);
    window->show();
    // Processes pending events once so the window can paint before the blocking request starts.
    QCoreApplication::processEvents();
    return window;
}

} // namespace

// Reads checksum-list lines: hash, a space or tab, then the name, which may start with "./" or the
// binary marker "*". Example: "AB12 *x.txt" has the name "*x.txt", trimmed to "x.txt", and returns
// "ab12", lowercased to compare with toHex output. Lines without a blank are skipped; the first
// matching line wins; empty when none matches.
QString checksumFromList(const QByteArray &sums, const QString &fileName)
{
    for (const QByteArray &raw : sums.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        qsizetype blank = 0;
        while (blank < line.size() && line[blank] != u' ' && line[blank] != u'\t')
            ++blank;
        if (blank == line.size()) continue;
        QString name = line.mid(blank + 1).trimmed();
        if (name.startsWith(QLatin1String("./"))) name.remove(0, 2);
        if (name.startsWith('*')) name.remove(0, 1);
        if (name == fileName) return line.left(blank).toLower();
    }
    return {};
}

QNetworkProxy proxyFromText(const QString &text)
{
    QUrl url(text, QUrl::TolerantMode);
    // "host:port" reads as a scheme and a path; such a value still names a host.
    if (url.host().isEmpty()) url = QUrl("http://" + text, QUrl::TolerantMode);
    // Always an HTTP proxy; the port is 8080 when the text names none.
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, url.host(QUrl::FullyDecoded), quint16(url.port(8080)));
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString password = url.password(QUrl::FullyDecoded);
    if (!user.isEmpty()) proxy.setUser(user);
    if (!password.isEmpty()) proxy.setPassword(password);
    return proxy;
}

URLDownloader::URLDownloader(QWidget *parentWidget)
    : manager(new QNetworkAccessManager), parent(parentWidget)
{
    // The setting is in seconds; Qt's transfer timeout takes milliseconds and ends a transfer that
    // receives no data for that long.
    timeout = readSetting(QSettings(), Decl::DOWNLOAD_TIMEOUT);
    manager->setTransferTimeout(timeout * 1000);
    configureProxy();
}

URLDownloader::~URLDownloader()
{
    delete manager;
}

// Can run from the progress dialog while get's event loop is waiting; the flag also stops every
// later call.
void URLDownloader::abort()
{
    canceled = true;
    if (reply) reply->abort();
}

void URLDownloader::configureProxy()
{
    // The environment variable wins over the setting; with neither set the manager keeps its
    // default proxy.
    QString text = QString::fromLocal8Bit(qgetenv("https_proxy"));
    if (text.isEmpty()) text = readSetting(QSettings(), Decl::HTTPS_PROXY);
    if (text.isEmpty()) return;
    manager->setProxy(proxyFromText(text));
}

QNetworkReply *URLDownloader::get(const QString &url, bool &tooLarge)
{
    tooLarge = false;
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed except from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *sent = manager->get(request);
    reply = sent;
    const qint64 limit = maxBytes;
    QObject::connect(sent, &QNetworkReply::downloadProgress, sent,
                     [sent, limit, &tooLarge](qint64 received, qint64 total) {
                         // Aborts once the bytes received or the announced total exceed maxBytes;
                         // an unknown total arrives as -1 and never trips the check by itself.
                         if (tooLarge || (received <= limit && total <= limit)) return;
                         tooLarge = true;
                         sent->abort();
                     });
    QEventLoop loop;
    QObject::connect(sent, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so the loop is skipped.
    if (!sent->isFinished()) loop.exec();
    // Cleared so a later abort does not reach a finished reply; the caller owns the returned reply
    // and must release it.
    reply = nullptr;
    return sent;
}

QByteArray URLDownloader::fetchRawContent(const QString &url)
{
    if (canceled) return {};
    bool tooLarge = false;
    QNetworkReply *done = get(url, tooLarge);
    QByteArray body;
    // An empty result stands alike for a failure, a cancel and an empty body.
    if (done->error() == QNetworkReply::NoError && httpStatus(done) < 400) body = done->readAll();
    done->deleteLater();
    return body;
}

QString URLDownloader::getRemoteChecksum(const QString &url)
{
    // The list is looked for in the same remote folder: for ".../t1/a.txt" it fetches
    // ".../t1/SHA256SUMS".
    const qsizetype slash = url.lastIndexOf('/');
    if (slash < 0) return {};
    const QByteArray sums = fetchRawContent(url.left(slash + 1) + CHECKSUM_FILE);
    if (sums.isEmpty()) return {};
    return checksumFromList(sums, fileNameOf(url));
}

bool URLDownloader::verifyChecksum(const QString &url, const QByteArray &data)
{
    const QString expected = getRemoteChecksum(url);
    // An aborted look-up is no proof that no checksum is published.
    if (canceled) {
        error = CANCELED;
        return false;
    }
    // Without a list, or without a line for this file, the data is accepted unchecked.
    if (expected.isEmpty()) return true;
    const QString actual =
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    if (actual == expected) return true;
    const QString name = fileNameOf(url);
    error = QString("SHA-256 checksum mismatch for %1").arg(name);
    critical(parent, "Download Error",
             QString("The SHA-256 checksum of the downloaded file \"%1\" does not match the "
                     "expected checksum.")
                 .arg(name),
             QString("Expected: %1\nActual: %2").arg(expected, actual));
    return false;
}

QString URLDownloader::getLocalChecksum(const QString &path) const
{
    QFile file(path);
    // Empty when the file cannot be opened or read.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool URLDownloader::download(const QString &url, const QString &path, bool showDialog,
                             bool keepBackup)
{
    error.clear();
    auto fail = [this](const QString &text) {
        error = text;
        return false;
    };
    if (canceled) return fail(CANCELED);

    QDialog *window = (showDialog && parent) ? showDownloadWindow(parent, url, path) : nullptr;
    bool tooLarge = false;
    QNetworkReply *done = get(url, tooLarge);
    // The window is deleted as soon as the request is over, before any result is judged.
    delete window;

    // Released on every path from here; the body is copied out first.
    struct Release {
        QNetworkReply *reply;
        ~Release() { reply->deleteLater(); }
    } release{done};

    if (done->error() != QNetworkReply::NoError) {
        // Checked first because an abort also makes the reply end with an error.
        if (canceled) return fail(CANCELED);
        if (tooLarge)
            return fail(QString("Download of %1 refused: larger than %2 bytes").arg(url).arg(maxBytes));
        // With a cancel and the size cap ruled out, an operation-cancelled error is taken as the
        // transfer timeout having ended the reply.
        if (done->error() == QNetworkReply::TimeoutError ||
            done->error() == QNetworkReply::OperationCanceledError)
            return fail(QString("Connection timed out: no data received for %1 seconds").arg(timeout));
        return fail(done->errorString());
    }
    const int status = httpStatus(done);
    if (status > 399) return fail(QString("HTTP error %1").arg(status));

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return fail(QString("Cannot create directory: %1").arg(folder));

    const QByteArray body = done->readAll();
    const QVariant length = done->header(QNetworkRequest::ContentLengthHeader);
    // Encoded bodies arrive decoded, so their size differs from Content-Length and is not
    // compared.
    const bool encoded = done->hasRawHeader("Content-Encoding");
    if (!encoded && length.isValid() && length.toLongLong() != body.size())
        return fail(QString("Incomplete download of %1: expected %2 bytes but received %3")
                        .arg(path)
                        .arg(length.toLongLong())
                        .arg(body.size()));

    // verifyChecksum fills in error itself, including the cancel case.
    if (!verifyChecksum(url, body)) return false;

    QString backup;
    // The backup is made from the callback handed to the save, and only when keepBackup is set and
    // a file already exists at path.
    const SaveOutcome saved = saveFileAtomicallyInSteps(path, body, [&]() {
        if (keepBackup && QFileInfo::exists(path)) backup = renameToBackup(path);
    });
    switch (saved.failedAt) {
    case SaveStep::Done:
        break;
    case SaveStep::Open:
        return fail(QString("Cannot open file for writing: %1").arg(path));
    case SaveStep::Write:
        return fail(QString("Failed to write data to file: %1").arg(path));
    case SaveStep::Commit:
        // After a failed commit the backup, when one was made, is renamed back to the target path.
        if (!backup.isEmpty()) QFile::rename(backup, path);
        return fail(QString("Failed to finalize file: %1").arg(path));
    }
    return true;
}
