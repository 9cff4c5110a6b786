// The upload handler: a PDA hands the server a text file (an order, a login) in one frame A0.
// Repeats are dropped per PDA, a login is recorded in the device database, the file is stored in
// TXT and the host is notified.
#pragma once

#include "foundation/AtomicFile.h"
#include "foundation/DiskSync.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <QList>
#include <array>
#include <functional>
#include <memory>

namespace relvano::foundation {
class Foundation;
struct Modes;
} // namespace relvano::foundation
namespace relvano::devices {
class DeviceHealth;
class DeviceStore;
} // namespace relvano::devices
namespace relvano::host {
class HostNotifier;
}

namespace relvano::radio {

class FrameIntake;

// Content lengths above this overflow the frame arithmetic: such an upload is an error.
inline constexpr qint64 MaxUploadContentLength = 16383;
// Durable uploads flushed to the disk together at most: more gain little and make the first wait.
inline constexpr qsizetype MaxGroupSize = 32;

class UploadHandler {
public:
    // Registers itself with the intake for command code A0. refreshDeviceViews rebuilds the
    // device views after a login was recorded.
    UploadHandler(foundation::Foundation& foundation, const foundation::Modes& modes, devices::DeviceStore& store,
                  host::HostNotifier& notifier, std::function<void()> refreshDeviceViews, FrameIntake& intake);
    ~UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    // Who counts the uploads stored, under the frame's PDA number; null: nobody. It must outlive
    // the handler.
    void setDeviceHealth(devices::DeviceHealth* health) { m_health = health; }

    // Whether stored uploads are flushed to the disk, file and folder, before the host hears of
    // them: [Upload] Durable of MainSet.ini, read at construction; "0" turns it off, anything
    // else (missing too) keeps it on.
    bool isDurable() const { return m_sync != nullptr; }
    // The flushes of durable uploads go through sync, which must outlive the handler; null turns
    // durability off.
    void setDiskSync(const foundation::DiskSync* sync);

    // Uploads that arrive together (one read of the coordinator link) are stored as a group when
    // durable: between beginGroup() and the matching endGroup() each file is written at once, and
    // at the end they are flushed together and the host hears of each, in the order they came.
    // Outside a group each upload is stored and notified on its own. Groups may nest; the
    // outermost end counts.
    void beginGroup();
    void endGroup();

    // Handles one A0 frame given as hex text. A repeat (the PDA's last stored serial number) and
    // an upload that cannot be stored are written to the event log; a content length above
    // 16,383 is reported under "mdl_PDA.PDA_CD_TXT_REQ" and leaves the repeat state alone.
    void PDA_CD_TXT_REQ(const QString& frame);

    // Replaces the file at path with the content followed by CR LF, byte for byte, through a
    // temporary file, flushed when durable. False, reported under "mdl_PDA.SaveFile", when it
    // cannot be written or flushed.
    bool SaveFile(const QByteArray& content, const QString& path);

    // Whether the name can be stored in TXT as it stands: not empty, not "." or "..", without
    // "\", "/" or ":", without control characters and without bytes that did not decode (U+FFFD).
    static bool isPlainFileName(QStringView name);

private:
    // An upload of the open group whose file waits for the group's flush.
    struct Staged {
        qint32 pdaNumber;
        qint16 serialNumber;
        qint16 previousSerialNumber;
        QString fileName;
        QString path;
    };

    void recordLogin(qint64 pdaNumber, const QByteArray& content);
    QByteArray storedBytes(const QByteArray& content) const;
    void reportSaveFailure(const QString& path, const foundation::FileWriteFailure& failure);
    void reportNotSaved(qint64 pdaNumber, const QString& reference);
    void stored(qint32 pdaNumber, qint16 serialNumber, const QString& fileName);
    void commitGroup();

    foundation::Foundation& m_foundation;
    const foundation::Modes& m_modes;
    devices::DeviceStore& m_store;
    host::HostNotifier& m_notifier;
    std::function<void()> m_refreshDeviceViews;
    // The serial number of each PDA's last stored upload; -1 until its first one.
    std::array<qint16, 256> m_lastSerialNumber;
    devices::DeviceHealth* m_health = nullptr;
    const foundation::DiskSync m_diskSync;
    const foundation::DiskSync* m_sync = nullptr;
    std::unique_ptr<foundation::FileGroup> m_group;
    QList<Staged> m_staged;
    int m_groupDepth = 0;
};

} // namespace relvano::radio
