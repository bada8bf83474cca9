/*
 * Runs one plug-in view: openLv2Ui builds an object, has it start the view through suil and hands
 * it out only if that worked. Values then flow both ways. The host's repeated idle calls push
 * changed parameters to the view, while suil calls static functions back with what the view
 * writes, looks up or asks for in size. The two directions share one table of last known values,
 * which keeps a value the view wrote from being echoed to it.
 */
#include "plat/lv2/Lv2UnitUi.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <cstring>
#include <limits>
#include <vector>

namespace ostrel_plat {

namespace {

class Lv2UnitUiImpl final : public HostedUnitUi {
public:
    Lv2UnitUiImpl(HostedUnit* unit_, LV2_URID_Map* map) : unit(unit_)
    {
        // Both URIDs are needed before the view starts, since portWrite compares against them and
        // a view may write while it is being created.
        eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
        atomTransfer = map->map(map->handle, LV2_ATOM__atomTransfer);
    }
    ~Lv2UnitUiImpl() override
    {
        // The instance goes before the host it was made with. After a failed open the instance is
        // still null, and only the host is freed.
        if (instance)
            suil_instance_free(instance);
        if (host)
            suil_host_free(host);
    }

    bool open(const Lv2UiDescription& d, LV2_URID_Map* map, LV2_URID_Unmap* unmap, uintptr_t parent,
              std::string* error);

    uintptr_t nativeWindow() const override { return uintptr_t(suil_instance_get_widget(instance)); }
    std::pair<int, int> preferredSize() const override { return {wantedWidth, wantedHeight}; }
    bool idle() override;

private:
    static void portWrite(SuilController self, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
    static uint32_t portIndex(SuilController self, const char* symbol);
    static int uiResize(LV2UI_Feature_Handle self, int width, int height);
    void sendChangedParameters(bool all);

    // Not owned: the unit has to outlive the view.
    HostedUnit* unit;
    LV2_URID eventTransfer = 0;
    LV2_URID atomTransfer = 0;
    SuilHost* host = nullptr;
    SuilInstance* instance = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    // A member, not a local of open, because the view may keep the pointer and ask for a new size
    // at any time while it lives.
    LV2UI_Resize resize{};
    int wantedWidth = 0;
    int wantedHeight = 0;
    // The value each parameter had when the view last heard of it (NaN before the first).
    std::vector<float> shown;
};

bool Lv2UnitUiImpl::open(const Lv2UiDescription& d, LV2_URID_Map* map, LV2_URID_Unmap* unmap, uintptr_t parent,
                         std::string* error)
{
    host = suil_host_new(&Lv2UnitUiImpl::portWrite, &Lv2UnitUiImpl::portIndex, nullptr, nullptr);
    resize = {this, &Lv2UnitUiImpl::uiResize};
    const LV2_Feature mapFeature{LV2_URID__map, map};
    const LV2_Feature unmapFeature{LV2_URID__unmap, unmap};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &parentFeature, &idleFeature, &resizeFeature, nullptr};
    // Passing this as the controller is what lets the static callbacks cast back to the object. If
    // the view writes a control during this call, the unit takes the value, but shown is still
    // empty and records nothing; the full send below covers that.
    instance = suil_instance_new(host, this, lv2UiContainerType(), d.pluginUri.c_str(), d.uiUri.c_str(),
                                 d.uiTypeUri.c_str(), d.bundlePath.c_str(), d.binaryPath.c_str(), features);
    if (!instance) {
        if (error)
            *error = "the plug-in's view " + d.uiUri + " did not start";
        return false;
    }
    idleInterface = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(instance, LV2_UI__idleInterface));
    // NaN equals nothing, so a parameter whose value could not be read at opening still counts as
    // changed at the next idle step.
    shown.assign(unit->parameters().size(), std::numeric_limits<float>::quiet_NaN());
    sendChangedParameters(true);
    return true;
}

void Lv2UnitUiImpl::sendChangedParameters(bool all)
{
    // shown[i] belongs to params[i], so the unit's parameter list must keep its length and order
    // once the view is open.
    const auto& params = unit->parameters();
    for (size_t i = 0; i < params.size(); ++i) {
        float v = 0.0f;
        if (!unit->getParameter(params[i].id, &v) || (!all && v == shown[i]))
            continue;
        shown[i] = v;
        suil_instance_port_event(instance, params[i].id, sizeof(float), 0, &v);
    }
}

bool Lv2UnitUiImpl::idle()
{
    sendChangedParameters(false);
    // A nonzero result is the view's way of saying it has closed; the false returned here passes
    // that on to the host.
    if (idleInterface && idleInterface->idle(suil_instance_get_handle(instance)) != 0)
        return false;
    return true;
}

void Lv2UnitUiImpl::portWrite(SuilController self_, uint32_t port, uint32_t size, uint32_t protocol,
                              const void* buffer)
{
    auto* self = static_cast<Lv2UnitUiImpl*>(self_);
    if (protocol == 0) {
        if (size != sizeof(float))
            return;
        float v = 0.0f;
        std::memcpy(&v, buffer, sizeof v);
        self->unit->setParameter(port, v);
        // The view knows its own value: the next idle step does not send it back.
        for (size_t i = 0; i < self->shown.size(); ++i)
            if (self->unit->parameters()[i].id == port)
                self->unit->getParameter(port, &self->shown[i]);
        return;
    }
    // The header must fit before its size field is read, then header and body together: an atom
    // with a 12-byte body needs 8 + 12 = 20 bytes, so a 16-byte write is dropped.
    if ((protocol == self->eventTransfer || protocol == self->atomTransfer) && size >= sizeof(LV2_Atom) &&
        sizeof(LV2_Atom) + static_cast<const LV2_Atom*>(buffer)->size <= size)
        self->unit->postEvent(buffer, size);
}

uint32_t Lv2UnitUiImpl::portIndex(SuilController self_, const char* symbol)
{
    auto* self = static_cast<Lv2UnitUiImpl*>(self_);
    for (const HostedParamInfo& p : self->unit->parameters())
        if (p.symbol == symbol)
            return p.id;
    // Symbols of ports that are not parameters, such as audio or atom ports, end here too.
    return LV2UI_INVALID_PORT_INDEX;
}

int Lv2UnitUiImpl::uiResize(LV2UI_Feature_Handle self_, int width, int height)
{
    auto* self = static_cast<Lv2UnitUiImpl*>(self_);
    self->wantedWidth = width;
    self->wantedHeight = height;
    return 0;
}

} // namespace

const char* lv2UiContainerType() { return LV2_UI__X11UI; }

unsigned lv2UiSupported(const char* containerTypeUri, const char* uiTypeUri)
{
    return suil_ui_supported(containerTypeUri, uiTypeUri);
}

std::unique_ptr<HostedUnitUi> openLv2Ui(HostedUnit* unit, const Lv2UiDescription& description, LV2_URID_Map* map,
                                        LV2_URID_Unmap* unmap, uintptr_t parentWindow, std::string* error)
{
    auto ui = std::make_unique<Lv2UnitUiImpl>(unit, map);
    // On failure the half-opened object is destroyed on return, which releases the suil host.
    if (!ui->open(description, map, unmap, parentWindow, error))
        return nullptr;
    return ui;
}

} // namespace ostrel_plat
