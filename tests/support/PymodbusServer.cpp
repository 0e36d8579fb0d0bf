/*
 * Runs a pymodbus Modbus TCP server as a child python3 process, on a port picked by freePort. The
 * inline script builds one unit of 100 holding registers, where register n holds n * 3. The
 * constructor records an error when the process did not spawn or never listened, and the
 * destructor stops the child.
 */
#include "support/PymodbusServer.h"

#include "support/ChildProcess.h"
#include "support/LocalPorts.h"

namespace {

// Block addresses are one above the protocol's: protocol register n is the block's n + 1.
constexpr const char* Script = R"(
import sys
from pymodbus.server import StartTcpServer
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext, ModbusServerContext
block = ModbusSequentialDataBlock(1, [n * 3 for n in range(100)])
context = ModbusServerContext(slaves={1: ModbusSlaveContext(hr=block, zero_mode=False)}, single=False)
StartTcpServer(context=context, address=("127.0.0.1", int(sys.argv[1])))
)";

} // namespace

bool PymodbusServer::installed() {
    return childprocess::succeeds({Python, "-c", "import pymodbus.server"});
}

std::string PymodbusServer::missing() {
    return std::string(Python) + " has no pymodbus (Debian package python3-pymodbus)";
}

PymodbusServer::PymodbusServer() {
    port_ = localports::freePort();
    // The port reaches the script as sys.argv[1].
    pid_ = childprocess::spawn({Python, "-c", Script, std::to_string(port_)}, "/dev/null");
    // The interpreter gets up to 15 seconds to import pymodbus and bind. started() then checks
    // both pid_ and error_.
    if (pid_ <= 0 || !localports::waitListening(port_, 15000))
        error_ = "the pymodbus server did not start on port " + std::to_string(port_);
}

PymodbusServer::~PymodbusServer() {
    childprocess::stop(pid_);
}
