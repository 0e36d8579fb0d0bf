#include "engine/SessionCopy.h"

SessionCopy::SessionCopy(const DataController& session) : copy_(session) {
    // Nothing done on the copy may reach the device or the other session's observers.
    copy_.modbus = nullptr;
    copy_.progress = nullptr;
    copy_.written = nullptr;
    for (Parameter*& p : copy_.parameters)
        p = new Parameter(*p);
    copy_.RebuildIndex();
}

SessionCopy::~SessionCopy() {
    copy_.ReleaseParameters();
}
