#pragma once

#include "engine/Datacontrollerclass.h"

// A session of its own with the model, device and values of another: parameters of its own, no bus.
// The session as the device held it (TakeDeviceValues) is set beside the one the pages edit, to
// compare them and to show what a value was before a write.
class SessionCopy {
public:
    explicit SessionCopy(const DataController& session);
    ~SessionCopy();
    SessionCopy(const SessionCopy&) = delete;
    SessionCopy& operator=(const SessionCopy&) = delete;

    DataController& session() { return copy_; }

private:
    DataController copy_;
};
