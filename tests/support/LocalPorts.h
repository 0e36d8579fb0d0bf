#pragma once

// TCP ports on 127.0.0.1 for the peers the tests start.
namespace localports {

// A port nothing listens on now: the system's choice for a listener closed again at once.
int freePort();
// Waits up to timeoutMs until something accepts connections on the port.
bool waitListening(int port, int timeoutMs);

} // namespace localports
