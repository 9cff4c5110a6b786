// relvano-radio-sim's core: plays the radio coordinator and its PDAs on one TCP connection from
// the server, speaking the coordinator link protocol. Every event it sees becomes one line.
#pragma once

#include "DownloadAssembler.h"
#include "FailShare.h"
#include "SimOptions.h"
#include "radio/LinkFrame.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <vector>

class QTcpSocket;
class QTimer;

namespace relvano::radiosim {

class RadioSim : public QObject {
    Q_OBJECT
public:
    explicit RadioSim(SimOptions options, QObject* parent = nullptr);
    ~RadioSim() override;

    // Starts listening; false with the reason when the port cannot be taken.
    bool listen(QString* error);
    quint16 port() const { return m_server.serverPort(); }
    bool serverConnected() const;

    // Runs one line command (see simHelpText); false when it asks to quit.
    bool executeCommand(const QString& line);

    // The coordinator announces itself (CD_ONLINE).
    void announce();
    // A node joins (or joins again); its REG goes out now when the server is connected.
    void registerDevice(const SimDeviceSpec& device);
    // The PDA leaves the network: frames to its address fail from now on. False when unknown.
    bool unregister(qint32 pdaNumber);
    // The PDA uploads the file (its base name as the file name). False when it cannot.
    bool uploadFile(qint32 pdaNumber, const QString& path);
    // The PDA uploads a file with this GBK name and content (frame A0). False when it cannot.
    bool upload(qint32 pdaNumber, const QByteArray& gbkName, const QByteArray& content);
    // Closes the server's connection as a crashed coordinator would: frames waiting for the air
    // are lost without a status, the PDAs stay joined and keep their downloads in progress, and the
    // server's next connection is served as usual. When the server is not connected it only says so.
    void dropLink();
    // Reports the downloads still in progress as incomplete.
    void finish();
    // Says what the PDA (every PDA when none) holds: "held PDA <n>: <f> files, <d> whole downloads",
    // then one line per file; "held: no PDA <n>" when the PDA is unknown.
    void sayHeld(std::optional<qint32> pdaNumber);

    // Airtime of a frame at that rate (bits per second, not 0), in whole milliseconds (rounded up).
    static quint32 airtimeMs(qsizetype bytes, quint32 bitsPerSecond = FullAirRate);

Q_SIGNALS:
    void lineWritten(const QString& line);
    void quitRequested();

private:
    enum class RegState { Unsent, Sent, Accepted, Refused, Left };
    // One different file a PDA received whole.
    struct HeldFile {
        QByteArray sha256; // hex
        qsizetype bytes = 0;
        int times = 0;
    };
    struct Device {
        SimDeviceSpec spec;
        RegState state = RegState::Unsent;
        quint32 requestId = 0;
        quint8 nextSerial = 1;
        DownloadAssembler download;
        int downloadsSaved = 0;
        std::vector<HeldFile> held; // first received first
        int ordersSent = 0;
        int ordersAtStart = 0; // orders sent before the current pacing started
        bool uploadedFolder = false;
        QElapsedTimer ordersSince;
    };

    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void stopAir();
    void handleMessage(const radio::LinkMessage& message);
    void handleInit();
    void handleRegAnswer(const radio::RegAnswerBody& answer);
    struct AirFrame {
        radio::SendBody send;
        bool fails = false; // picked by --fail-share: reported failed, never delivered
    };
    void handleSend(radio::SendBody send);
    void transmit(const AirFrame& frame, bool reportSending);
    void startNextAirFrame();
    void onAirFrameDone();
    quint32 reportedAirtimeMs(qsizetype bytes) const;
    void deliverTo(Device& pda, const QByteArray& frame);
    void handleReply(Device& pda, const QByteArray& frame);
    void handleDownload(Device& pda, const QByteArray& frame);
    // Adds a whole file to what the PDA holds and writes PDA<n>-held.txt.
    void hold(Device& pda, const QByteArray& sha256, qsizetype bytes);
    void sendReg(Device& device);
    void onAccepted(Device& pda);
    void onOrderTick();
    void write(radio::LinkType type, const QByteArray& body);
    void sendUserData(const Device& pda, const QByteArray& frame);
    Device* findPda(qint32 number);
    void say(const QString& line);
    void sayFrame(const QString& line);

    SimOptions m_options;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    radio::LinkDeframer m_deframer;
    std::vector<Device> m_devices;
    quint32 m_nextRequestId = 1;
    quint8 m_deliverySequence = 1;
    QTimer* m_orderTimer = nullptr;
    QTimer* m_airTimer = nullptr;
    QQueue<AirFrame> m_airQueue; // the head is on the air while m_airBusy
    bool m_airBusy = false;
    FailShare m_failShare;
    qint64 m_chunksReceived = 0; // download chunks from the server since the start
};

} // namespace relvano::radiosim
