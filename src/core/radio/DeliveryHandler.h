// Text delivery to the PDAs: the host's reply file TXT/R<PDA number>.TXT goes to the PDA in one
// frame A2; the PDA confirms with a frame A3, which needs no further action.
#pragma once

#include <QString>
#include <QtGlobal>

namespace relvano::foundation {
class Foundation;
}
namespace relvano::devices {
class DeviceStore;
}

namespace relvano::radio {

class FrameIntake;
class SendPath;

// A reply file longer than this is not sent: the frame ends after the file name.
inline constexpr qint64 MaxReplyFileLength = 20000;

class DeliveryHandler {
public:
    // Registers itself with the intake for command code A3.
    DeliveryHandler(foundation::Foundation& foundation, devices::DeviceStore& store, SendPath& sendPath,
                    FrameIntake& intake);

    // Sends the reply file of the PDA in a frame A2 to the PDA's network address (0 when the
    // store does not hold the PDA). The frame is sent even when the file cannot be read.
    void CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber);

    // The file as its length in four hex digits followed by the hex text of its bytes; an empty
    // file reads as one byte 0. Empty text for a missing or unreadable file (reported under
    // "mdl_PDA.ReadFile") and for a file longer than 20,000 bytes (an event line).
    QString ReadFile(const QString& path);

    // A confirmation: the numbers are read and nothing else happens.
    void PDA_CD_TXT_CNF(const QString& frame);

    // "R", the PDA number with at least three digits, ".TXT".
    static QString replyFileName(qint16 pdaNumber);

private:
    foundation::Foundation& m_foundation;
    devices::DeviceStore& m_store;
    SendPath& m_sendPath;
};

} // namespace relvano::radio
