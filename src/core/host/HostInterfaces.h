// The two seams between the host channel and the rest of the server: the upload notification
// that the radio data path sends, and the requests that the host makes of the server.
#pragma once

#include <QString>
#include <QtGlobal>

namespace relvano::host {

// Implemented by the host channel; called by the upload handler for every stored upload.
class HostNotifier {
public:
    virtual ~HostNotifier() = default;
    // True when sent (or nothing to send); false after a failed socket send.
    virtual bool SendNotify(qint32 p_iPDAID, qint16 p_MSG_SN, const QString& p_strFileName) = 0;
};

// Implemented by the server; called by the host channel for each request it receives.
class HostRequestHandler {
public:
    virtual ~HostRequestHandler() = default;
    // Deliver the reply file of a PDA (serial number 0 for window-message requests).
    virtual void CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) = 0;
    // Close the server: the shut-down sequence runs and the program ends.
    virtual void closeServer() = 0;
};

} // namespace relvano::host
