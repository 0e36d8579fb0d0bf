/*
 * Releases the session's parameters whenever an OfflineSession is destroyed.
 */
#include "cli/OfflineSession.h"

OfflineSession::~OfflineSession() {
    session_.ReleaseParameters();
}
