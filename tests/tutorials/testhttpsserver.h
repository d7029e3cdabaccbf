// A small HTTPS server on 127.0.0.1 for the download tests, with a certificate made
// at test time by the openssl command and trusted by this process only.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>

struct TestRoute {
    enum Mode {
        Normal,
        Stall,        // reads the request, answers nothing
        CloseMidBody, // announces the whole body, sends half of it and closes
        Endless,      // streams data without end (with `length` announced when not -1)
    };
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    Mode mode = Normal;
    // Content-Length to announce; -2: the body's size, -1: none (the body ends at close).
    qint64 length = -2;
};

class TestHttpsServer : public QObject
{
    Q_OBJECT

public:
    TestHttpsServer();
    // Makes the certificate (once per process), trusts it and listens; false with a
    // reason in `error`.
    bool start(QString *error);
    // "https://127.0.0.1:<port>".
    QString base() const;

    void route(const QByteArray &path, const TestRoute &route) { routes[path] = route; }
    void file(const QByteArray &path, const QByteArray &body) { routes[path] = TestRoute{200, body, {}}; }
    // A "SHA256SUMS" in the folder of `path` listing the given names and bodies.
    void checksums(const QByteArray &folder, const QList<QPair<QByteArray, QByteArray>> &files);
    int hits(const QByteArray &path) const { return hitCount.value(path); }
    int totalHits() const;
    QByteArray lastRequest;

Q_SIGNALS:
    void requested(const QByteArray &path);

private:
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket, const QByteArray &path);

    QSslServer server;
    QHash<QByteArray, TestRoute> routes;
    QHash<QByteArray, int> hitCount;
};

// A plain HTTP listener that only counts connections, as the target of a redirect
// that must never be followed.
class PlainListener : public QObject
{
    Q_OBJECT
public:
    PlainListener();
    QString base() const;
    int connections = 0;

private:
    QTcpServer server;
};

QByteArray sha256Hex(const QByteArray &data);
