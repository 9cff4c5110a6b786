// Fuzz target: frames from the radio through the intake and dispatcher into the upload (A0) and
// confirmation (A3) handlers, then the host's delivery requests for the PDAs that uploaded, over
// a scratch application folder. Besides not crashing: an upload reaches the host only when its
// file holds exactly the content sent, and nothing is ever written outside TXT.
//
// Input: one byte of options (bit 0: logins go to the device database; bit 1: the rest is hex
// text handed to the dispatcher as it stands), then deliveries, each a sequence number byte, a
// two-byte big-endian length and that many frame bytes (a short last delivery takes what is left).
#include "FuzzSupport.h"
#include "devices/DeviceStore.h"
#include "foundation/Gbk.h"
#include "foundation/Settings.h"
#include "host/HostInterfaces.h"
#include "radio/DeliveryHandler.h"
#include "radio/FrameIntake.h"
#include "radio/SendPath.h"
#include "radio/UploadHandler.h"
#include "support/FakeRadioControl.h"

#include <QDir>
#include <QFile>
#include <QSet>

using namespace relvano;

namespace {

class PdaStore : public devices::DeviceStore {
public:
    bool Open_Access_DB() override { return true; }
    bool Close_Access_DB() override { return true; }
    // Every PDA is at an address of its own; other types are unknown.
    qint32 get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) override {
        return deviceType == devices::DeviceTypePDA ? 100 + deviceNumber : 0;
    }
    bool IsExist(qint32) override { return false; }
    void UpdateDeviceState(qint16, qint32, const QString&) override {}
    void UpdateDeviceLoginUser(qint16, qint16, const QString&) override { ++logins; }
    void UpdateDeviceVolt(qint16, qint16, qint16) override {}
    devices::DeviceReadResult readAll() override { return {}; }

    int logins = 0;
};

class RecordingNotifier : public host::HostNotifier {
public:
    bool SendNotify(qint32 pdaNumber, qint16, const QString& fileName) override {
        notified.append({pdaNumber, fileName});
        return true;
    }
    QList<QPair<qint32, QString>> notified;
};

struct Upload {
    qint32 pdaNumber = 0;
    QString fileName;
    QByteArray content;
};

// The upload a frame A0 carries, read independently of the handler: a field past the end of a
// short frame is cut short or empty, as the handler reads it.
Upload uploadOf(const QByteArray& frame) {
    const auto byteAt = [&](qsizetype i) { return i < frame.size() ? quint8(frame[i]) : 0; };
    Upload upload;
    upload.pdaNumber = byteAt(1);
    const qsizetype nameLength = byteAt(3);
    upload.fileName = foundation::fromGbk(frame.mid(4, nameLength));
    const qsizetype lengthAt = 4 + nameLength;
    qsizetype contentLength = 0;
    if (frame.size() >= lengthAt + 2)
        contentLength = (byteAt(lengthAt) << 8) | byteAt(lengthAt + 1);
    else if (frame.size() == lengthAt + 1)
        contentLength = byteAt(lengthAt);
    upload.content = frame.size() > lengthAt + 2 ? frame.mid(lengthAt + 2, contentLength) : QByteArray();
    return upload;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzzing::ScratchFolder& app = fuzzing::scratchFolder();
    app.reset();
    foundation::Modes modes;
    modes.g_NotifyMode = QStringLiteral("SCK");
    modes.g_Protocol = QStringLiteral("TCP");
    modes.g_DeviceSave = (data[0] & 1) ? QStringLiteral("MDB") : QStringLiteral("TXT");
    const bool rawText = data[0] & 2;

    testing::FakeRadioControl control;
    PdaStore store;
    RecordingNotifier notifier;
    radio::SendPath sendPath(*app.foundation, control, store);
    radio::FrameIntake intake(*app.foundation);
    radio::UploadHandler upload(
        *app.foundation, modes, store, notifier, [] {}, intake);
    radio::DeliveryHandler delivery(*app.foundation, store, sendPath, intake);

    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    QList<Upload> sentUploads;
    if (rawText) {
        (void)intake.ConversionFromCOMM(QString::fromLatin1(input));
    } else {
        for (qsizetype at = 0, deliveries = 0; at < input.size() && deliveries < 8; ++deliveries) {
            const int sequenceNumber = quint8(input[at]);
            const qsizetype wanted =
                at + 2 < input.size() ? (qsizetype(quint8(input[at + 1])) << 8) | quint8(input[at + 2]) : 0;
            at += 3;
            const QByteArray frame = input.mid(at, wanted);
            at += frame.size();
            const qsizetype notifiedBefore = notifier.notified.size();
            intake.Mestrel1_COMMDATAUSEREVENT(frame, qint32(frame.size()), 0, sequenceNumber);
            if (notifier.notified.size() > notifiedBefore) {
                // Only a frame A0 is stored, and then its own file.
                if (frame.isEmpty() || quint8(frame[0]) != 0xA0 || notifier.notified.size() != notifiedBefore + 1)
                    fuzzing::fail("a notification without an upload");
                const Upload sent = uploadOf(frame);
                if (notifier.notified.last() != qMakePair(sent.pdaNumber, sent.fileName))
                    fuzzing::fail("the notification names another PDA or file than the upload");
                QFile stored(app.path(u"TXT/" + sent.fileName));
                if (!stored.open(QIODevice::ReadOnly) || stored.readAll() != sent.content + "\r\n")
                    fuzzing::fail("the stored file is not the content sent");
                sentUploads.append(sent);
            }
        }
    }

    // The host asks for the reply of every PDA that uploaded: R<number>.TXT may be one of them.
    QSet<qint32> asked;
    for (const Upload& sent : sentUploads) {
        if (!asked.contains(sent.pdaNumber)) {
            asked.insert(sent.pdaNumber);
            delivery.CD_PDA_TXT_REQ(qint16(sent.pdaNumber), 1);
        }
    }

    // TXT holds the files that were notified and nothing else; nothing appeared beside it.
    QSet<QString> notifiedNames;
    for (const auto& notification : notifier.notified)
        notifiedNames.insert(notification.second);
    const QStringList stored =
        QDir(app.path(QStringLiteral("TXT"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : stored) {
        if (!notifiedNames.contains(name))
            fuzzing::fail("a file in TXT that no notification names");
    }
    if (!app.strayEntries().isEmpty())
        fuzzing::fail("a file written outside TXT");
    fuzzing::deleteLaterObjects();
    return 0;
}
