// Intake and dispatch of the frames the PDAs send: the user-data event of the radio control
// turns the bytes into hex text, drops repeated deliveries, shows the frame in the activity list
// and hands it to the handler registered for its command code.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace relvano::foundation {
class Foundation;
}
namespace relvano::devices {
class DeviceHealth;
}

namespace relvano::radio {

// A text of more characters than this (a frame of more than 16,383 bytes) is not dispatched.
inline constexpr qsizetype MaxFrameTextLength = 32767;

class FrameIntake {
public:
    // Takes the frame's whole hex text; catches and reports its own failures.
    using FrameHandler = std::function<void(const QString& frame)>;

    explicit FrameIntake(foundation::Foundation& foundation);

    // Enters the handler of a two-character command code ("A0"); a later entry for the same code
    // replaces the earlier one.
    void registerHandler(const QString& commandCode, FrameHandler handler);

    // Who hears of every frame's source address (the device health); null: nobody. It must
    // outlive the intake.
    void setDeviceHealth(devices::DeviceHealth* health) { m_health = health; }

    // The user-data event. A sequence number outside 0..255 or a count outside 0..bytes.size() is
    // reported under "frmMain.Mestrel1_COMMDATAUSEREVENT" and changes nothing. A delivery with the
    // same sequence number as the last one is dropped without a trace (the device still counts as
    // heard: it did send).
    void Mestrel1_COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress, qint32 sequenceNumber);

    // Dispatches a frame given as hex text: false for fewer than two characters and for a text
    // longer than 32,767 characters (reported); true otherwise, also for an unknown command code.
    bool ConversionFromCOMM(const QString& p_strMSG);

    // The sequence number of the last delivery handled; none before the first one.
    std::optional<quint8> lastSequenceNumber() const { return m_lastSequenceNumber; }

private:
    struct Entry {
        QString commandCode;
        FrameHandler handler;
    };

    foundation::Foundation& m_foundation;
    std::vector<Entry> m_handlers;
    std::optional<quint8> m_lastSequenceNumber;
    devices::DeviceHealth* m_health = nullptr;
};

} // namespace relvano::radio
