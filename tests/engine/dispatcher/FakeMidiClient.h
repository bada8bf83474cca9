#pragma once
// A MIDI client for dispatcher tests: it lists the sources and destinations a test chooses,
// records which sources are connected to which input port, and delivers messages a test
// injects to the receivers of the ports their source is connected to, as a back-end's
// callback would. Output ports record what is sent through them.
//
// Threads: the test thread only.

#include "plat/MidiEndpointId.h"
#include "plat/midi/MidiClient.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel_engine_test {

class FakeMidiClient : public ostrel_plat::MidiClient {
public:
    struct Sent {
        int32_t destinationId;
        std::vector<uint8_t> bytes;
        uint64_t timeNs;
    };

    class FakeOutput : public ostrel_plat::MidiOutputPort {
    public:
        FakeOutput(FakeMidiClient* c, int32_t id) : client(c), destinationId(id) {}
        void send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs) override
        {
            client->sent.push_back({destinationId, std::vector<uint8_t>(bytes, bytes + length), hostTimeNs});
        }
        FakeMidiClient* client;
        int32_t destinationId;
    };

    struct InputPort {
        std::string name;
        ostrel_plat::MidiInputReceiver* receiver = nullptr;
        uint64_t readRef = 0;
        std::set<int32_t> connected;
    };

    // An endpoint as the back-end would list it: the id is the hash of the full name.
    static ostrel_plat::MidiEndpointInfo endpoint(const std::string& fullName, const std::string& displayName)
    {
        ostrel_plat::MidiEndpointInfo info;
        info.fullName = fullName;
        info.displayName = displayName;
        info.uniqueId = ostrel_plat::MidiEndpointId::forPortName(fullName.c_str());
        return info;
    }
    static int32_t idOf(const std::string& fullName)
    {
        return ostrel_plat::MidiEndpointId::forPortName(fullName.c_str());
    }

    Backend backend() const override { return Backend::kJack; }
    const char* backendName() const override { return "fake"; }

    std::vector<ostrel_plat::MidiEndpointInfo> sources() override
    {
        ++sourceReads;
        if (onReadSources)
            onReadSources();
        return sourceList;
    }
    std::vector<ostrel_plat::MidiEndpointInfo> destinations() override { return destinationList; }

    uint32_t createInputPort(const char* name, ostrel_plat::MidiInputReceiver* receiver, uint64_t readRef) override
    {
        if (failInputPort)
            return 0;
        const uint32_t port = nextPort++;
        inputs[port] = InputPort{name, receiver, readRef, {}};
        return port;
    }
    bool connectSource(uint32_t inputPort, int32_t sourceId) override
    {
        auto it = inputs.find(inputPort);
        if (it == inputs.end() || !hasSource(sourceId))
            return false;
        it->second.connected.insert(sourceId);
        ++connectCalls;
        return true;
    }
    bool disconnectSource(uint32_t inputPort, int32_t sourceId) override
    {
        auto it = inputs.find(inputPort);
        if (it == inputs.end() || !it->second.connected.erase(sourceId))
            return false;
        ++disconnectCalls;
        return true;
    }
    uint32_t createOutputPort(const char*) override
    {
        const uint32_t port = nextPort++;
        outputPorts.insert(port);
        return port;
    }
    ostrel_plat::MidiOutputPort* outputFor(uint32_t outputPort, int32_t destinationId) override
    {
        if (!outputPorts.count(outputPort))
            return nullptr;
        std::unique_ptr<FakeOutput>& sender = senders[destinationId];
        if (!sender)
            sender = std::make_unique<FakeOutput>(this, destinationId);
        return sender.get();
    }
    bool disposePort(uint32_t port) override
    {
        disposed.push_back(port);
        return inputs.erase(port) + outputPorts.erase(port) > 0;
    }
    ostrel_plat::MidiClientCounts counts() const override { return clientCounts; }
    // What the test says the back-end counted.
    ostrel_plat::MidiClientCounts clientCounts;

    // Hands one batch from `sourceId` to every input port it is connected to.
    void deliver(int32_t sourceId, const std::vector<ostrel_plat::MidiInMessage>& messages)
    {
        for (auto& [port, input] : inputs)
            if (input.connected.count(sourceId) && input.receiver)
                input.receiver->receive(input.readRef, sourceId, messages.data(), uint32_t(messages.size()));
    }
    std::set<int32_t> connectedTo(uint32_t port) const
    {
        auto it = inputs.find(port);
        return it == inputs.end() ? std::set<int32_t>{} : it->second.connected;
    }

    std::vector<ostrel_plat::MidiEndpointInfo> sourceList;
    std::vector<ostrel_plat::MidiEndpointInfo> destinationList;
    std::function<void()> onReadSources;
    std::map<uint32_t, InputPort> inputs;
    std::set<uint32_t> outputPorts;
    std::map<int32_t, std::unique_ptr<FakeOutput>> senders;
    std::vector<Sent> sent;
    std::vector<uint32_t> disposed;
    uint32_t nextPort = 1;
    uint32_t sourceReads = 0;
    uint32_t connectCalls = 0;
    uint32_t disconnectCalls = 0;
    bool failInputPort = false;

private:
    bool hasSource(int32_t id) const
    {
        for (const auto& s : sourceList)
            if (s.uniqueId == id)
                return true;
        return false;
    }
};

} // namespace ostrel_engine_test
