#pragma once
// The photo-lab export window "照片冲印导出": per picture a print size, a
// number of prints and a trim mode (cut to the format, or kept whole on a
// canvas of the format), set by sliding the cut frame or the picture in the
// work area; export writes the JPEGs and the order text for the lab.
//
// Nothing is stored in settings. Main thread only.
#include "batch/uPhotoLab.h"
#include "platform/forms/TForm.h"

#include <QPoint>
#include <QPointF>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TZyImage;

class TfmPrintOutput : public TForm {
    Q_OBJECT
public:
    explicit TfmPrintOutput(QWidget *Parent = nullptr);
    ~TfmPrintOutput() override;

    enum TColumn { colFile, colSize, colPrintSize, colCount, colMode, colPosition };

    QToolBar *ToolBar1 = nullptr;
    QAction *tBtnAddFile = nullptr, *tBtnAddFolder = nullptr, *tBtnDelete = nullptr, *tBtnTable = nullptr,
            *tBtnExport = nullptr, *tBtnReturn = nullptr;
    QTreeWidget *lvFile = nullptr;
    QComboBox *cbPrintSize = nullptr;
    QSpinBox *SpinNum = nullptr;
    QRadioButton *rbCut = nullptr, *rbShrink = nullptr;
    QPushButton *PanelFillColor = nullptr;
    QPushButton *BtnCenter = nullptr, *BtnLeftTop = nullptr, *BtnRightBottom = nullptr;
    QLabel *lblPosition = nullptr;
    QWidget *PanelImg = nullptr;
    TZyImage *Image1 = nullptr, *Image2 = nullptr;
    QLabel *PanelPrompt = nullptr;

    // Window state.
    TBitmap Display;
    int FullWidth = 0, FullHeight = 0;
    QPoint Offset;
    QSize WorkBox;
    bool Changed = false;
    // Chosen pictures that could not be listed, each with its reason: the
    // export counts and names them.
    QStringList LeftOut;
    bool Dragging = false;
    QPoint LastCursor;
    bool Activated = false;

    // Replaceable by tests.
    std::function<QStringList()> ChooseFiles;
    std::function<bool(const QString &Start, const QString &Prompt, QString &Folder)> ChooseFolder;
    std::function<bool(TColor Start, TColor &Chosen)> ChooseColor;

    // Adds a row for the picture; false when it cannot be measured (it is
    // then kept in LeftOut).
    bool AddPicture(const QString &FileName);
    TPhotoLabRow Row(int Index) const;
    void UpdateCaption();
    void AddFilesClick();
    void AddFolderClick();
    void DeleteClick();
    void ExportClick();
    void lvFileChange();
    void cbPrintSizeChange();
    void SpinNumChange();
    void ModeClick(QRadioButton *Sender);
    void PanelFillColorClick();
    // 0 centre, 1 left/top, 2 right/bottom.
    void AlignClick(int Tag);
    // Moves the frame (cut) or the picture (fill) by a cursor travel.
    void DragBy(const QPoint &Travel);
    // Draws the work area at the row's offsets, or centred.
    void DrawWorkArea(bool Centred);

protected:
    void FormCloseQuery(bool &CanClose) override;
    bool event(QEvent *Event) override;

private:
    QTreeWidgetItem *Current() const;
    double FormatRatio() const;
    bool CutMode() const;
    TColor FillColor() const;
    // Offsets from the screen places of the two pictures; stored in the row.
    void StoreOffsetsFromScreen();
    QPointF Factors() const;
    void CopyFramePicture();
    void ShowPosition();
};

extern TfmPrintOutput *fmPrintOutput;

// Opens the export window on a newline-separated list of paths.
void ShowPrintOutputDialog(const QString &FileList);
