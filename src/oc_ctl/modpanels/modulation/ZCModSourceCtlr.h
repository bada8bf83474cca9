// ZCModSourceCtlr: the common ground of the panels of the modulation sources (the LFOs and the
// envelope) and of the parameter modulator. It binds widgets of its body by their role names (a
// widget the body lacks still takes its tag, so the tags of the others stay where the style
// tables expect them), and it carries the target section the single LFO and the envelope share:
// the output range, the target module and parameter menus kept in step with the target panel
// through the parameter modulation helper, and the module's request to look its target up again
// once a whole project has been added (the target may be a module read after it).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "views/boxes/ZVBox.h"

#include <QColor>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace ostrel_views {
class ZVMenu;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCParamModHelper;

class ZCModSourceCtlr : public ZCModuleCtlr {
public:
    // The session's notice that a project has been added, and what the module is sent then.
    static constexpr uint32_t kEventAddSessionDone = 1010;
    static constexpr uint32_t kEventUpdateModTargets = 1751;
    static constexpr int32_t kParamModuleId = 120, kParamParamId = 121, kParamParamIndex = 123;
    static constexpr int32_t kParamOutMin = 331, kParamOutMax = 332;
    static constexpr int32_t kParamMuteParamMod = 381, kParamDataRate = 65;

    // `withTarget`: the panel has the target section (helper, notice subscription). An empty
    // `detailNib`: no detail view.
    ZCModSourceCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent, bool withTarget,
                    const QString& detailNib = QString());
    ~ZCModSourceCtlr() override;

    void handleEvent(ostrel_base::Event* event) override;
    using ZCModuleCtlr::groupModListMenuUpdated;
    void groupModListMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& menu) override;

    ZCParamModHelper* paramModHelper() const { return paramModHelper_.get(); }
    const ostrel_base::EntityId& subscribedSession() const { return sessionEid_; }
    // A widget of the body or, failing that, of the detail view.
    template <class T = ostrel_views::ZVView> T* widget(const char* role) const
    {
        if (T* w = zcNamedWidget<T>(bodyView(), role)) return w;
        return zcNamedWidget<T>(detailView(), role);
    }

protected:
    // The panel's class name in its log lines.
    virtual const char* panelLogName() const { return "ZCModSourceCtlr"; }
    // Set-up of one widget by role; a missing widget takes its tags all the same.
    void label(const char* role, const char* text, int32_t justification);
    void valueLabel(const char* role, int32_t justification, int32_t paramId, int32_t index);
    void multi(const char* role, int32_t paramId, int32_t index, const QStringList& labels);
    void button(const char* role, int32_t paramId, int32_t index, const char* text, uint32_t mode);
    void knob(const char* role, int32_t paramId, int32_t index, float min, float max, uint32_t mode);
    void knobBox(const char* knobRole, const char* boxRole, int32_t paramId, int32_t index, float min, float max,
                 uint32_t mode, int32_t precision);
    void slider(const char* role, int32_t paramId, int32_t index, float min, float max, uint32_t mode);
    void numBox(const char* role, int32_t paramId, int32_t index, int32_t type, float min, float max);
    // A null key: a menu whose model comes from elsewhere (the group, the helper).
    void menu(const char* role, int32_t paramId, int32_t index, const char* key);
    // Play and stop with their icons, and the reset button with its icon.
    void playStop(const char* role);
    void resetButton(const char* role, int32_t paramId);
    void colourViews(std::initializer_list<const char*> roles, const QColor& colour);
    void styleBlock(const char* role, const QColor& colour, bool left, bool right, float radius = 10.0f);

    // The target section's set-up steps, in the orders the panels hand out their tags.
    void setupOutputRange(int32_t justification);
    void setupTargetControls(int32_t valueParamId);

    // The target's reports (value index 0 only); answers whether it was one.
    bool updateTarget(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value);
    void subscribeToSessionNotices();

private:
    std::unique_ptr<ZCParamModHelper> paramModHelper_;
    ostrel_base::EntityId sessionEid_{};
};

// A body layout being built: its body view and the kit views placed on it by y-up frames.
struct ZCModBody {
    ZCLayout& layout;
    QWidget* body;
    template <class T> T* add(const char* role, float x, float y, float w, float h)
    {
        return addKitView<T>(layout, QString::fromLatin1(role), body, QRectF(x, y, w, h));
    }
};
ZCModBody zcModBody(ZCLayout& layout, float width, float height);
// A detail layout being built: its "detailView" box, placed the same way.
ZCModBody zcModDetail(ZCLayout& layout, float width, float height);
// The target section of the single LFO and the envelope, at `x`, `y` (104 points high).
void zcAddTargetSection(ZCModBody& b, float x, float y);

// The body colour of the modulation panels.
QColor zcModPanelSidebarColour();

} // namespace ostrel_oc_ctl
