// A radio event handler for tests: records the four events in the order they came and answers
// registrations with a result the test sets.
#pragma once

#include "radio/RadioControl.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace relvano::testing {

class RecordingRadioEvents : public radio::RadioEvents {
public:
    enum class Kind { Registration, CoordinatorOnline, UserData, SendStatus };

    // One event with its arguments; fields that the kind does not carry stay 0 or empty.
    struct Event {
        Kind kind = Kind::UserData;
        qint32 a = 0; // type / channel / source address / queue ID
        qint32 b = 0; // number / PAN ID / sequence number / status
        qint32 c = 0; // address / - / count / milliseconds
        qint32 d = 0; // result passed in / - / - / length in bytes
        QByteArray bytes;
    };

    void COMMDATAREGEVENT(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress, qint32& result) override {
        events.append(Event{Kind::Registration, deviceType, deviceNumber, networkAddress, result, {}});
        result = registrationResult;
        if (onEvent)
            onEvent(events.last());
    }

    void COMMDATACDONLINE(quint8 channel, qint32 panId) override {
        events.append(Event{Kind::CoordinatorOnline, channel, panId, 0, 0, {}});
        if (onEvent)
            onEvent(events.last());
    }

    void COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress,
                           qint32 sequenceNumber) override {
        events.append(Event{Kind::UserData, sourceAddress, sequenceNumber, count, 0, bytes.left(count)});
        if (onEvent)
            onEvent(events.last());
    }

    void COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds,
                                       qint32 lengthInBytes) override {
        events.append(Event{Kind::SendStatus, queueId, status, milliseconds, lengthInBytes, {}});
        if (onEvent)
            onEvent(events.last());
    }

    int count(Kind kind) const {
        int n = 0;
        for (const Event& event : events)
            n += event.kind == kind ? 1 : 0;
        return n;
    }

    qint32 registrationResult = 0;             // what the handler leaves in the result argument
    std::function<void(const Event&)> onEvent; // called after each event is recorded
    QList<Event> events;
};

} // namespace relvano::testing
