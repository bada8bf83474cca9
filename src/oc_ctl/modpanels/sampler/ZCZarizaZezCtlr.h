// ZCZarizaZezCtlr: the sample kit's panel. The kit is a sampler whose sounds are parts: part i is
// buffer i with zone i. In place of the sampler's buffer and zone lists the panel shows one list
// of parts; each row is a kit buffer panel (ZCSkBufferCtlr) with the part's zone panel
// (ZCSkZoneCtlr) put into its two host boxes. Rows collapse to a strip and expand again; the
// panel's body follows the rows (never below 152 points), and the master output beside the list
// shrinks when the body is short.
//
// Deleting a part asks first; only on OK the part's zone panel is stopped, the module told (1735)
// and both panels removed, the parts above moving down one. The only part is never deleted.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCSkZoneCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneParent.h"

#include <memory>
#include <vector>

namespace ostrel_oc_ctl {

class ZCSkBufferCtlr;

class ZCZarizaZezCtlr : public ZCRuzirIdavezeCtlr,
                        public ZCZoneModMenus,
                        public ZCSkZoneDelegate {
public:
    static constexpr uint32_t kEvDeletePart = 1735;
    static constexpr uint32_t kEvAddPart = 1720;

    ZCZarizaZezCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCZarizaZezCtlr() override;

    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    // A part's zone name (1072) or colour (1074) reported by the module.
    void partNameOrColorAnnounced(uint32_t propertyId, int32_t part, ostrel_base::Object* value);
    QString moduleSettingsDirName() override { return QStringLiteral("ZarizaZez"); }

    // ---- parts ----
    ZCSkBufferCtlr* skBufferCtlr(int32_t part) const;
    ZCSkZoneCtlr* ctlrForZoneNum(int32_t part) const;
    int32_t numZones() const override { return int32_t(zones_.size()); }
    void deletePartAtIndex(int32_t part) override;
    void setBufferAtIndexMinimized(int32_t part, bool minimized) override;
    void partColorChosen(int32_t part, const QColor& color) override;
    void expandAllBuffers();
    void collapseAllBuffers();
    // Sends the module a new part (it answers with the new buffer).
    void addPart();

    // ---- heights ----
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    float totalHeightOfAllBuffers();
    float totalBodyHeight();
    float totalVisibleHeight() const override;
    void prepForLayout() override;
    // The part rows and the master output beside them need more than the standard column.
    float columnWidthNeeded() const override;

    // ---- the zone panels' parent ----
    int32_t majorMode() const override { return ZCRuzirIdavezeCtlr::majorMode(); }
    bool isZarizaZez() const override { return true; }
    std::shared_ptr<ostrel_views::ZVMenu> bufferNameMenu() override;
    void setCurrentZone(int32_t zone, bool alsoSetBuffer, bool force) override;
    int32_t currentZoneIndex() const override { return currentZone_; }
    void setCurrentBuffer(int32_t buffer, bool alsoSetZone, bool force) override;
    using ZCRuzirIdavezeCtlr::setCurrentBuffer;
    // Changing the current part neither redirects a row's markers nor hides the others'.
    void updateBufferBindingsForCurrZone(int32_t /*zone*/) override {}
    bool bufferIsInLoopMode(int32_t buffer) const override;
    bool bufferHasALoopZone(int32_t buffer, int32_t excludingZone) const override;
    QColor colorForBuffer(int32_t buffer) const override;
    void focusBufferZoomStart(float /*start*/, float /*end*/, int32_t /*buffer*/) override {}
    void layoutZoneListView() override {}
    int32_t selectedZoneColumn() const override { return -1; }
    QImage selectedZoneColumnImage() const override { return QImage(); }
    ZCItemDetailCtlr* itemDetailCtlr() override { return ZCRuzirIdavezeCtlr::itemDetailCtlr(); }
    uint32_t parentModuleId() const override { return ZCRuzirIdavezeCtlr::parentModuleId(); }
    QString zoneDescriptionPrefix() const override { return getParamDescriptionPrefix(); }
    void runAddModulationDialogForParam(uint32_t paramId, uint32_t index) override
    {
        ZCRuzirIdavezeCtlr::runAddModulationDialogForParam(paramId, index);
    }
    void showZoneMessage(const QString& text, const QString& title) override;
    void scrubPlayToLoc(float loc) override;

    // ---- the modulation menus every part shares ----
    std::shared_ptr<ostrel_views::ZVMenu> modSourceMenu() override;
    std::shared_ptr<ostrel_views::ZVMenu> modDestMenu() override;

    QWidget* bodyWidget(const char* role) const;

protected:
    std::unique_ptr<ZCBufferCtlr> createCtlrForBuffer(uint32_t index) override;
    void reloadBufferList() override;

private:
    ZCSkZoneCtlr* createCtlrForZone(uint32_t index);
    void setupPartUI(uint32_t index);
    void removeZonePanel(int32_t part);

    std::vector<std::unique_ptr<ZCSkZoneCtlr>> zones_;
    std::shared_ptr<ostrel_views::ZVMenu> bufferNames_, modSources_, modDests_;
    int32_t currentZone_ = -1;
};

} // namespace ostrel_oc_ctl
