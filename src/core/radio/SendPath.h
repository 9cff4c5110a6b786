// The radio send path: every frame the server sends goes through SendMessage; SendFile cuts a file
// into download frames. Also the texts of the control's send-status event.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace relvano::foundation {
class Foundation;
}
namespace relvano::devices {
class DeviceStore;
}

namespace relvano::radio {

class DownloadObserver;
class RadioControl;
class ReplyTracker;

// Sizes of the send path: a download chunk, the download frame header, the frame buffer.
inline constexpr qint32 DownloadChunkSize = 20000;
inline constexpr qint32 DownloadHeaderSize = 7;
inline constexpr qint32 FrameBufferSize = 20141;
inline constexpr qint32 MaxDownloadChunks = 255;
inline constexpr qint32 BroadcastAddress = 0xFFFF;
inline constexpr quint8 DownloadCommandCode = 0x04;

class SendPath {
public:
    SendPath(foundation::Foundation& foundation, RadioControl& control, devices::DeviceStore& store);

    // Queues the frame given as hex text (an odd last digit is ignored, an invalid pair is 0) for
    // the network address. False when it is longer than the frame buffer (reported, no activity
    // line) or the control refused it (event line and message box); the activity line is written
    // in every other case.
    bool SendMessage(qint32 p_NWK_ADD, QStringView p_strMSG);
    // SendMessage for a reply frame A2 to the PDA: the reply tracker hears the frame's queue ID as
    // soon as the control has answered.
    bool SendReply(qint32 p_NWK_ADD, QStringView p_strMSG, qint16 pdaNumber);

    // Sends the file in download frames: iMode 0 to the broadcast address, otherwise to the
    // PDA's network address. False, reported under "frmMain.SendFile", when the file cannot be
    // read, the PDA number is outside 0..255 or the file needs more than 255 chunks (then no
    // chunk is sent). An empty file sends nothing and succeeds.
    bool SendFile(qint16 PDA_ID, const QString& strFilePath, qint16 iMode);

    // Shows the send status on status panel 1; an unknown status changes nothing.
    void Mestrel1_COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds,
                                                qint32 lengthInBytes);

    // Who follows SendFile's downloads chunk by chunk; null: nobody. It must outlive the send path.
    void setDownloadObserver(DownloadObserver* observer) { m_observer = observer; }
    // Who counts the replies delivered; it hears the queue ID of every frame queued. Null: nobody.
    // It must outlive the send path.
    void setReplyTracker(ReplyTracker* replies) { m_replies = replies; }

    // The chunk count field of a file: the number of chunks, ceil(length / 20,000).
    static qint64 chunkCountOf(qint64 fileLength);

private:
    // A download chunk that SendMessage's work queues: the observer hears of it.
    struct DownloadChunk {
        quint64 download = 0;
        qint32 number = 0;
    };

    // SendMessage's work: the control's answer (a queue ID or a refusal), or nothing when the frame
    // is longer than the frame buffer. A chunk is told to the observer as soon as the control has
    // answered, before anything lets waiting events (and with them its send status) through.
    std::optional<qint32> queueHexFrame(qint32 networkAddress, QStringView hexText,
                                        std::optional<DownloadChunk> chunk = std::nullopt,
                                        std::optional<qint16> replyPdaNumber = std::nullopt);
    // Reports a SendFile failure before its first chunk and tells the observer; always false.
    bool refuseDownload(qint16 pdaId, qint16 mode, const QString& filePath, qint32 number, const QString& description,
                        const QString& reason);

    foundation::Foundation& m_foundation;
    RadioControl& m_control;
    devices::DeviceStore& m_store;
    // Kept for the server's life and shared by both operations; frames occupy its first bytes.
    QByteArray m_frameBuffer;
    DownloadObserver* m_observer = nullptr;
    ReplyTracker* m_replies = nullptr;
};

} // namespace relvano::radio
