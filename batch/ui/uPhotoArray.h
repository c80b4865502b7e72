#pragma once
// The photo layout window "照片排版": photos composed on one sheet after a
// layout of the catalogue "Queue/" in the program folder (a sub-folder per
// class, an ini file per layout), shown and saved as one picture.
//
// Settings: "Ovix2.ini" of the program folder, [Queue].
// Main thread only.
#include "batch/uPhotoArrayRender.h"
#include "platform/forms/TForm.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class TZyImage;

class TfmPhotoArray : public TForm {
    Q_OBJECT
public:
    explicit TfmPhotoArray(QWidget *Parent = nullptr);

    QComboBox *cbArrayClass = nullptr;
    QTreeWidget *lvArraySel = nullptr;
    QTreeWidget *lvPhoto = nullptr;
    QPushButton *BtnAdd = nullptr, *BtnDel = nullptr, *BtnUp = nullptr, *BtnDown = nullptr;
    TZyImage *ImgPhoto = nullptr;
    QWidget *Panel1 = nullptr;
    TZyImage *Image1 = nullptr;
    QComboBox *cbBorderType = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QSpinBox *SpinDPI = nullptr;
    QComboBox *cbbCrop = nullptr;
    QPushButton *PanelBgColor = nullptr;
    QComboBox *cbDivideLine = nullptr;
    QPushButton *PanelDivideColor = nullptr;
    QCheckBox *cbFitPic = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr;

    // The picture passed in (the caller's); may be null.
    const TBitmap *DefaultPicture = nullptr;
    QString QueueFolder;
    TPhotoLayout Layout;
    int LoadedLayout = -1;
    TColor BgColor = clWhite, DivideColor = clBtnFace;

    // Replaceable by tests.
    std::function<QString()> ChoosePhoto;
    std::function<bool(TColor Start, TColor &Chosen)> ChooseColor;
    // The save dialog: the target and the quality; false when cancelled.
    std::function<bool(QString &FileName, int &Quality)> ChooseTarget;

    // Sub-folders of the catalogue, sorted.
    QStringList ListClasses();
    void cbArrayClassChange();
    void lvArraySelChange();
    void lvPhotoChange();
    void BtnAddClick();
    void BtnDelClick();
    void MoveClick(int Direction);
    void SettingChange();
    void SpinDPIChange();
    void ColorClick(bool Background);
    void RenderPreview();
    void BtnOKClick();
    // Adds a photo row; false when the path is listed already.
    bool AddPhoto(const QString &Caption, const QString &Path);
    QStringList PhotoPaths() const;
    TPhotoSheetOptions Options() const;
    void RenderSheet(double A, TBitmap &Target, QStringList *Unreadable = nullptr);

    void ReadSettings(const QString &IniFile);
    void WriteSettings(const QString &IniFile);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowSwatch(QPushButton *Swatch, TColor Color);
};

// Opens the layout window. Graphic: the view window's picture (may be null);
// FileList: newline-separated photo paths, or null. True when a sheet was saved.
bool ShowPhotoArrayDialog(const TBitmap *Graphic, const QString *FileList);
