#pragma once
// The window that turns an ordered list of pictures into one looping animated
// GIF with random slide transitions, previews it, saves it or shares it.
// Settings live in [GifSlide] of "Ovix.ini". Main thread only.
#include "animation/uGifSlideBuild.h"
#include "platform/forms/TForm.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGifView;

class TfmGifSlide : public TForm {
    Q_OBJECT
public:
    explicit TfmGifSlide(QWidget *Parent = nullptr);
    ~TfmGifSlide() override;

    QToolButton *tBtnAdd = nullptr, *tBtnDel = nullptr, *tBtnCopyToQQ = nullptr;
    QPushButton *BtnUp = nullptr, *BtnDown = nullptr;
    QTreeWidget *lvImageList = nullptr;
    QWidget *PanelImage = nullptr;
    TGifView *Image1 = nullptr;
    QSpinBox *SpinWidth = nullptr, *SpinHeight = nullptr, *SpinStopTime = nullptr, *SpinIntervalFrames = nullptr;
    QPushButton *BtnSelSize = nullptr;
    QMenu *PopupSize = nullptr;
    QComboBox *cbListView = nullptr;
    QPushButton *PanelBkColor = nullptr;
    QPushButton *BtnAdvance = nullptr;
    QGroupBox *gbSetupSlide = nullptr, *gbSpeed = nullptr;
    QListWidget *clbSlideEffect = nullptr;
    QPushButton *BtnSelAll = nullptr, *BtnSelNone = nullptr, *BtnSelInvert = nullptr, *BtnSelDefault = nullptr;
    QSlider *SlideSecFrames = nullptr;
    QPushButton *BtnPreview = nullptr, *BtnSave = nullptr, *BtnExit = nullptr, *BtnCancel = nullptr;

    // The preview does not show an animation of the current list and settings.
    bool Stale = true;
    bool Building = false;
    bool EffectsOn = false;
    TColor BackColor = clWhite;

    // ---- handlers ----
    void FormActivate();
    void AddFiles(const QStringList &Files, bool SkipListed);
    void tBtnAddClick();
    void tBtnDelClick();
    void BtnUpClick();
    void BtnDownClick();
    void lvImageListSelectItem();
    void SelSizeClick(int Size);
    void PanelBkColorClick();
    void ApplyBackColor(TColor Color);
    void BtnAdvanceClick();
    void SetEffectsOn(bool On);
    void BtnSelAllClick();
    void BtnSelNoneClick();
    void BtnSelInvertClick();
    void BtnSelDefaultClick();
    void BtnPreviewClick();
    void BtnSaveClick();
    void tBtnCopyToQQClick();
    void SlideSecFramesChange();

    void ReadSettings();
    void WriteSettings();
    QStringList ListedFiles() const;
    int SelectedRow() const;
    void SelectRow(int Row);
    TGifSlideSettings CurrentSettings() const;
    // Status bar text.
    QString StatusText() const;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ClearPreview();
    void ShowStill(const TBitmap &Bitmap, int BoxWidth, int BoxHeight);
    void SetStatus(const QString &Text);
    void MarkStale() { Stale = true; }
    void SaveTo(const QString &FileName);
    void AddRow(const QString &Path);
    void SwapRows(int A, int B);

    bool FActivated = false;
};

// Opens the window on the files (rows for those that exist), modal; writes
// the settings when it closes.
void ShowGifSlideDialog(const QStringList &Files);
