/*
 * Turns hex text and files into radio frames, hands them to the control's non-blocking queue and
 * shows what becomes of them. Messages, replies and download chunks all meet in queueHexFrame,
 * which decodes the text into one shared buffer, queues it, tells the observer and the reply
 * tracker, and only then writes to the console and the activity list. SendFile feeds it one chunk
 * at a time, after checking that the chunk count and the PDA number fit the header. Status events
 * arrive separately and only change the status panel here.
 */
#include "SendPath.h"

#include "DownloadObserver.h"
#include "RadioControl.h"
#include "RadioErrors.h"
#include "ReplyTracker.h"
#include "devices/DeviceStore.h"
#include "foundation/Foundation.h"
#include "foundation/HexText.h"
#include "foundation/OperatorPort.h"

#include <QFile>

namespace relvano::radio {

namespace {

constexpr char16_t SendMessageModule[] = u"frmMain.SendMessage";
constexpr char16_t SendFileModule[] = u"frmMain.SendFile";
constexpr qint32 SendModeNonBlocking = 1;

// The control's two refusals of a frame.
bool isRefusal(qint32 result) {
    return result == RadioLibraryMissing || result == RadioQueueFull;
}

QString refusalText(qint32 result) {
    return result == RadioLibraryMissing ? QStringLiteral("无法加载Corvad.dll") : QStringLiteral("发送队列满请等待...");
}

} // namespace

// The buffer gets its full size once, so both operations can write into it by index. A full
// download frame takes 20000 + 7 = 20007 of its 20141 bytes.
SendPath::SendPath(foundation::Foundation& foundation, RadioControl& control, devices::DeviceStore& store)
    : m_foundation(foundation)
    , m_control(control)
    , m_store(store)
    , m_frameBuffer(FrameBufferSize, '\0') {}

bool SendPath::SendMessage(qint32 p_NWK_ADD, QStringView p_strMSG) {
    // No reply number goes along, so the tracker forgets a reply still listed under the same queue
    // ID. An empty result means the frame was too long for the buffer.
    const std::optional<qint32> result = queueHexFrame(p_NWK_ADD, p_strMSG);
    return result && !isRefusal(*result);
}

bool SendPath::SendReply(qint32 p_NWK_ADD, QStringView p_strMSG, qint16 pdaNumber) {
    const std::optional<qint32> result = queueHexFrame(p_NWK_ADD, p_strMSG, std::nullopt, pdaNumber);
    return result && !isRefusal(*result);
}

std::optional<qint32> SendPath::queueHexFrame(qint32 networkAddress, QStringView hexText,
                                              std::optional<DownloadChunk> chunk,
                                              std::optional<qint16> replyPdaNumber) {
    // Two digits make a byte, so the division cuts off an odd last digit: "A2015" gives 2 bytes.
    // The size check must come before the loop, which writes without testing bounds.
    const qsizetype count = hexText.size() / 2;
    if (count > FrameBufferSize) {
        m_foundation.reporter.ReportError(SendMessageModule, ErrorSubscriptOutOfRange,
                                          QString(u"Subscript out of range: the frame holds " + QString::number(count) +
                                                  u" bytes, the frame buffer " + QString::number(FrameBufferSize)),
                                          foundation::ReportLogOnly);
        return std::nullopt;
    }

    // The buffer is not cleared between frames: only its first count bytes belong to this frame.
    char* buffer = m_frameBuffer.data();
    const QChar* digits = hexText.data();
    for (qsizetype i = 0; i < count; ++i) {
        // A negative digit value marks a character that is not hex and turns the whole byte into
        // 0, so later bytes keep their positions. "4E" gives 4 * 16 + 14 = 78.
        const int high = foundation::hexDigitValue(digits[2 * i]);
        const int low = foundation::hexDigitValue(digits[2 * i + 1]);
        buffer[i] = (high < 0 || low < 0) ? '\0' : static_cast<char>(high * 16 + low);
    }

    const qint32 result =
        m_control.queueFrame(networkAddress, m_frameBuffer, static_cast<qint32>(count), SendModeNonBlocking);
    // Each refused chunk is told on its own, so one download can bring several downloadFailed
    // calls while SendFile carries on.
    if (chunk && m_observer) {
        if (isRefusal(result))
            m_observer->downloadFailed(chunk->download, u"第" + QString::number(chunk->number) + u"块未能排队(" +
                                                            refusalText(result) + u")");
        else
            m_observer->chunkQueued(chunk->download, chunk->number, result);
    }
    // Also before anything lets the reply's send status through.
    if (m_replies && !isRefusal(result))
        m_replies->frameQueued(result, replyPdaNumber);
    if (isRefusal(result)) {
        const QString text = refusalText(result);
        m_foundation.log.WriteEventLog(SendMessageModule, text);
        m_foundation.console.showMessage(QString::fromUtf16(foundation::ApplicationTitle), text,
                                         foundation::MessageIcon::Information, foundation::MessageButtons::Ok);
    } else {
        m_foundation.console.setStatusText(1, u"非阻塞队列中的ID号为:" + QString::number(result) + u"  发给：" +
                                                  QString::number(networkAddress));
    }

    m_foundation.activity.Set_List1(foundation::timeOfDay(m_foundation.clock.now()) + u" 返回数据: " + hexText);
    return result;
}

qint64 SendPath::chunkCountOf(qint64 fileLength) {
    // Rounds up in whole numbers: 45000 bytes give 64999 / 20000 = 3 chunks, 40000 give 59999 /
    // 20000 = 2, and an empty file gives 0.
    return (fileLength + DownloadChunkSize - 1) / DownloadChunkSize;
}

bool SendPath::refuseDownload(qint16 pdaId, qint16 mode, const QString& filePath, qint32 number,
                              const QString& description, const QString& reason) {
    m_foundation.reporter.ReportError(SendFileModule, number, description, foundation::ReportLogOnly);
    if (m_observer)
        m_observer->downloadRefused(pdaId, mode, filePath, reason);
    return false;
}

bool SendPath::SendFile(qint16 PDA_ID, const QString& strFilePath, qint16 iMode) {
    QFile file(strFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return refuseDownload(PDA_ID, iMode, strFilePath, static_cast<qint32>(file.error()),
                              QString(strFilePath + u": " + file.errorString()),
                              u"文件无法读取(" + file.errorString() + u")");
    }
    // The size is taken once and fixes the chunk count that each header carries. Bytes added to
    // the file later are not sent; a file that shrinks ends in the short-read branch below.
    const qint64 length = file.size();
    const qint64 chunkCount = chunkCountOf(length);
    m_foundation.console.setStatusText(1, u"下载的文件大小为：" + QString::number(length) + u"字节");

    // Both checks come before the first chunk, so a download that cannot finish queues nothing.
    if (chunkCount > MaxDownloadChunks) {
        return refuseDownload(
            PDA_ID, iMode, strFilePath, ErrorOverflow,
            QString(u"Overflow: " + strFilePath + u" needs " + QString::number(chunkCount) + u" chunks, at most " +
                    QString::number(MaxDownloadChunks) + u" fit the chunk count field"),
            u"文件需要" + QString::number(chunkCount) + u"块，最多" + QString::number(MaxDownloadChunks) + u"块");
    }
    // The header has one byte for the PDA number, and the cast below would silently cut a larger
    // one: 256 would become 0. The check holds in broadcast mode too, but not for an empty file,
    // which sends no frame.
    if (length > 0 && (PDA_ID < 0 || PDA_ID > 255)) {
        return refuseDownload(
            PDA_ID, iMode, strFilePath, ErrorOverflow,
            QString(u"Overflow: PDA number " + QString::number(PDA_ID) + u" does not fit the frame's PDA number field"),
            QStringLiteral("PDA编号超出范围(0-255)"));
    }
    const DownloadObserver::DownloadId download =
        m_observer ? m_observer->downloadStarted(PDA_ID, iMode, strFilePath, static_cast<qint32>(chunkCount)) : 0;

    qint64 remaining = length;
    qint64 chunkNumber = 1;
    while (remaining > 0) {
        const qint32 chunkSize = static_cast<qint32>(qMin<qint64>(DownloadChunkSize, remaining));
        // Nested handlers may have used the buffer since the last chunk: the whole frame is rebuilt.
        char* buffer = m_frameBuffer.data();
        // The data goes straight in behind the 7 header bytes, which are filled in below, so
        // nothing has to be moved.
        const qint64 read = file.read(buffer + DownloadHeaderSize, chunkSize);
        // A failed or short read ends the download midway: chunks queued before it are not
        // withdrawn, and no later ones follow.
        if (read != chunkSize) {
            const QString problem = read < 0 ? file.errorString() : QStringLiteral("the file ended early");
            m_foundation.reporter.ReportError(SendFileModule, static_cast<qint32>(file.error()),
                                              QString(strFilePath + u": " + problem), foundation::ReportLogOnly);
            if (m_observer)
                m_observer->downloadFailed(download, u"文件无法读取(" + problem + u")");
            return false;
        }
        if (m_observer)
            m_observer->chunkRead(download, QByteArrayView(buffer + DownloadHeaderSize, chunkSize));
        // Asked for each chunk rather than once per file, so a chunk goes to whatever address the
        // store gives at that moment.
        const qint32 destination =
            iMode == 0 ? BroadcastAddress : m_store.get_NWKADD_from_PDAID(devices::DeviceTypePDA, PDA_ID);
        const qint32 frameLength = chunkSize + DownloadHeaderSize;
        buffer[0] = static_cast<char>(DownloadCommandCode);
        buffer[1] = static_cast<char>(PDA_ID);
        buffer[2] = 0;
        buffer[3] = static_cast<char>(chunkCount);
        buffer[4] = static_cast<char>(chunkNumber);
        // The length includes the header and is split high byte first: 20007 is 0x4E27, so byte 5
        // is 0x4E and byte 6 is 0x27.
        buffer[5] = static_cast<char>((frameLength >> 8) & 0xFF);
        buffer[6] = static_cast<char>(frameLength & 0xFF);
        // The text is complete before queueHexFrame decodes it into this same buffer, so the raw
        // bytes can be wrapped without a copy.
        const QString hexText = foundation::bytesToHex(QByteArray::fromRawData(buffer, frameLength));
        // A refused chunk is not retried: the operator has seen its box, the download goes on.
        (void)queueHexFrame(destination, hexText, DownloadChunk{download, static_cast<qint32>(chunkNumber)});
        remaining -= chunkSize;
        ++chunkNumber;
    }
    return true;
}

void SendPath::Mestrel1_COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds,
                                                      qint32 lengthInBytes) {
    QString text;
    // The time and length are used for a sent frame alone; the other statuses show a fixed text.
    switch (static_cast<SendStatus>(status)) {
    case SendStatus::NoRecord:
        text = QStringLiteral("无记录!");
        break;
    case SendStatus::Failed:
        text = QStringLiteral("失败!");
        break;
    case SendStatus::NotSent:
        text = QStringLiteral("未发!");
        break;
    case SendStatus::Sending:
        text = QStringLiteral("正在发送!");
        break;
    case SendStatus::Sent:
        text =
            u"[成功] *时间:" + QString::number(milliseconds) + u"ms  *长度:" + QString::number(lengthInBytes) + u"字节";
        break;
    default:
        return;
    }
    m_foundation.console.setStatusText(1, text);
}

} // namespace relvano::radio
