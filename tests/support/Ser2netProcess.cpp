#include "support/Ser2netProcess.h"

#include "support/ChildProcess.h"
#include "support/LocalPorts.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// One connection of the YAML file: the device at 9600 8N1 with modem lines ignored (a
// pseudo-terminal has none); a new client takes the line over from one that went without closing.
std::string connection(const std::string& name, const std::string& accepter, const std::string& device) {
    return "connection: &" + name + "\n  accepter: " + accepter + "\n  connector: serialdev," + device +
           ",9600n81,local\n  options:\n    kickolduser: true\n";
}

} // namespace

bool Ser2netProcess::installed() {
    return ::access(Program, X_OK) == 0;
}

std::string Ser2netProcess::missing() {
    return std::string(Program) + " is not installed (Debian package ser2net)";
}

Ser2netProcess::Ser2netProcess(const std::string& device) {
    if (!installed()) {
        error_ = missing();
        return;
    }
    rawPort_ = localports::freePort();
    rfc2217Port_ = localports::freePort();
    const std::string config = (folder_.path() / "ser2net.yaml").string();
    std::ofstream(config) << connection("raw", "tcp,127.0.0.1," + std::to_string(rawPort_), device)
                          << connection("rfc2217",
                                        "telnet(rfc2217),tcp,127.0.0.1," + std::to_string(rfc2217Port_),
                                        device);
    const std::string output = (folder_.path() / "output.txt").string();
    // -n stays in the foreground, -u leaves the UUCP lock files alone.
    pid_ = childprocess::spawn({Program, "-n", "-u", "-c", config, "-P", (folder_.path() / "pid").string()},
                               output);
    if (pid_ <= 0 || !localports::waitListening(rawPort_, 10000) ||
        !localports::waitListening(rfc2217Port_, 10000))
        error_ = "ser2net did not start: " + this->output();
}

Ser2netProcess::~Ser2netProcess() {
    childprocess::stop(pid_);
}

std::string Ser2netProcess::output() const {
    std::stringstream text;
    text << std::ifstream(folder_.path() / "output.txt").rdbuf();
    return text.str();
}

std::string Ser2netProcess::rawAddress() const {
    return "socket://127.0.0.1:" + std::to_string(rawPort_);
}

std::string Ser2netProcess::rfc2217Address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_);
}
