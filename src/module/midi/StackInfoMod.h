#pragma once
// The "Stack Info" module: a stack carries one so that its panel can show the stack's library
// information (the group's name, author, original tempo and description, which the panel reads
// from the group itself). The module has no ports, no parameters and no data of its own, and
// renders nothing; its own stream segment is a header only.
//
// Threads: the module lives in one domain at a time; nothing here runs on the render path
// except the empty render.

#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class StackInfoMod : public CvModule<StackInfoMod> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("skim");
    static constexpr const char* kClassName = "StackInfoMod";

    static constexpr const char* kRefStr = "Ostl_StackInfoMod";
    static constexpr const char* kName = "Stack Info";
    static constexpr const char* kShortName = "StackInfoMod";
    static constexpr const char* kProtoName = "StackInfoModProto";
    static constexpr const char* kCtlrClassName = "ZCStackInfoModCtlr";

    // The names only: an empty port list, no parameters.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext*) override {}
};

} // namespace ostrel_module
