// tessaline-devsim: a simulated field device on a pseudo-terminal.
#include "DevsimOptions.h"
#include "DevsimServer.h"
#include "ModbusTcpServer.h"
#include "ModelDefinitions.h"

#include "platform/AppPaths.h"
#include "platform/PortMap.h"
#include "platform/PseudoTerminal.h"
#include "platform/SignalChannel.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

namespace {

// The link "comN" in the ports folder, so the tool finds the device as port COMN; removed again when
// the device goes, unless someone else has pointed it elsewhere meanwhile.
class PortLink {
public:
    // A number of zero or less makes no link. path_ then stays empty and the destructor does
    // nothing.
    PortLink(int number, const std::string& target) : target_(target) {
        if (number <= 0)
            return;
        std::filesystem::path folder = platform::portsFolder();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        path_ = folder / ("com" + std::to_string(number));
        // Whatever sits at comN is removed first so create_symlink does not fail on an existing
        // entry. Only create_symlink's outcome reaches the check, since it overwrites ec.
        std::filesystem::remove(path_, ec);
        std::filesystem::create_symlink(target, path_, ec);
        if (ec) {
            error_ = "cannot create " + path_.string() + ": " + ec.message();
            // Cleared so the destructor leaves that path alone.
            path_.clear();
        }
    }
    ~PortLink() {
        std::error_code ec;
        // Removed only while the link still points at this device's pseudo-terminal.
        if (!path_.empty() && std::filesystem::read_symlink(path_, ec) == target_)
            std::filesystem::remove(path_, ec);
    }
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    const std::string& error() const { return error_; }

private:
    std::filesystem::path path_;
    std::filesystem::path target_;
    std::string error_;
};

} // namespace

int main(int argc, char** argv) {
    // Blocked before anything else, so a signal that comes early waits for the loop.
    platform::SignalChannel signals{SIGTERM, SIGINT, SIGHUP, SIGUSR1};
    platform::SignalChannel::ignoreBrokenPipe();
    if (!signals.ok()) {
        std::cerr << "tessaline-devsim: " << signals.error() << "\n";
        return 1;
    }

    sim::DevsimOptions options;
    std::string error;
    // Exit codes: 2 for a usage error, 1 for a failure while setting up, 0 after --help.
    if (!sim::parseDevsimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "tessaline-devsim: " << error << "\n" << sim::devsimUsage();
        return 2;
    }
    if (options.help) {
        std::cout << sim::devsimUsage();
        return 0;
    }
    // A given configuration folder wins. Otherwise installed data is used where the local data is
    // absent.
    if (!options.cfgDir.empty())
        platform::setDataRoot(options.cfgDir);
    else
        platform::useInstalledDataWhenAbsent();

    std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
    // Every device on the bus loads its own model. The first one that fails ends the program
    // before any pseudo-terminal opens.
    for (const sim::BusDevice& bus : options.devices) {
        std::vector<sim::RegisterDefinition> definitions;
        if (!sim::loadModelDefinitions(bus.identity.modelCode, bus.identity.internalId, bus.versionText,
                                       definitions, error)) {
            std::cerr << "tessaline-devsim: " << bus.identity.modelCode << " " << bus.versionText << ": "
                      << error << "\n";
            return 1;
        }
        // Each device copies the shared line settings and keeps only its own address.
        sim::LinkSettings link = options.link;
        link.address = bus.address;
        auto device = std::make_unique<sim::SimulatedDevice>(bus.identity, definitions, link);
        device->setReadOnlyWrites(options.readOnlyWrites);
        device->setLogRecords(options.logRecords);
        for (const auto& id : device->leftOut())
            std::cerr << "tessaline-devsim: " << id << " left out: its register is taken\n";
        devices.push_back(std::move(device));
    }
    // The first device listed is the one the TCP server answers for.
    sim::SimulatedDevice& device = *devices.front();

    platform::PseudoTerminal pty;
    if (!pty.ok()) {
        std::cerr << "tessaline-devsim: " << pty.error() << "\n";
        return 1;
    }
    // Made after the pseudo-terminal so it can point at its path. Its destructor removes the link
    // when main returns.
    PortLink link(options.comPort, pty.path());
    if (!link.error().empty()) {
        std::cerr << "tessaline-devsim: " << link.error() << "\n";
        return 1;
    }
    // std::endl flushes, so a reader of standard output gets the path before serving starts.
    std::cout << "PTY " << pty.path() << std::endl;

    std::vector<sim::SimulatedDevice*> line;
    for (const auto& each : devices)
        line.push_back(each.get());
    // devices is declared before server, so the device pointers on the line outlive the server.
    sim::DevsimServer server(line, options.faults, options.paceBaud, options.dumpFile);
    server.setCheckSpeed(options.checkSpeed);
    std::unique_ptr<sim::ModbusTcpServer> tcp;
    // A negative port means no TCP server.
    if (options.tcpPort >= 0) {
        tcp = std::make_unique<sim::ModbusTcpServer>(device, options.tcpPort);
        if (!tcp->ok()) {
            std::cerr << "tessaline-devsim: " << tcp->error() << "\n";
            return 1;
        }
        std::cout << "TCP " << tcp->port() << std::endl;
        server.serveTcp(tcp.get());
    }
    // The server's result becomes the program's exit code.
    return server.run(pty, signals, std::cout);
}
