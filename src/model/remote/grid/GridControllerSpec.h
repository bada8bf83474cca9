#pragma once
// The set-up of a pad-grid controller: an 8 x 8 field of lit pads, a row of buttons above it and
// a column to its right. It adds the grid's shape and the compatibility flag (the program
// shares the device with another application and takes it over only when asked) to the stored
// set-up, makes the grid dispatch and the grid manager, and owns the grid utilities that turn a
// pad and a colour into the device's message. The classic Launchpad is this class itself
// (set-up type 1); the later models derive from it.
//
// A set-up whose grid type is not 1 has no utilities: it answers the classic colour
// codes and makes no messages.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class GridCtlrUtils;

class GridControllerSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("grcs");
    static constexpr const char* kClassName = "GridControllerSpec";
    // Header and four words.
    static constexpr uint32_t kGridSegmentSize = 8 + 16;
    static constexpr uint32_t kClassicGrid = 1;

    static GridControllerSpec* create(ostrel_base::MemoryManager* mm)
    {
        return ostrel_base::create<GridControllerSpec>(mm);
    }

    // --- ControllerSpec ---
    GridControllerSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    // Makes the classic utilities when the grid type is 1.
    void setupForRemoteControl() override;
    uint32_t hasControlSetup() override { return 0; }

    // --- grid operations ---
    virtual void setCompatMode(uint32_t mode) { compatMode = mode; }
    virtual uint32_t getCompatMode() { return compatMode; }
    // The device colour for a classic code: the identity here.
    virtual uint32_t mapColor(uint32_t colour) { return colour; }
    // The LED messages through the utilities; null without them.
    virtual ostrel_event::MidiEvent* makeGridNoteEvent(ostrel_base::MemoryManager* mm, uint32_t row, uint32_t col,
                                                       uint32_t colour);
    virtual ostrel_event::MidiEvent* makeTopButtonEvent(ostrel_base::MemoryManager* mm, uint32_t index,
                                                        uint32_t colour);
    virtual ostrel_event::MidiEvent* makeSceneButtonEvent(ostrel_base::MemoryManager* mm, uint32_t index,
                                                          uint32_t colour);

    uint32_t getGridType() const { return gridType; }
    void setGridType(uint32_t t) { gridType = t; }
    uint32_t getNumColumns() const { return numColumns; }
    uint32_t getNumRows() const { return numRows; }
    void setGridSize(uint32_t columns, uint32_t rows)
    {
        numColumns = columns;
        numRows = rows;
    }
    GridCtlrUtils* getGridUtils() const { return gridUtils; }
    void setGridUtils(GridCtlrUtils* utils);

    uint32_t getOffColor();
    uint32_t getRedLowColor();
    uint32_t getRedFullColor();
    uint32_t getAmberLowColor();
    uint32_t getAmberFullColor();
    uint32_t getGreenLowColor();
    uint32_t getGreenFullColor();
    uint32_t getYellowColor();

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kGridSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kGridSegmentSize; }
    void print() override;

protected:
    // The four grid fields of `other`.
    void copyGridFields(GridControllerSpec* other);

    uint32_t gridType = kClassicGrid;
    uint32_t numColumns = 8;
    uint32_t numRows = 8;
    uint32_t compatMode = 0;
    GridCtlrUtils* gridUtils = nullptr;
};

} // namespace ostrel_model
