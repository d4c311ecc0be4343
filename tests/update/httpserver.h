#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

namespace tarvo::test {

// An HTTP server on 127.0.0.1 for tests, run by the test thread's event loop. Each path
// answers with the raw bytes of its route (status line, headers, body) and then closes the
// connection, or never answers. Unknown paths get 404.
class HttpServer {
public:
    struct Route {
        QByteArray raw;     // written as is
        bool hang = false;  // read the request, answer nothing, keep the connection
        int delayMs = 0;    // wait before answering
    };

    HttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

    // A 200 answer with the body and, unless `length` is empty, that Content-Length text.
    static QByteArray ok(const QByteArray& body, const QByteArray& length) {
        QByteArray raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (!length.isNull()) raw += "Content-Length: " + length + "\r\n";
        return raw + "\r\n" + body;
    }
    static QByteArray ok(const QByteArray& body) {
        return ok(body, QByteArray::number(body.size()));
    }

    void set(const std::string& path, Route route) { routes_[path] = std::move(route); }
    void set(const std::string& path, const QByteArray& raw) { routes_[path] = Route{raw}; }
    void remove(const std::string& path) { routes_.erase(path); }

    std::vector<std::string> requests;  // paths, in the order they arrived

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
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
                QTimer::singleShot(route.delayMs, socket, [socket, raw = route.raw] {
                    socket->write(raw);
                    socket->disconnectFromHost();
                });
            });
        }
    }

    QTcpServer server_;
    std::map<std::string, Route> routes_;
};

}  // namespace tarvo::test
