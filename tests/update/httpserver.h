#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::test {

// An HTTP server on 127.0.0.1 for tests, run by the test thread's event loop. Each path
// answers with the raw bytes of its route (status line, headers, body) and then closes the
// connection, or never answers; after the raw bytes a route may go on with a body that never
// ends, or with bytes sent one at a time. Unknown paths get 404. The first word after the
// method is the path, so a proxy's CONNECT target ("127.0.0.1:443") is a path too.
class HttpServer {
public:
    struct Route {
        QByteArray raw;        // written as is
        bool hang = false;     // read the request, answer nothing, keep the connection
        int delayMs = 0;       // wait before answering
        bool endless = false;  // after `raw`, bytes without end for as long as the client reads
        QByteArray drip = {};  // after `raw`, these bytes `dripBytes` at a time, every `dripMs`
        int dripMs = 0;
        int dripBytes = 1;
    };

    HttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }

    // A 200 answer with the body and, unless `length` is empty, that Content-Length text.
    static QByteArray ok(const QByteArray& body, const QByteArray& length) {
        QByteArray raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (!length.isNull()) raw += "Content-Length: " + length + "\r\n";
        return raw + "\r\n" + body;
    }
    static QByteArray ok(const QByteArray& body) {
        return ok(body, QByteArray::number(body.size()));
    }
    // A 200 answer whose body never ends, stating `length` unless it is empty.
    static Route endlessBody(const QByteArray& length) {
        Route route{ok(QByteArray(), length)};
        route.endless = true;
        return route;
    }
    // A 200 answer stating the body's length, then sending it `bytes` at a time (one byte
    // unless told) every `intervalMs`.
    static Route slowBody(const QByteArray& body, int intervalMs, int bytes = 1) {
        Route route{ok(QByteArray(), QByteArray::number(body.size()))};
        route.drip = body;
        route.dripMs = intervalMs;
        route.dripBytes = bytes;
        return route;
    }

    void set(const std::string& path, Route route) { routes_[path] = std::move(route); }
    void set(const std::string& path, const QByteArray& raw) { routes_[path] = Route{raw}; }
    void remove(const std::string& path) { routes_.erase(path); }

    // Ends every open connection at once, in the middle of whatever it was sending.
    void closeConnections() {
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
    }

    std::vector<std::string> requests;  // paths, in the order they arrived
    qint64 endlessBytesSent = 0;        // by every endless body so far
    int openConnections() const { return open_; }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++open_;
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --open_;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || buffer->isEmpty()) return;
                const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                const std::string path = line.size() > 1 ? line[1].toStdString() : "";
                requests.push_back(path);
                const auto it = routes_.find(path);
                const Route route = it == routes_.end()
                                        ? Route{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n"
                                                "Connection: close\r\n\r\nNot found"}
                                        : it->second;
                if (route.hang) return;
                QTimer::singleShot(route.delayMs, socket, [this, socket, route] {
                    socket->write(route.raw);
                    if (route.endless)
                        sendEndless(socket);
                    else if (!route.drip.isEmpty())
                        sendDrip(socket, route.drip, route.dripMs, route.dripBytes);
                    else
                        socket->disconnectFromHost();
                });
            });
        }
    }

    // Keeps about 4 MiB queued: more whenever the client has taken some.
    void sendEndless(QTcpSocket* socket) {
        const QByteArray block(256 * 1024, 'e');
        const auto refill = [this, socket, block] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 4 * 1024 * 1024) {
                socket->write(block);
                endlessBytesSent += block.size();
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }

    void sendDrip(QTcpSocket* socket, const QByteArray& bytes, int intervalMs, int step) {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent, step] {
            if (*sent >= bytes.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(bytes.mid(*sent, step));
            *sent += step;
        });
        timer->start(intervalMs);
    }

    QTcpServer server_;
    std::map<std::string, Route> routes_;
    int open_ = 0;
};

}  // namespace tarvo::test
