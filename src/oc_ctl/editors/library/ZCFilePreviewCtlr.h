#pragma once
// The previews under the library browser's trees, one per kind of file: the basic one (just the
// name), audio files (played through the engine's preview player), stack files (the stack's
// library record), module files (type, comment, date) and any other file (size, dates, kind).
// The browser gives the chosen one a path, asks it to update and shows its body view.
//
// Threads: main thread only.

#include "oc_ctl/panel/ZCController.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QWidget;

namespace ostrel_views {
class ZVAudioWaveform2;
class ZVButton;
class ZVMultiButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCFilePreviewCtlr : public ZCController {
public:
    static constexpr int32_t kTagShowInFinder = -100;

    explicit ZCFilePreviewCtlr(ZCMainCtlr* mainCtlr);
    ~ZCFilePreviewCtlr() override;
    QString name() const override { return QStringLiteral("ZCFilePreviewCtlr"); }

    QWidget* bodyView() const { return bodyView_.data(); }
    void setPath(const QString& path) { path_ = path; }
    QString path() const { return path_; }
    virtual void update() {}
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    // Opens the file manager at the file's folder.
    void showFileInFinder();

protected:
    // A label in the body view at (x, y from the top), `width` wide, named for tests.
    QLabel* addLabel(const char* objectName, int x, int y, int width, int pointSize = 11);
    void addShowInFinderButton();

    QPointer<QWidget> bodyView_;
    QString path_;
    ostrel_views::ZVButton* showInFinderBtn_ = nullptr;
};

class ZCBasicPreviewCtlr : public ZCFilePreviewCtlr {
public:
    explicit ZCBasicPreviewCtlr(ZCMainCtlr* mainCtlr);
    void update() override;
    QLabel* labelField() const { return labelField_; }

private:
    QLabel* labelField_ = nullptr;
};

class ZCPreviewAudioCtlr : public ZCFilePreviewCtlr {
public:
    static constexpr int32_t kTagPlayStop = -101;
    static constexpr int32_t kTagWaveform = -103;
    // To the engine's preview player.
    static constexpr uint32_t kEvLoad = 8018;
    static constexpr uint32_t kEvPlay = 8019;
    static constexpr uint32_t kEvStop = 8020;
    static constexpr uint32_t kEvRequestProperties = 8024;
    static constexpr uint32_t kPropFileProperties = 1509;
    static constexpr uint32_t kPropWaveformSegment = 1506;
    static constexpr int32_t kMaxPropertyRetries = 50;
    static constexpr int kPropertyRetryMs = 100;

    explicit ZCPreviewAudioCtlr(ZCMainCtlr* mainCtlr);
    QString name() const override { return QStringLiteral("ZCPreviewAudioCtlr"); }
    void update() override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void handleEvent(ostrel_base::Event* event) override;
    // Keys 1510 rate, 1511 length, 1512 bit depth, 1514 channels; a value of the wrong class
    // counts as missing.
    void updateFromAudioFileProperties(ostrel_base::Object* map);
    void buildAudioWaveformFromSegment(ostrel_base::Object* segment);

    QLabel* nameLbl() const { return nameLbl_; }
    QLabel* fileTypeLbl() const { return fileTypeLbl_; }
    QLabel* rateAndBitDepthLbl() const { return rateAndbitDepthLbl_; }
    QLabel* lengthLbl() const { return lengthLbl_; }
    ostrel_views::ZVMultiButton* playStopMBtn() const { return playStopMBtn_; }
    ostrel_views::ZVAudioWaveform2* audioWaveform() const { return audioWaveform_; }

protected:
    // Every event the preview sends goes through here, to the engine.
    virtual void sendToEngine(uint32_t type, ostrel_base::Object* value);

private:
    QLabel* nameLbl_ = nullptr;
    QLabel* fileTypeLbl_ = nullptr;
    QLabel* rateAndbitDepthLbl_ = nullptr;
    QLabel* lengthLbl_ = nullptr;
    QLabel* bpmLbl_ = nullptr;
    ostrel_views::ZVMultiButton* playStopMBtn_ = nullptr;
    ostrel_views::ZVAudioWaveform2* audioWaveform_ = nullptr;
    int32_t propertyRetries_ = 0;
};

class ZCPreviewStackCtlr : public ZCFilePreviewCtlr {
public:
    explicit ZCPreviewStackCtlr(ZCMainCtlr* mainCtlr);
    void update() override;
    QLabel* nameLbl() const { return nameLbl_; }
    QLabel* descriptionLbl() const { return description_; }
    QLabel* authorLbl() const { return authorLbl_; }
    QLabel* bpmLbl() const { return bpmLbl_; }

private:
    QLabel* nameLbl_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* authorLbl_ = nullptr;
    QLabel* bpmLbl_ = nullptr;
};

class ZCPreviewFileCtlr : public ZCFilePreviewCtlr {
public:
    explicit ZCPreviewFileCtlr(ZCMainCtlr* mainCtlr);
    void update() override;
    static QString stringFromFileSize(int64_t size);
    QLabel* nameLbl() const { return nameLbl_; }
    QLabel* descLbl() const { return descLbl_; }
    QLabel* sizeLbl() const { return sizeLbl_; }
    QLabel* createdLbl() const { return createdLbl_; }
    QLabel* modifiedLbl() const { return modifiedLbl_; }

private:
    QLabel* nameLbl_ = nullptr;
    QLabel* descLbl_ = nullptr;
    QLabel* createdLbl_ = nullptr;
    QLabel* modifiedLbl_ = nullptr;
    QLabel* sizeLbl_ = nullptr;
};

class ZCPreviewModuleCtlr : public ZCFilePreviewCtlr {
public:
    static constexpr uint32_t kReadScope = 997;
    explicit ZCPreviewModuleCtlr(ZCMainCtlr* mainCtlr);
    void update() override;
    QLabel* nameLbl() const { return nameLbl_; }
    QLabel* descLbl() const { return descLbl_; }
    QLabel* commentLbl() const { return commentLbl_; }
    QLabel* createdLbl() const { return createdLbl_; }

private:
    QLabel* nameLbl_ = nullptr;
    QLabel* descLbl_ = nullptr;
    QLabel* commentLbl_ = nullptr;
    QLabel* createdLbl_ = nullptr;
};

} // namespace ostrel_oc_ctl
