#include "testhttpsserver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

#include <memory>

namespace {

struct Credentials {
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

// One self-signed certificate for 127.0.0.1 per test process, made with openssl.
const Credentials &credentials()
{
    // The function-local static is built on the first call only, so openssl runs at most once per
    // process; a failure stays in `error` and is returned again by every later start().
    static const Credentials made = [] {
        Credentials c;
        QTemporaryDir dir;
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"),
                                  "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            c.error = "openssl failed: " + QString::fromLocal8Bit(openssl.readAll());
            return c;
        }
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            c.error = "cannot read the certificate";
            return c;
        }
        c.certificate = QSslCertificate(&cert, QSsl::Pem);
        c.key = QSslKey(&key, QSsl::Ec, QSsl::Pem);
        if (c.certificate.isNull() || c.key.isNull()) c.error = "unusable certificate or key";
        return c;
    }();
    return made;
}

// Reason phrases for the status lines; any other status gets the word "Status".
const QHash<int, QByteArray> REASONS = {{200, "OK"}, {302, "Found"}, {404, "Not Found"},
                                        {500, "Internal Server Error"}};

} // namespace

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

TestHttpsServer::TestHttpsServer()
{
    // Each signal drains every waiting connection, since one signal can cover several.
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection()))
            serve(socket);
    });
}

bool TestHttpsServer::start(QString *error)
{
    const Credentials &c = credentials();
    if (!c.error.isEmpty()) {
        *error = c.error;
        return false;
    }
    // The program trusts the system's authorities; this process also trusts ours.
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    // Adding the certificate only when it is missing keeps repeated start() calls from stacking
    // copies of it.
    if (!client.caCertificates().contains(c.certificate)) {
        client.addCaCertificate(c.certificate);
        QSslConfiguration::setDefaultConfiguration(client);
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(c.certificate);
    config.setPrivateKey(c.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(config);
    // Port 0 picks a free port, which base() reads back.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        *error = server.errorString();
        return false;
    }
    return true;
}

QString TestHttpsServer::base() const
{
    return QString("https://127.0.0.1:%1").arg(server.serverPort());
}

void TestHttpsServer::checksums(const QByteArray &folder, const QList<QPair<QByteArray, QByteArray>> &files)
{
    // Each line is the hex SHA-256, two spaces and the name; for example, folder "t/" gets the
    // route "t/SHA256SUMS", which is served as an ordinary file.
    QByteArray list;
    for (const auto &f : files)
        list += sha256Hex(f.second) + "  " + f.first + "\n";
    file(folder + "SHA256SUMS", list);
}

int TestHttpsServer::totalHits() const
{
    int total = 0;
    for (int n : hitCount)
        total += n;
    return total;
}

void TestHttpsServer::serve(QSslSocket *socket)
{
    // The buffer lives as long as the socket: it is freed when the socket is destroyed, which
    // deleteLater does after the disconnect.
    auto *buffer = new QByteArray;
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // Only the head is awaited, never a request body; anything after the blank line is dropped
        // together with the buffer.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        buffer->clear();
        lastRequest = head;
        // The path is the second word of the request line: "GET /x HTTP/1.1" gives "/x". A line
        // with no second word gives an empty path, which gets a 404 unless a route exists for it.
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        answer(socket, words.value(1));
    });
}

void TestHttpsServer::answer(QSslSocket *socket, const QByteArray &path)
{
    // Every request is counted and signalled before routing, 404s and stalls included.
    hitCount[path] += 1;
    emit requested(path);
    if (!routes.contains(path)) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
        socket->disconnectFromHost();
        return;
    }
    const TestRoute r = routes.value(path);
    // A stalled route keeps the connection open and silent until the client gives up.
    if (r.mode == TestRoute::Stall) return;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " " + REASONS.value(r.status, "Status") + "\r\n";
    for (const auto &h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    // With length -2 and a 10-byte body, 10 is announced; with -1 no length is sent and the body
    // ends at close; any other value is announced as it is, even if it differs from the body.
    const qint64 length = r.length == -2 ? r.body.size() : r.length;
    if (length >= 0) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    switch (r.mode) {
    case TestRoute::Normal:
        socket->write(r.body);
        socket->disconnectFromHost();
        break;
    case TestRoute::CloseMidBody:
        // Half of the announced body, for example 5 of 10 bytes, then close, so the client
        // receives a short body.
        socket->write(r.body.left(r.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        break;
    case TestRoute::Endless: {
        // Refill whenever the socket has drained; bounded so a test can never run away.
        auto sent = std::make_shared<qint64>(0);
        const QByteArray chunk(64 * 1024, 'x');
        auto refill = [socket, sent, chunk] {
            if (socket->state() != QAbstractSocket::ConnectedState) return;
            // New data is written only while no more than four chunks (256 KiB) are queued; the
            // encryptedBytesWritten connection calls this again as the queue drains.
            if (socket->encryptedBytesToWrite() + socket->bytesToWrite() > 4 * chunk.size()) return;
            // Once more than 256 MiB have gone out, the server closes the connection.
            if (*sent > qint64(256) * 1024 * 1024) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(chunk);
            *sent += chunk.size();
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
        refill();
        break;
    }
    case TestRoute::Stall:
        break;
    }
}

PlainListener::PlainListener()
{
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            // The request is never read: every connection gets the same 5-byte reply and is
            // closed, so even a single attempt is counted.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nplain");
            socket->disconnectFromHost();
        }
    });
}

QString PlainListener::base() const
{
    return QString("http://127.0.0.1:%1").arg(server.serverPort());
}
