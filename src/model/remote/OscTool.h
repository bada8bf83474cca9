#pragma once
// An OSC server: a UdpTool that decodes each received datagram into OscEvents, handed to its
// owner one by one as message 9507 (first payload the sender's IpPortAddr, whose port is the
// local port; second the event, stamped with the local port), and encodes outgoing events
// into datagrams for every peer. One tool serves one local port and is shared by the control
// surfaces that use it (addClient, removeClient); its owner closes it after the last one.
//
// A damaged datagram (a string, size or argument that runs past its bounds, an odd length,
// a bundle element that does not fit) is dropped whole before any of it is delivered and
// without remembering its sender; each such sender is named in one log line (the most
// recent kMaxReportedSenders are remembered for that), and the drops are counted.
//
// Threads: the thread that started it (the dispatcher's), as every UdpTool.

#include "model/remote/UdpTool.h"

namespace ostrel_event {
class OscEvent;
class OscEventReader;
class OscEventWriter;
}

namespace ostrel_model {

class OscTool : public UdpTool {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("osct");
    static constexpr const char* kClassName = "OscTool";
    static constexpr uint32_t kMaxReportedSenders = 16;

    // A stopped tool with its reader and a writer of 4096 bytes. Autoreleased.
    static OscTool* create(ostrel_base::MemoryManager* mm);
    static OscTool* cast(Object* o) { return ostrel_base::objectCast<OscTool>(o); }

    // Writes the event and sends it to every peer; false when it could not be written (kind
    // 0, too long) and nothing was sent.
    bool sendEvent(ostrel_event::OscEvent* event);

    ostrel_event::OscEventReader* getReader() const { return reader; }
    ostrel_event::OscEventWriter* getWriter() const { return writer; }
    // Damaged datagrams dropped since the tool was made.
    uint64_t getDroppedCount() const { return droppedCount; }

    // --- UdpTool and Object operations ---
    // Only with an owner: one 9507 per event of the datagram, in order.
    void dataReceived(const sockaddr_storage& from, const uint8_t* bytes, uint32_t length) override;
    bool acceptDatagram(const sockaddr_storage& from, const uint8_t* bytes, uint32_t length) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

private:
    // True the first time a sender is seen here (then it is remembered), false after.
    bool firstReportOf(const sockaddr_storage& from);

    ostrel_event::OscEventReader* reader = nullptr;
    ostrel_event::OscEventWriter* writer = nullptr;
    uint64_t droppedCount = 0;
    sockaddr_storage reportedSenders[kMaxReportedSenders]{};
    uint32_t reportedCount = 0;
    uint32_t nextReported = 0;
};

} // namespace ostrel_model
