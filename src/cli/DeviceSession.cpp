#include "cli/DeviceSession.h"

#include "cli/ConnectionOptions.h"

#include <algorithm>

DeviceSession::DeviceSession() : master_(ui_) {}

DeviceSession::~DeviceSession() {
    session_.ReleaseParameters();
}

bool DeviceSession::connect(const ConnectionOptions& options, std::string& error) {
    if (!options.connect(master_, error))
        return false;
    statsReport_.emplace(master_, options.stats());
    bus_ = std::make_unique<HeadlessBus>(master_, ui_);
    bus_->SetBusAddress(static_cast<uint8_t>(options.address()));
    portName_ = options.portName(master_);
    // Like every new session this one starts in the Standard mode; identification falls back to the
    // Alternative mode by itself when the device does not answer.
    session_ = DataController(bus_.get());
    return true;
}

std::string DeviceSession::portError() const {
    // Named with the port, as the user gave it: several adapters may be plugged in.
    return master_.PortFailure();
}

DeviceResult DeviceSession::identify() {
    const DeviceResult result = session_.IdentifyDevice();
    if (result.succeeded()) {
        session_.sessionMode = DataController::DeviceConnected;
        return result;
    }
    // "No device found." alone leaves open whether anything answered at all.
    if (master_.LastResult() == modbus::ResultResponseTimeout)
        return {result.kind(), result.message() + "\nNo answer from the device at address " +
                                   std::to_string(bus_->BusAddress()) + " on " + portName_ + " within " +
                                   std::to_string(master_.ResponseTimeout()) + " ms."};
    return result;
}

bool DeviceSession::loadModel(std::string& error) {
    Device& device = session_.device;
    std::string version = device.firmwareVersionText();
    version.erase(std::remove(version.begin(), version.end(), ':'), version.end());
    error.clear();
    return session_.LoadModel(device.modelCode(), device.internalId(), version, error);
}
