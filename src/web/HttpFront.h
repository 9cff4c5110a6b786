// The HTTP server of the web console (Qt HTTP Server): it reads each request and hands it to the
// gate, then writes the gate's answer.
#pragma once

#include <QAbstractHttpServer>

namespace relvano::web {

class WebGate;

class HttpFront : public QAbstractHttpServer {
    Q_OBJECT

public:
    // The gate must outlive it.
    explicit HttpFront(WebGate& gate, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    WebGate& m_gate;
};

} // namespace relvano::web
