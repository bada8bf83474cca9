// The body layouts of the text panels: "StackInfoModProto" (the stack's name, author, tempo,
// hidden category, description and a hidden edit button), "CommentModProto" (the comment's
// text and its edit/save button) and "CommentModDetail" (the comment panel's detail strip).
// Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

void addTextPanelLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
