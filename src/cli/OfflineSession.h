#pragma once

#include "engine/Datacontrollerclass.h"

// The commands' configuration session without a device (offline configuration, conversion, a model's
// description): its parameters are released when it goes, on every way out of the command.
class OfflineSession {
public:
    OfflineSession() = default;
    ~OfflineSession();
    OfflineSession(const OfflineSession&) = delete;
    OfflineSession& operator=(const OfflineSession&) = delete;

    DataController& session() { return session_; }

private:
    DataController session_;
};
