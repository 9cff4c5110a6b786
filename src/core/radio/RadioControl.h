// The radio control: three methods and four events, the server's only way to the coordinator.
// The implementation speaks the coordinator link protocol (CoordinatorLink); tests use fakes.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace relvano::radio {

// Results of the control's methods.
inline constexpr qint32 RadioLibraryMissing = -1000; // link not open (the library failed to load)
inline constexpr qint32 RadioQueueFull = -1;
inline constexpr qint32 RadioInitialised = 1;
inline constexpr qint32 RadioInitFailed = 0;

// Send status values of the send-status event.
enum class SendStatus : qint32 { NoRecord = -2, Failed = -1, NotSent = 0, Sending = 1, Sent = 2 };

// The four events of the control, and the link's own news, raised on the event loop's thread, one
// at a time.
class RadioEvents {
public:
    virtual ~RadioEvents() = default;

    // A node joins: the handler sets result (0 accepted, 1 number in use, 2 address in use);
    // the control passes 0 in and answers the coordinator with what the handler left.
    virtual void COMMDATAREGEVENT(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress, qint32& result) = 0;
    virtual void COMMDATACDONLINE(quint8 channel, qint32 panId) = 0;
    // bytes holds at least count bytes; sourceAddress is a value the server ignores.
    virtual void COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress,
                                   qint32 sequenceNumber) = 0;
    virtual void COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds,
                                               qint32 lengthInBytes) = 0;
    // The link to the coordinator broke while the server ran: frames in flight will get no status.
    virtual void linkLost() {}
    // The events of one read of the link come between these two, so that work they share (the
    // flush of uploads stored together) is done once at the end. They nest when a handler lets
    // waiting events run.
    virtual void eventsBegin() {}
    virtual void eventsEnd() {}
};

class RadioControl {
public:
    virtual ~RadioControl() = default;

    // Where the events go; null drops them.
    virtual void setEventHandler(RadioEvents* handler) = 0;

    // Initialise the coordinator link: 1 initialised, 0 failed, -1000 the link cannot be opened.
    virtual qint32 initialise() = 0;
    // Close the link.
    virtual void close() = 0;
    // Queue the first count bytes of frame for a network address: the queue ID, -1 when the
    // queue is full, -1000 when the link is not open.
    virtual qint32 queueFrame(qint32 networkAddress, const QByteArray& frame, qint32 count, qint32 sendMode) = 0;
};

} // namespace relvano::radio
