// TfmView: the file operations: the save question, save and save as, delete,
// copy and move, turns and flips, and the wallpaper.
#include "quickview/uViewBanner.h"
#include "quickview/uViewMain.h"

#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/SaveOver.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "quickview/uViewLib.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>

#include <cerrno>
#include <optional>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace QView;

namespace {

// A "保存质量：" row under the save dialog's file type: a slider over the
// levels 0 to 5 with the level's name beside it.
QSlider *AddQualityRow(QFileDialog &Dialog, int Level)
{
    static const char *const Names[] = {"差", "一般", "较好", "好", "很好", "最佳"};
    auto *Slider = new QSlider(Qt::Horizontal, &Dialog);
    Slider->setObjectName(QStringLiteral("SlideSaveQuality"));
    Slider->setRange(0, 5);
    Slider->setPageStep(1);
    Slider->setTickPosition(QSlider::TicksBelow);
    Slider->setValue(Level >= 0 && Level <= 5 ? Level : 3);
    auto *Name = new QLabel(&Dialog);
    Name->setObjectName(QStringLiteral("lblSaveQuality"));
    const auto Show = [Name](int Value) { Name->setText(QString::fromUtf8(Names[Value])); };
    Show(Slider->value());
    QObject::connect(Slider, &QSlider::valueChanged, Name, Show);
    if (auto *Grid = qobject_cast<QGridLayout *>(Dialog.layout())) {
        const int Row = Grid->rowCount();
        Grid->addWidget(new QLabel(QStringLiteral("保存质量："), &Dialog), Row, 0);
        Grid->addWidget(Slider, Row, 1);
        Grid->addWidget(Name, Row, 2);
    }
    return Slider;
}

// A failed save says why, when that is known, and names the file.
void ShowSaveFailure(const QString &Title, const QString &Reason, const QString &Target)
{
    ShowInfoBox(Reason.isEmpty() ? Title + QStringLiteral("！") + QStringLiteral("\r\n\r\n出错文件：") + Target
                                 : Title + QStringLiteral("：") + Reason + QStringLiteral("\r\n\r\n出错文件：") + Target);
}

bool IsWritableType(int Code) { return (Code >= 1 && Code <= 7) || Code == 9 || Code == 24 || Code == 25 || Code == 26; }

struct TSaveEntry {
    const char *Text;
    const char *Ext;
};
// The save dialog's entries; the index counts from 1.
const TSaveEntry SaveEntries[] = {
    {"Windows 位图(*.bmp;*.dib;*.rle)", ".bmp"},
    {"JPEG 图形(*.jpg;*.jpeg;*.jpe;*.jif;*.jfif)", ".jpg"},
    {"CompuServe GIF(*.gif)", ".gif"},
    {"TIFF 图形(*.tif;*.tiff;*.fax;*.g3f;*.g3n)", ".tif"},
    {"Targa 图形(*.tga)", ".tga"},
    {"ZSoft PCX图形(*.pcx)", ".pcx"},
    {"Portable 网络图形(*.png)", ".png"},
    {"Portable 位图(*.pbm)", ".pbm"},
    {"Portable Graymap(*.pgm)", ".pgm"},
    {"Protable Pixmap(*.ppm)", ".ppm"},
    {"Windows图标(*.ico)", ".ico"},
    {"增强型 Meta(*.emf)", ".emf"},
    {"Meta文件(*.wmf)", ".wmf"},
};

QString SaveFilterText()
{
    // Each entry is shown as written; the dialog filters by the masks in the
    // trailing group, which it wants separated by spaces.
    QStringList Entries;
    for (const TSaveEntry &E : SaveEntries) {
        const QString Text = QString::fromUtf8(E.Text);
        const qsizetype Open = Text.lastIndexOf(QLatin1Char('('));
        QString Masks = Text.mid(Open + 1);
        Masks.chop(1);
        Entries << Text + QStringLiteral(" (") + Masks.replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    }
    return Entries.join(QStringLiteral(";;"));
}

// The dialog's entry for a shown file; 0 keeps the last one.
int FilterIndexOf(const QString &FileName)
{
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    switch (FileTypeCodeOf(FileName)) {
    case 1: return 1;
    case 3: return 2;
    case 2: return 3;
    case 7: return 4;
    case 5: return 5;
    case 6: return 6;
    case 4: return 7;
    case 9: return Ext == QLatin1String("pbm") ? 8 : Ext == QLatin1String("pgm") ? 9 : 10;
    case 26: return 11;
    case 25: return 12;
    case 24: return 13;
    default: return 0;
    }
}

QString WithoutExtension(const QString &FileName)
{
    const QFileInfo Info(FileName);
    if (Info.suffix().isEmpty())
        return FileName;
    return FileName.left(FileName.size() - Info.suffix().size() - 1);
}

} // namespace

int QView::SaveOptionOf(int TypeCode, int Level)
{
    if (Level < 0 || Level > 5)
        Level = 3;
    static const int Jpeg[] = {50, 70, 80, 90, 100, 100};
    static const int Png[] = {9, 7, 6, 4, 1, 1};
    static const int Tiff[] = {1, 2, 4, 5, 0, 0};
    switch (TypeCode) {
    case 3: case 11: return Jpeg[Level];
    case 4: return Png[Level];
    case 7: return Tiff[Level];
    default: return Level;
    }
}

QString QView::CopyNameFor(const QString &FileName)
{
    const QFileInfo Info(FileName);
    const QString Base = WithoutExtension(FileName) + QStringLiteral("_副本");
    const QString Ext = Info.suffix().isEmpty() ? QString() : QLatin1Char('.') + Info.suffix();
    QString Name = Base + Ext;
    for (int n = 1; QFileInfo::exists(Name); ++n)
        Name = Base + QString::number(n) + Ext;
    return Name;
}

bool TfmView::ReadTurnedWithAlpha(const QString &Source, TBitmap &Picture) const
{
    // A PNG tells from its chunks whether it has alpha: one without is not decoded.
    if (FileTypeCodeOf(Source) == 4 && !FileHasTransparency(Source))
        return false;
    int Index = FFrameIndex, Count = 1;
    if (!LoadPictureFrameKeepAlpha(Picture, Source, Index, Count, 1) || Picture.PixelFormat() != pf32bit ||
        Picture.AlphaFormat() == afIgnored)
        return false;
    for (const int Tag : FTurnTags)
        TurnBitmapByKind(Picture, Tag);
    return true;
}

bool TfmView::ReadTurnedFull(const QString &Source, TBitmap &Picture, TLoadFacts &Facts) const
{
    int Index = FFrameIndex, Count = FFrameCount, W = 0, H = 0;
    if (!LoadPictureFull(Picture, Source, Index, Count, W, H, 1))
        return false;
    Facts = Picture.LoadFacts;
    for (const int Tag : FTurnTags)
        TurnBitmapByKind(Picture, Tag);
    return true;
}

bool TfmView::WritePicture(const QString &Source, const QString &Target, const TFileStamp *Read, bool OptionChosen)
{
    FWriteFailure.clear();
    auto *B = dynamic_cast<TBitmap *>(ImageCC1->Picture().Graphic());
    const int Code = FileTypeCodeOf(Target);
    if (!SaveTypeWritable(Target))
        return false;
    // Nothing shown because the file could not be read: that is why.
    if ((!B || B->Empty()) && FLoadFacts.FrameCount < 1) {
        FWriteFailure = PictureLoadFailureText(FLoadFacts);
        return false;
    }
    if (!B)
        return false;
    bool Ok = false, PartOnly = false;
    // The window turns and flips, nothing else: the picture shown of the file
    // still on disk is the file's own, written from its samples, read once
    // for the write.
    const bool Whole = !FLoadFacts.Incomplete && FLoadFacts.FrameCount <= 1 && FFrameCount <= 1;
    const int Stored = !B->Empty() && TFileStamp::Of(Source) == FLoadedStamp
                           ? SaveSourcePicture(Source, Target, ComposeTurnKinds(FTurnTags),
                                               SaveOptionOf(Code, SaveQuality), OptionChosen, Whole, Read)
                           : 0;
    if (Stored < 0) {
        FWriteFailure = LastSaveFailure();
        return false;
    }
    Ok = Stored > 0;
    if (!Ok) {
        try {
            // The save asks about the file and then writes: one read of it serves both.
            TSourceSampleScope Scope(Source);
            // The picture at its own size: a copy reduced for the screen is read
            // again from the file, turned as shown.
            TBitmap Full;
            const TBitmap *Picture = B;
            TLoadFacts Facts = FLoadFacts;
            if (FReduced) {
                if (!ReadTurnedFull(Source, Full, Facts)) {
                    FWriteFailure = PictureLoadFailureText(Full.LoadFacts);
                    return false;
                }
                Picture = &Full;
            }
            // The picture is shown flat: a type that keeps alpha gets the source's
            // transparency back, the file read with its alpha and turned as shown.
            TBitmap WithAlpha;
            if (SaveTypeKeepsAlpha(Target) && ReadTurnedWithAlpha(Source, WithAlpha) &&
                WithAlpha.Width() == Picture->Width() && WithAlpha.Height() == Picture->Height())
                Picture = &WithAlpha;
            // What a cut-short file lacks is filled in on screen only; over its
            // own file, what is written is checked against all the file holds.
            // Under another name the part read is written, and said so below.
            // A picture written from the source's own samples (turned at most) keeps their depth.
            const bool OverSource = Target == Source || IsSameFile(Target, Source);
            if (OverSource && Facts.DeepSamples() && SaveKeepsSourceSamples(*Picture, Source, Target))
                Facts.BitsPerSample = 8;
            FWriteFailure = OverSource ? RewriteRefusal(*Picture, Facts, Target) : QString();
            if (!FWriteFailure.isEmpty())
                return false;
            PartOnly = Facts.Incomplete;
            Ok = Read ? SavePictureOver(*Picture, Target, *Read, SaveOptionOf(Code, SaveQuality), Source, 5, 0, 0,
                                        !FTurnTags.isEmpty())
                      : SaveViewerPicture(*Picture, Target, SaveOptionOf(Code, SaveQuality), Source, 5, 0, 0,
                                          !FTurnTags.isEmpty());
        } catch (...) {
            Ok = false;
        }
    }
    if (!Ok) {
        FWriteFailure = LastSaveFailure();
        return false;
    }
    FModified = false;
    if (Target == FCurrentFile) {
        FTurnTags.clear(); // the file now holds the picture as shown
        ShownFileWritten(true);
    }
    if (PartOnly)
        ShowInfoBox(IncompletePartSavedText(Target));
    return true;
}

void TfmView::ShownFileWritten(bool Saved)
{
    // The file shown now holds the picture written here, of one frame and not
    // cut short: the note of a cut-short read goes, and a later save over the
    // file is not refused for the faults of the file read before.
    if (FLoadFacts.Incomplete)
        ShowLoadNote(QString(), true);
    // One open of the written file gives the picture, its facts and its stamp.
    // A fitted copy stays: every save reads the whole picture from the file.
    std::optional<TFileSourceScope> Source;
    if (Saved && !FReduced && !FCurrentFile.isEmpty()) {
        Source.emplace(FCurrentFile);
        auto B = std::make_unique<TBitmap>();
        int Index = 0, Count = 1, W = 0, H = 0;
        if (LoadPictureFull(*B, FCurrentFile, Index, Count, W, H, 1) && Count <= 1 && !B->Empty()) {
            FLoadFacts = B->LoadFacts;
            FPicWidth = W;
            FPicHeight = H;
            ImageCC1->SetBitmap(std::move(B));
            ImageCC1->SetSrcImgWidth(FPicWidth);
            RefreshView(false);
        }
    }
    FLoadFacts.Incomplete = false;
    FLoadFacts.FrameCount = 1;
    FLoadedStamp = TFileStamp::OfHeld(FCurrentFile);
    FSizeText = FileSizeText(QFileInfo(FCurrentFile).size());
    UpdateTitle();
    NotebookPropertyPageChanged();
}

bool TfmView::KeepsOutsideChange(const QString &File, TFileStamp *Accepted)
{
    TFileStamp Agreed;
    const bool Keeps = File == FCurrentFile && !ConfirmOverwriteChanged(File, FLoadedStamp, Agreed);
    if (Accepted)
        *Accepted = Agreed;
    return Keeps;
}

int TfmView::SaveQuestion()
{
    if (!FModified)
        return 7;
    const bool Writable = IsWritableType(FileTypeCodeOf(FCurrentFile));
    const int Mode = Writable ? 1 : 2;
    const int Answer = PromptSave ? PromptSave(Mode)
                                  : CallPromptSave(WideToAnsi(ViewAppTitle),
                                                   WideToAnsi(QStringLiteral("该图像已经修改，请确定是否保存或取消当前操作？")),
                                                   Mode);
    if (Answer != 1 && Answer != 6 && Answer != 20)
        return Answer;
    const QString Shown = FCurrentFile;
    if (!Writable) {
        QString File = Shown;
        if (SaveAsDialog(File) == 2)
            return 2;
        FCurrentFile = Shown;
        return Answer;
    }
    const QFileInfo Info(Shown);
    bool Saved = false;
    QString Target = Shown;
    TFileStamp Read;
    if (Answer == 20) {
        Target = CopyNameFor(Shown);
        Saved = WritePicture(Shown, Target);
    } else if (KeepsOutsideChange(Shown, &Read)) {
        return 2;
    } else if (Answer == 6) {
        Saved = WritePicture(Shown, Shown, &Read);
    } else {
        // The original keeps a second, hidden name beside the picture while the
        // new file takes the picture's name in one rename (the saver writes it
        // beside it); then the original goes to the trash as the picture it
        // was. Where the trash does not take it whole it is shown beside the
        // picture ("~" and its name), and the message says so: it is never
        // removed. A save that replaced nothing drops the second name.
        const QString Real = Info.isSymLink() ? Info.canonicalFilePath() : Info.absoluteFilePath();
        TTrashedOriginal Fate;
        Saved = SaveOverOriginalToTrash(
            Real, Read,
            [] {
                return ConfirmOkCancel(QStringLiteral("无法为原图做备份，请确定是否直接覆盖保存？")) == QMessageBox::Ok;
            },
            [&](const TFileStamp &Linked) { return WritePicture(Shown, Shown, &Linked); }, Fate);
        if (Fate.Declined)
            return 2;
        if (!Saved && !Fate.AfterFailure.Empty() && FLoadedStamp == Read)
            FLoadedStamp = Fate.AfterFailure;
        if (Saved && !Fate.Trashed && !Fate.KeptAs.isEmpty())
            ShowInfoBox(QStringLiteral("原图未能放入回收站") +
                        (Fate.Why.isEmpty() ? QString() : QStringLiteral("（") + Fate.Why + QStringLiteral("）")) +
                        QStringLiteral("，已保留为：\r\n") + Fate.KeptAs);
    }
    if (!Saved) {
        // The window stays with the edit; the message says why.
        ShowSaveFailure(QStringLiteral("保存失败"), FWriteFailure, Target);
        return 2;
    }
    // The list again from the file's folder, at the file.
    QStringList List;
    BuildFileList(Info.absolutePath() + QLatin1Char('/'), List);
    if (FArchivePath.isEmpty() && !List.isEmpty()) {
        FFileList = List;
        FIndex = std::max(0, int(List.indexOf(Info.absoluteFilePath())));
    }
    return Answer;
}

void TfmView::MenuSaveClick()
{
    if (!FModified)
        return;
    if (!IsWritableType(FileTypeCodeOf(FCurrentFile))) {
        MenuSaveAsClick();
        return;
    }
    // Refused before the overwrite warning: the shown picture is less than its file.
    TBitmap None;
    const auto *Shown = dynamic_cast<TBitmap *>(ImageCC1->Picture().Graphic());
    // A fitted copy is read again whole when it is written.
    TLoadFacts Facts = FLoadFacts;
    Facts.Reduced = Facts.Reduced && Facts.TooBig;
    if (const QString Why = RewriteRefusal(Shown ? *Shown : None, Facts, FCurrentFile, true); !Why.isEmpty()) {
        ShowSaveFailure(QStringLiteral("保存失败"), Why, FCurrentFile);
        return;
    }
    if (CallShowPrompt(WideToAnsi(QStringLiteral("Ovix保存提示")),
                       WideToAnsi(QStringLiteral("警示：选择确定将保存覆盖原图，并无法恢复！")), 1, 1) != 1)
        return;
    TFileStamp Read;
    if (KeepsOutsideChange(FCurrentFile, &Read))
        return;
    if (!WritePicture(FCurrentFile, FCurrentFile, &Read))
        ShowSaveFailure(QStringLiteral("保存失败"), FWriteFailure, FCurrentFile);
    if (Banner)
        Banner->RefreshCurrent();
}

void TfmView::MenuSaveAsClick()
{
    QString File = FCurrentFile;
    const QString Before = FCurrentFile;
    SaveAsDialog(File);
    // The window now shows the saved file. Saved beside the listed pictures,
    // the list is read again and stands at it, so that a move or delete takes
    // that file and leaves the original listed; saved elsewhere, the list and
    // its position stay.
    const QString ListFolder = QFileInfo(FFileList.value(FIndex)).absolutePath();
    if (FCurrentFile != Before && FArchivePath.isEmpty() && QFileInfo(FCurrentFile).absolutePath() == ListFolder) {
        QStringList List;
        BuildFileList(QFileInfo(FCurrentFile).absolutePath() + QLatin1Char('/'), List);
        const int Index = int(List.indexOf(QFileInfo(FCurrentFile).absoluteFilePath()));
        if (Index >= 0) {
            FFileList = List;
            FIndex = Index;
            FBannerFullRedraw = true;
            if (RedrawBanner) {
                RedrawBanner(FIndex, true);
                FBannerFullRedraw = false;
            }
            UpdateTitle();
        }
    }
}

int TfmView::SaveAsDialog(QString &File)
{
    const int Remembered = SaveQuality;
    int Index = FCurrentFile.isEmpty() ? 2 : FilterIndexOf(FCurrentFile);
    if (Index == 0)
        Index = FLastSaveIndex;
    const int Offered = Index;
    QString Name = FLastSaveName.isEmpty() ? WithoutExtension(FCurrentFile)
                                           : QFileInfo(FLastSaveName).absolutePath() + QLatin1Char('/') +
                                                 QFileInfo(FCurrentFile).fileName();
    int Level = SaveQuality;
    bool Chosen = false;
    if (AskSaveName) {
        Chosen = AskSaveName(Name, Index, Level);
    } else {
        QFileDialog Dialog(this, QStringLiteral("将图片另存为"), Name, SaveFilterText());
        Dialog.setObjectName(QStringLiteral("SavePictureDialog"));
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        Dialog.setOption(QFileDialog::DontConfirmOverwrite);
        Dialog.setOption(QFileDialog::HideNameFilterDetails);
        const QStringList Filters = SaveFilterText().split(QStringLiteral(";;"));
        Dialog.selectNameFilter(Filters.value(Index - 1));
        Dialog.selectFile(Name);
        QSlider *Quality = AddQualityRow(Dialog, Level);
        Chosen = Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty();
        if (Chosen) {
            Name = Dialog.selectedFiles().first();
            // The chosen entry, whether the dialog names it with or without its masks.
            const QString Entry = Dialog.selectedNameFilter();
            Index = 0;
            for (int i = 0; i < int(Filters.size()) && Index == 0; ++i)
                if (Entry == Filters[i] || Entry == QString::fromUtf8(SaveEntries[i].Text))
                    Index = i + 1;
            Level = Quality->value();
        }
    }
    if (!Chosen || Index < 1 || Index > 13) {
        SaveQuality = Remembered;
        return 2;
    }
    FLastSaveName = Name;
    FLastSaveIndex = Index;
    // A typed extension that is not written is refused, never replaced.
    if (const QString Why = UnwritableTypeRefusal(Name); !Why.isEmpty()) {
        ShowInfoBox(Why);
        SaveQuality = Remembered;
        return 2;
    }
    // A type chosen in the list fixes the extension; with the offered entry
    // left as it was, a typed extension of a type saved here stands.
    const QString Ext = QString::fromLatin1(SaveEntries[Index - 1].Ext);
    const bool Keep = (Index == Offered && !QFileInfo(Name).suffix().isEmpty() && SaveTypeWritable(Name)) ||
                      (Index >= 8 && Index <= 10 ? Name.toLower().endsWith(Ext)
                                                 : FileTypeCodeOf(Name) == FileTypeCodeOf(QStringLiteral("a") + Ext));
    if (!Keep)
        Name = (NamesPictureType(Name) ? WithoutExtension(Name) : Name) + Ext; // "holiday.txt" is a name
    if (QFileInfo::exists(Name) &&
        ConfirmOkCancel(QStringLiteral("该文件已存在，请确定是否覆盖？")) != QMessageBox::Ok) {
        SaveQuality = Remembered;
        return 2;
    }
    SaveQuality = Level;
    const int Code = FileTypeCodeOf(Name);
    const bool SameExt = QFileInfo(Name).suffix().toLower() == QFileInfo(FCurrentFile).suffix().toLower();
    if (SameExt && (FFrameCount > 1 || !IsWritableType(Code))) {
        // Copied file to file; an existing file (agreed to above) is replaced
        // only by the complete copy.
        QString Why;
        if (CopyFileAs(FCurrentFile, Name, &Why))
            FModified = false;
        else
            ShowInfoBox(QStringLiteral("另存失败：") + Why); // the words of every window
    } else if (SaveTypeWritable(Name)) {
        // Under the shown file's own name: only over the file that was read.
        const bool Over = IsSameFile(Name, FCurrentFile) && !FLoadedStamp.Empty();
        if (WritePicture(FCurrentFile, Name, Over ? &FLoadedStamp : nullptr, Level != Remembered)) {
            FCurrentFile = Name;
            FTurnTags.clear();
            File = Name;
            // The title names the new file with the list position and the new size.
            FFrameIndex = 0;
            FFrameCount = 1;
            ImagePlayer->hide();
            ShownFileWritten(true);
        } else {
            ShowSaveFailure(QStringLiteral("另存失败"), FWriteFailure, Name);
        }
    } else {
        ShowInfoBox(QStringLiteral("不支持保存的文件格式！"));
    }
    SaveQuality = Remembered;
    return 6;
}

void TfmView::RemoveShownFile()
{
    // A file saved elsewhere is shown in place of its list entry, which
    // stays: the entry is shown again.
    if (FArchivePath.isEmpty() && FIndex >= 0 && FIndex < FFileList.size() &&
        QFileInfo(FFileList[FIndex]).absoluteFilePath() != QFileInfo(FCurrentFile).absoluteFilePath()) {
        FBannerFullRedraw = true;
        RestartLoader();
        return;
    }
    RemoveListEntry(FIndex);
    // The neighbours move up into the shown slot: the banner is drawn anew
    // once the next picture has loaded.
    FBannerFullRedraw = true;
    if (FFileList.isEmpty()) {
        FCurrentFile.clear();
        ClearPicture();
        ImageCC1->update();
        UpdateTitle();
        if (RedrawBanner)
            RedrawBanner(0, true);
        FBannerFullRedraw = false;
    } else {
        FIndex = std::min(FIndex, int(FFileList.size()) - 1);
        RestartLoader();
    }
}

void TfmView::MenuFileDelDirectClick(int Tag)
{
    if (FCurrentFile.isEmpty())
        return;
    if (!FArchivePath.isEmpty()) {
        ShowInfoBox(QStringLiteral("正在浏览压缩文件中图片，无法删除！"));
        return;
    }
    bool Deleted = false;
    QString Why;
    if (Tag == 1) {
        if (ConfirmOkCancel(QStringLiteral("即将彻底删除图片：%1\r\n\r\n请确定是否继续？").arg(FCurrentFile)) !=
            QMessageBox::Ok)
            return;
        Deleted = ForceDeleteFile(FCurrentFile, &Why);
        if (!Deleted)
            Why = DeleteFailedMessage(Why, {QFileInfo(FCurrentFile).fileName()});
    } else {
        Deleted = TrashOneFile(FCurrentFile, false, Why);
    }
    if (Deleted && !QFileInfo::exists(FCurrentFile)) {
        FModified = false;
        RemoveShownFile();
    } else if (!Why.isEmpty()) {
        // Why the file stays, and which one: the words of every window.
        ShowInfoBox(Why);
    }
    setFocus();
}

void TfmView::MenuCopyToClick(int Tag)
{
    const QString Word = Tag == 1 ? QStringLiteral("移动") : QStringLiteral("复制");
    if (FModified) {
        ShowInfoBox(QStringLiteral("请保存图片后再%1！").arg(Word));
        return;
    }
    // A picture inside an archive may be copied out, not moved.
    if (FCurrentFile.isEmpty() || (Tag == 1 && !FArchivePath.isEmpty()))
        return;
    const QString Caption = QStringLiteral("选择%1到：").arg(Word);
    // The last folder chosen; else the picture's own, for a picture in an archive
    // the archive's (never the temporary folder it was unpacked to).
    QString Folder = LastSelectedFolder();
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        Folder = QFileInfo(FArchivePath.isEmpty() ? FCurrentFile : FArchivePath).absolutePath();
    const bool Chosen = AskFolder ? AskFolder(Caption, Folder) : SelectFolder(Folder, Caption, Folder);
    if (!Chosen || Folder.isEmpty())
        return;
    // The one road of every window: the same questions, the same reasons.
    TStringList Files;
    Files.Add(WideToAnsiPath(FCurrentFile));
    QStringList Stayed, Left;
    QString Why;
    ShellCopyFiles(Files, Folder, Tag == 1, false, &Stayed, &Why, &Left);
    ShowTransferFailures(Word, Folder, Stayed, Why, Left);
    if (Tag == 1 && !QFileInfo::exists(FCurrentFile))
        RemoveShownFile();
}

void TfmView::NRotate270Click(int Tag)
{
    auto *B = dynamic_cast<TBitmap *>(ImageCC1->Picture().Graphic());
    if (Tag < 1 || Tag > 5)
        return;
    const bool Jpeg = FileTypeCodeOf(FCurrentFile) == 3;
    if (!B || FFrameCount != 1 || (FLoadFacts.TooBig && !Jpeg)) {
        // A turn is a rewrite of the file: refused now in the words every
        // window uses, when the file holds more than the picture shown. A
        // cut-short picture turns on screen (另存为 keeps the part read).
        TLoadFacts Facts = FLoadFacts;
        Facts.Incomplete = false;
        Facts.FrameCount = std::max(Facts.FrameCount, FFrameCount);
        TBitmap None;
        const QString Why = B || Facts.FrameCount > 1 ? RewriteRefusal(B ? *B : None, Facts, FCurrentFile, true)
                                                      : QString();
        if (!Why.isEmpty())
            ShowInfoBox(Why);
        return;
    }
    // A JPEG never held whole turns in its file alone (losslessly) or not at all.
    bool TurnedInFile = false;
    if (Jpeg && FLoadFacts.TooBig) {
        const bool Shown = TFileStamp::Of(FCurrentFile) == FLoadedStamp;
        TurnedInFile = FArchivePath.isEmpty() && Shown && LosslessJpegTurn(FCurrentFile, Tag);
        if (!TurnedInFile) {
            const QString Why = FArchivePath.isEmpty() && !Shown ? ChangedMeanwhileText()
                                : FArchivePath.isEmpty() && !LastSaveFailure().isEmpty()
                                    ? LastSaveFailure()
                                    : PictureTooBigText(FLoadFacts.FullWidth, FLoadFacts.FullHeight);
            ShowInfoBox(Why);
            return;
        }
    }
    // What is on the screen turns, a copy reduced for it included; a save
    // reads the whole picture from the file.
    ImageCC1->BeginUpdate();
    if (B) {
        FTurnTags.append(Tag);
        TurnBitmapByKind(*B, Tag);
    }
    if (Tag == 1 || Tag == 3) {
        ImageCC1->SetSrcImgWidth(FPicHeight);
        std::swap(FPicWidth, FPicHeight);
    }
    ImageCC1->EndUpdate();
    ImageCC1->PictureChanged();
    RefreshView(true);
    if (FArchivePath.isEmpty()) {
        // The file is turned only while it is the one shown; else the turn
        // stays on screen as an edit.
        if (!TurnedInFile &&
            (!Jpeg || !(TFileStamp::Of(FCurrentFile) == FLoadedStamp) || !LosslessJpegTurn(FCurrentFile, Tag))) {
            FModified = true;
        } else {
            FTurnTags.clear(); // turned in the file itself
            ShownFileWritten();
        }
    }
    if (Banner)
        Banner->RefreshCurrent();
}

void TfmView::MenuClickSetWallPaper(int Tag)
{
    auto *B = dynamic_cast<TBitmap *>(ImageCC1->Picture().Graphic());
    if (!B || FFrameCount != 1)
        return;
    QSize Screen(1024, 768);
    if (const QScreen *S = QGuiApplication::primaryScreen())
        Screen = S->size();
    int W = 0, H = 0;
    const bool Sized = Tag == 2 ? FillBoxSize(*B, Screen.width(), Screen.height(), W, H)
                                : FitPictureSizeDown(*B, Screen.width(), Screen.height(), W, H);
    const QString Folder = AnsiToWide(FolderText(FolderData.WindowsFolder));
    const QString File = QDir(Folder.isEmpty() ? ProgramFolder() : Folder).absoluteFilePath(QStringLiteral("OvixWallPaper.bmp"));
    bool Written = false;
    try {
        TBitmap Wall;
        Wall.Assign(*B);
        if (Sized && W > 0 && H > 0 && (W != B->Width() || H != B->Height()))
            ResizeBitmapInPlace(Wall, W, H, 6);
        QDir().mkpath(QFileInfo(File).absolutePath());
        Wall.SaveToFile(File);
        Written = QFileInfo::exists(File);
    } catch (...) {
        Written = false;
    }
    if (!Written) {
        ShowInfoBox(QStringLiteral("设置壁纸或Windows登录背景时出现错误：无法复制图片到系统目录！"));
        return;
    }
    // Written; the desktop may still not take it.
    if (!SetUserWallpaper(true, File, File, Tag))
        ShowInfoBox(WallpaperNotAppliedText(File));
}

void TfmView::MenuCancelWallPaperClick() { SetUserWallpaper(true, QString(), QString(), 1); }
