// A radio control for tests of the layers above it: records every call and answers with results
// the test sets. It raises nothing by itself; a test calls the handler's events directly.
#pragma once

#include "radio/RadioControl.h"

#include <QByteArray>
#include <QList>

namespace relvano::testing {

class FakeRadioControl : public radio::RadioControl {
public:
    struct QueuedFrame {
        qint32 networkAddress = 0;
        QByteArray bytes; // the first count bytes of the frame as passed
        qint32 count = 0;
        qint32 sendMode = 0;
        qint32 result = 0; // what queueFrame answered
    };

    void setEventHandler(radio::RadioEvents* handler) override { this->handler = handler; }

    qint32 initialise() override {
        ++initialiseCalls;
        return initialiseResult;
    }

    void close() override { ++closeCalls; }

    // Answers queueResult when it is set (e.g. -1 or -1000), otherwise the next queue ID (1, 2, ...).
    qint32 queueFrame(qint32 networkAddress, const QByteArray& frame, qint32 count, qint32 sendMode) override {
        const qint32 result = queueResult != 0 ? queueResult : nextQueueId++;
        const qint32 valid = count < 0 ? 0 : (count > frame.size() ? qint32(frame.size()) : count);
        frames.append(QueuedFrame{networkAddress, frame.left(valid), count, sendMode, result});
        return result;
    }

    radio::RadioEvents* handler = nullptr;
    qint32 initialiseResult = radio::RadioInitialised;
    qint32 queueResult = 0; // 0: hand out queue IDs
    qint32 nextQueueId = 1;
    int initialiseCalls = 0;
    int closeCalls = 0;
    QList<QueuedFrame> frames;
};

} // namespace relvano::testing
