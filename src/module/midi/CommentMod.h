#pragma once
// The "Commentary" module: renders nothing and carries a text that the user writes in its
// panel and that is saved with the project (property 1021). It has no ports and no
// parameters, not even Bypass. The text is written ahead of the module as an object of its
// own and referenced from the module's segment; a clone shares the same text object.
//
// Threads: the module lives in one domain at a time; nothing here runs on the render path
// except the empty render.

#include "module/midi/CvModuleKit.h"

namespace ostrel_base {
class String;
}

namespace ostrel_module {

class CommentMod : public CvModule<CommentMod> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cmnt");
    static constexpr const char* kClassName = "CommentMod";
    // Header and the text's object reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    static constexpr const char* kRefStr = "Ostl_CommentMod";
    static constexpr const char* kName = "Commentary";
    static constexpr const char* kShortName = "CommentMod";
    static constexpr const char* kProtoName = "CommentModProto";
    static constexpr const char* kCtlrClassName = "ZCCommentModCtlr";

    static constexpr uint32_t kPropText = 1021;

    // The names only: no ports, no parameters.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void initSelf() override;
    void deInit() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    using StandardModule::setProperty;
    // 1021: a copy of the text, or null without one.
    Object* getProperty(uint32_t propertyId, Object* args) override;
    // 1021: the given String is kept (retained), the old text let go; null clears the text.
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void render(ostrel_model::RenderContext*) override {}

    ostrel_base::String* getText() const { return text; }

private:
    ostrel_base::String* text = nullptr; // retained
};

} // namespace ostrel_module
