#pragma once
// The album builder: collects pictures, music and slideshow settings, prepares
// every picture as a JPEG of the chosen size in the work folder, writes the
// transfer files "OvixAlbumCfg.ini" and "OvixAlbum.ini" into the program
// folder and hands the job on: the outside album program for an album program
// (0) or a screen saver (1), OvixLib's video builder for a video (2). The
// preparation runs one picture per event-loop turn so "返回" stays live.
// Settings: [AlbumExe] / [AlbumAvi] of "Ovix.ini". Main thread only.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The size of a "W*H" entry (width 800, height 600 when not a number);
// Screen for an entry without "*".
QSize ParseAlbumSize(const QString &Text, const QSize &Screen);
// The prepared file name of row Index: three digits, more when the list has
// more than 1000 rows ("005.jpg").
QString AlbumPreparedName(int Index, int RowCount);

// The job of the album program, "OvixAlbum.ini".
struct TAlbumJob {
    int Kind = 0;
    bool Run = false;
    bool DefSaver = false;
    QString OutFile;
    QStringList Music;
    QSize Size;
    QStringList Images; // prepared files in list order
};
// Section [Slide], [ScreenSaver] or [Video] of the effect file by kind.
void WriteAlbumEffectConfig(const QString &FileName, int Kind, int Interval, int Order, TColor Color,
                            const AnsiString &Effects);
// Writes the job's keys; other keys of [Common] stay, [Music] and [Image] are
// written afresh.
void WriteAlbumJob(const QString &FileName, const TAlbumJob &Job);

class TfmAlbumExe : public TForm {
    Q_OBJECT
public:
    explicit TfmAlbumExe(int Kind, QWidget *Parent = nullptr);
    ~TfmAlbumExe() override;

    const int Kind;

    // ---- controls ----
    QToolButton *tBtnAddImage = nullptr, *tBtnDelImage = nullptr, *tBtnAddMusic = nullptr, *tBtnDelMusic = nullptr,
                *tBtnFirst = nullptr, *tBtnUp = nullptr, *tBtnDown = nullptr, *tBtnLast = nullptr;
    QPushButton *BtnTransfer = nullptr, *BtnCancel = nullptr;
    QMenu *PopAddImage = nullptr;
    QTreeWidget *lvImageList = nullptr, *lvMusic = nullptr;
    QSpinBox *udInterval = nullptr;
    QComboBox *cbOrder = nullptr, *cbImgSize = nullptr;
    QLabel *PanelBkColor = nullptr;
    QCheckBox *cbRun = nullptr, *cbDefSaver = nullptr;
    QListWidget *clbSlideEffect = nullptr;
    QWidget *PanelImage = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *PanelPrompt = nullptr;

    bool AlbumBuildCancelled = false;
    TColor BackColor = clBlack;
    // Where the output file is asked for; empty when cancelled.
    std::function<QString(const QString &Title, const QString &Filter)> AskOutputFile;
    // Starts the next preparation step from the event loop; tests run the
    // steps at once.
    bool StepByTimer = true;

    void LoadSettings();
    void SaveSettings();
    void ShowCountTitle();
    // Adds existing files not listed yet.
    void AddFiles(const QStringList &Files);
    void AddMusic(const QStringList &Files);
    void MenuAddImageClick();
    void MenuAddFolderClick(bool SubFolders);
    void MenuDelImageClick();
    void MenuAddMusicClick();
    void MenuDelMusicClick();
    void N13Click(int Tag);
    void lvImageListSelectItem();
    void MarkButtonClick(int Which);
    void PanelBkColorClick();
    void BtnTransferClick();
    // Steps 5 on of the build with the chosen output file.
    void StartBuild(const QString &OutFile);
    void BtnCancelClick();

    QStringList Pictures() const;
    QString PreparedName(int Row) const;
    bool Building() const;
    void SelectRow(int Row);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildStep();
    void FinishBuild();
    void Prompt(const QString &Text);
    void SetBackColor(TColor Color);
    void ShowMusicCaption();
    AnsiString SectionName() const;

    QString FOutFile;
    QSize FSize;
    int FNextRow = -1, FTotal = 0, FHandled = 0;
};

// Opens the builder for Kind (0 album program, 1 screen saver, 2 video) on
// the files (one name per line; may be empty).
void ShowAlbumExeDialog(int Kind, const QString &FileList);
// The outside album program ("OvixAlbum", or "OvixAlbum.exe" as it is named
// elsewhere) in the program folder: the file names in the order they are
// tried, and whether one of them is there.
QStringList AlbumBuilderNames();
bool AlbumBuilderPresent();
