// Names GBK cannot hold (Korean, German umlauts, an emoji, a folder named so):
// every file command acts on the user's own file under its own name, whatever
// path form the windows hand it, and no alias path reaches a folder of the user
// or a settings file.
#include "tests/startup/OvixStartFixture.h"

#include "animation/ui/uAlbumExe.h"
#include "animation/ui/uGifSlide.h"
#include "batch/ui/uPrintOutput.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uShellFolderTree.h"
#include "decorate/ui/uAddFrame.h"
#include "decorate/ui/uAddStamp.h"
#include "batch/uBatchRunner.h"
#include "batch/ui/uBatchOperate.h"
#include "browser/uMainStart.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/VirtualExplorerTree.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/MyZyImage.h"
#include "platform/files/ShellItems.h"
#include "platform/forms/TForm.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uZyDllLib.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/FileDialogPick.h"
#include "tests/core/dialog_support.h"
#include "viewer/uUndoList.h"
#include "tests/common/SettleEvents.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>

namespace startup_test_real_names {

namespace {

// The names of the table: Korean, German with umlauts, an emoji.
const QStringList Names = {QStringLiteral("사진.jpg"), QStringLiteral("Größe.png"),
                           QStringLiteral("\U0001F338flower.jpg")};

QByteArray Bytes(const QString &Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

class RealNames : public OvixStart {
protected:
    void BeforeServices() override
    {
        // The aliases and the trash live in the test's own folders.
        FSavedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Dir.path() + "/cache"));
        Src = Dir.path() + QStringLiteral("/home/사진첩");
        Dst = Dir.path() + QStringLiteral("/home/Größe Ordner");
        QDir().mkpath(Src);
        QDir().mkpath(Dst);
        int Shade = 0;
        for (const QString &Name : Names) {
            TBitmap Picture;
            Picture.SetPixelFormat(pf24bit);
            Picture.SetSize(12, 8);
            Picture.Canvas().Brush.Color = TColor(0x102030 * ++Shade);
            Picture.Canvas().FillRect(QRect(0, 0, 12, 8));
            ASSERT_TRUE(SavePictureFile(Picture, Src + "/" + Name, 0, QString(), 5, 0, 0));
            Original[Name] = Bytes(Src + "/" + Name);
        }
        SetTrashMove([this](const QString &Path) {
            Trashed << Path;
            return QFile::remove(Path);
        });
    }
    void TearDown() override
    {
        SetTrashMove({});
        TForm::SetModalHook({});
        OvixStart::TearDown();
        if (FSavedCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", FSavedCache);
    }

    // A path as the windows hand it to the file routines.
    static QString Handed(const QString &Path) { return AnsiToWide(WideToAnsiPath(Path)); }
    QString Aliases() const { return Dir.path() + "/cache/Varnel/Names"; }
    // An edit of the view window's picture: a 2 x 2 corner in Color, undoable.
    void MarkShownPicture(TColor Color)
    {
        TBitmap &Shown = View->Image1->Picture().Bitmap();
        Shown.Canvas().Brush.Color = Color;
        Shown.Canvas().FillRect(QRect(0, 0, 2, 2));
        PushUndoStep(View->UndoList, Shown, 0);
    }
    // Save as through the program's own save dialog, typing Typed; the folder
    // it opened in, and the name it proposed (Proposed).
    QString SaveAsTyping(const QString &Typed, QString *Proposed = nullptr)
    {
        QString OpenedIn;
        View->SaveDialog = nullptr;
        TForm::SetModalHook([&](TForm &Form) {
            auto *Dialog = qobject_cast<TfmSavePrompt *>(&Form);
            if (!Dialog)
                return int(mrCancel);
            OpenedIn = Dialog->FolderPath();
            if (Proposed)
                *Proposed = Dialog->bsFileName->text();
            Dialog->bsFileName->setText(Typed);
            Dialog->bsBtnOK->click();
            return int(mrCancel);
        });
        View->MenuSaveAsClick(View->MenuSave);
        TForm::SetModalHook({});
        return OpenedIn;
    }

    void ExpectRealFile(const QString &Folder, const QString &Name, const QByteArray &Data)
    {
        const QFileInfo Info(Folder + "/" + Name);
        EXPECT_TRUE(Info.isFile() && !Info.isSymLink()) << Info.filePath().toStdString();
        EXPECT_EQ(Bytes(Info.filePath()), Data) << Info.filePath().toStdString();
    }
    // No link, no alias-looking name in the user's folders.
    void ExpectNoLinks()
    {
        QDirIterator It(Dir.path() + "/home", QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QFileInfo Info(It.next());
            EXPECT_FALSE(Info.isSymLink()) << Info.filePath().toStdString();
            EXPECT_FALSE(QFileInfo(Aliases() + "/" + Info.fileName()).isSymLink()) << Info.filePath().toStdString();
        }
    }
    // No settings file names an alias or a lossy '?' form of a path.
    void ExpectNoAliasInSettings()
    {
        QDirIterator It(Dir.path(), QDir::Files, QDirIterator::Subdirectories);
        int Checked = 0;
        while (It.hasNext()) {
            const QString Path = It.next();
            if (Path.startsWith(Dir.path() + "/cache/") || Path.startsWith(Dir.path() + "/home/") ||
                !(Path.endsWith(".ini") || Path.startsWith(Dir.path() + "/registry")))
                continue;
            ++Checked;
            const QByteArray Text = Bytes(Path);
            EXPECT_FALSE(Text.contains("Varnel/Names") || Text.contains("ovix-names-")) << Path.toStdString();
            EXPECT_FALSE(Text.contains(QByteArray::fromStdString(WideToAnsi(Src)))) << Path.toStdString();
            EXPECT_FALSE(Text.contains(QByteArray::fromStdString(WideToAnsi(Dst)))) << Path.toStdString();
        }
        EXPECT_GT(Checked, 0);
    }
    // The next folder dialog chooses Folder.
    static void ChooseFolder(const QString &Folder)
    {
        WhenModal([Folder](QWidget *W) {
            auto *Box = qobject_cast<QFileDialog *>(W);
            ASSERT_NE(Box, nullptr);
            TypeIntoFileDialog(Box, Folder);
            static_cast<QDialog *>(Box)->accept();
        });
    }
    void SelectInList(const QString &Name)
    {
        TVirtualExplorerListviewEx *List = Main->MyFileLB;
        List->ClearSelection();
        for (int I = 0; I < List->RootChildCount(); ++I)
            if (List->GetChildByIndex(I)->NS.NameInFolder == Name)
                List->SetSelected(List->GetChildByIndex(I), true);
        List->SyncSelection(true);
        Settle();
    }
    void Trigger(const char *Name)
    {
        auto *Action = Main->findChild<QAction *>(Name);
        ASSERT_NE(Action, nullptr) << Name;
        Action->trigger();
        Settle();
    }
    // The stored text of a setting as the file holds it.
    QByteArray Stored(const QString &IniName, const char *Key)
    {
        for (const QByteArray &Line : Bytes(Dir.path() + "/" + IniName).split('\n'))
            if (Line.startsWith(QByteArray(Key) + "="))
                return Line.mid(qsizetype(qstrlen(Key)) + 1).trimmed();
        return QByteArray();
    }

    QString Src, Dst;
    std::map<QString, QByteArray> Original;
    QStringList Trashed;
    QByteArray FSavedCache;
};

} // namespace

TEST_F(RealNames, CopyMoveAndTrash)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    ASSERT_TRUE(Main->VET->BrowseTo(Src));
    Settle();
    const QString MovedTo = Dst + QStringLiteral("/Ünïcödé");
    QDir().mkpath(MovedTo);
    for (const QString &Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        // 复制到 and 移至, as the main window runs them.
        SelectInList(Name);
        ChooseFolder(Dst);
        Trigger("fu1");
        ExpectRealFile(Dst, Name, Original[Name]);
        ExpectRealFile(Src, Name, Original[Name]);
        Main->MenuRefreshClick(nullptr);
        Settle();
        SelectInList(Name);
        ChooseFolder(MovedTo);
        Trigger("N129");
        ExpectRealFile(MovedTo, Name, Original[Name]);
        EXPECT_FALSE(QFileInfo::exists(Src + "/" + Name));
        Main->MenuRefreshClick(nullptr);
        Settle();
        // To the trash, handed over as the windows hand names.
        EXPECT_TRUE(ShellDeleteFile(Handed(Dst + "/" + Name), true));
        EXPECT_EQ(Trashed.value(Trashed.size() - 1), Dst + "/" + Name);
        EXPECT_FALSE(QFileInfo::exists(Dst + "/" + Name));
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    ExpectNoLinks();
    // The folder dialog remembers the real folder.
    EXPECT_EQ(Stored("Ovix2.ini", "LastSel"), "utf8:" + MovedTo.toUtf8());
    Main->close();
    ExpectNoAliasInSettings();
}

TEST_F(RealNames, RenameInTheFileList)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    ASSERT_TRUE(Main->VET->BrowseTo(Src));
    Settle();
    TVirtualExplorerListviewEx *List = Main->MyFileLB;
    for (const QString &Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        TExplorerNode *Node = nullptr;
        for (int I = 0; I < List->RootChildCount(); ++I)
            if (List->GetChildByIndex(I)->NS.NameInFolder == Name)
                Node = List->GetChildByIndex(I);
        ASSERT_NE(Node, nullptr);
        const QString NewName = QStringLiteral("Ärger ") + Name;
        ASSERT_TRUE(List->RenameNode(Node, NewName));
        ExpectRealFile(Src, NewName, Original[Name]);
        EXPECT_FALSE(QFileInfo::exists(Src + "/" + Name));
        Settle();
    }
    ExpectNoLinks();
}

TEST_F(RealNames, SaveOverSaveAsAndTheRememberedFolder)
{
    for (const QString &Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        ASSERT_TRUE(View->ShowViewWindow(-1, Handed(Src + "/" + Name)));
        EXPECT_EQ(MyViewContent.ViewInfo.FileName, Src + "/" + Name);
        // Save as, through the program's own save dialog: it opens in the
        // picture's folder and writes the name typed.
        MarkShownPicture(clWhite);
        const QString Typed = QStringLiteral("Kopie ") + Name;
        EXPECT_EQ(SaveAsTyping(Typed), Src);
        const QFileInfo Saved(Src + "/" + Typed);
        ASSERT_TRUE(Saved.isFile() && !Saved.isSymLink());
        TBitmap Back;
        ASSERT_TRUE(LoadPictureFile(Back, Saved.filePath(), 1));
        EXPECT_EQ(Back.Canvas().Pixels(0, 0) & 0xF0F0F0, TColor(0xF0F0F0));
        // Saved over: the file itself is replaced, not a link to it.
        ASSERT_TRUE(View->ShowViewWindow(-1, Handed(Src + "/" + Name)));
        MarkShownPicture(clBlack);
        FakeLibraryAnswer(1);
        View->MenuSaveClick();
        FakeLibraryAnswer(0);
        const QFileInfo Over(Src + "/" + Name);
        EXPECT_TRUE(Over.isFile() && !Over.isSymLink());
        EXPECT_NE(Bytes(Over.filePath()), Original[Name]);
        EXPECT_FALSE(MyViewContent.Modified);
    }
    // The remembered folder is the real one, and the next dialog opens there.
    EXPECT_EQ(Stored("OvixSetup.ini", "Path"), "utf8:" + Src.toUtf8());
    {
        TfmSavePrompt Again;
        Again.Setup(nullptr, QString(), QString(), SavePictureFilter, QString(), false, false, 1);
        EXPECT_EQ(Again.FolderPath(), Src);
    }
    ExpectNoLinks();
    ExpectNoAliasInSettings();
}

TEST_F(RealNames, BatchConvertAndItsOutputFolder)
{
    // The output folder box, stored and read back as the batch window does.
    {
        TfmBatchOperate Form;
        Form.EditDesPath->setText(Dst);
        Form.rbFreePath->setChecked(true);
        TmhQuickIni Ini(Dir.path() + "/Ovix2.ini");
        Form.WriteSettings(Ini);
    }
    EXPECT_EQ(Stored("Ovix2.ini", "SaveTo"), "utf8:" + Dst.toUtf8());
    TfmBatchOperate Form;
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix2.ini");
        Form.ReadSettings(Ini);
    }
    EXPECT_EQ(Form.EditDesPath->text(), Dst);

    TBatchRunner Runner;
    Runner.Threads = 1;
    Runner.Info.SaveToSelf = 0;
    Runner.Info.SaveTo = Form.EditDesPath->text();
    for (const QString &Name : Names)
        Runner.Files << Handed(Src + "/" + Name);
    Runner.Actions = {QStringLiteral("t=38")};
    const TBatchReport Report = Runner.Run();
    EXPECT_EQ(Report.Saved, int(Names.size()));
    for (int I = 0; I < Names.size(); ++I) {
        SCOPED_TRACE(Names[I].toStdString());
        const QString Stem = QFileInfo(Names[I]).completeBaseName();
        EXPECT_EQ(QFileInfo(Report.Outputs.value(I)).absolutePath(), Dst);
        EXPECT_TRUE(QFileInfo(Report.Outputs.value(I)).fileName().startsWith(Stem));
        const QFileInfo Out(Report.Outputs.value(I));
        EXPECT_TRUE(Out.isFile() && !Out.isSymLink());
        TBitmap Back;
        EXPECT_TRUE(LoadPictureFile(Back, Out.filePath(), 1));
        EXPECT_EQ(Back.Width(), 12);
    }
    ExpectNoLinks();
    ExpectNoAliasInSettings();
}

TEST_F(RealNames, VideoOutputNameAndMailAttachment)
{
    // The video album's job names the real output file and real pictures.
    const QString Out = Dst + QStringLiteral("/Ausgabe_ö/video_ö.avi");
    QDir().mkpath(QFileInfo(Out).absolutePath());
    TAlbumJob Job;
    Job.Kind = 2;
    Job.OutFile = Out;
    Job.Size = QSize(64, 48);
    for (const QString &Name : Names)
        Job.Images << Src + "/" + Name;
    const QString JobFile = Dir.path() + "/OvixAlbum.ini";
    WriteAlbumJob(JobFile, Job);
    {
        TmhQuickIni Ini(JobFile);
        EXPECT_EQ(AnsiToWide(Ini.ReadString("Common", "OutFile", "")), Out);
        for (int I = 0; I < Names.size(); ++I)
            EXPECT_EQ(AnsiToWide(Ini.ReadString("Image", Format(AnsiString("Img%d"), {I + 1}), "")),
                      Src + "/" + Names[I]);
    }
    EXPECT_EQ(Stored("OvixAlbum.ini", "OutFile"), "utf8:" + Out.toUtf8());
    // Writing through the name the video writer is handed makes the real file.
    {
        QFile Video(AnsiToWideRaw(WideToAnsiPath(Out)));
        ASSERT_TRUE(Video.open(QIODevice::WriteOnly));
        Video.write("RIFF");
    }
    ExpectRealFile(QFileInfo(Out).absolutePath(), QFileInfo(Out).fileName(), "RIFF");

    // 发送邮件 of the original, as both windows hand it to the library: the
    // library reads its ANSI argument as every ANSI path is read.
    for (const QString &Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        DllSendEmail(WideToAnsiPath(Src + "/" + Name));
        QString Attached;
        for (const QString &Line : FakeLibraryLog().split('\n'))
            if (Line.startsWith("SendEmail "))
                Attached = Line.mid(10);
        const QString Real = AnsiToWide(WideToAnsi(Attached));
        EXPECT_EQ(Real, Src + "/" + Name);
        EXPECT_EQ(QFileInfo(Real).fileName(), Name);
    }
    ExpectNoLinks();
    ExpectNoAliasInSettings();
}

TEST_F(RealNames, SecondStartHandsTheRealNameOver)
{
    Main->show();
    for (const QString &Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        const QString File = Src + "/" + Name;
        QList<QByteArray> Sent;
        const TWindowSend Window = [&](const QByteArray &Text) -> std::optional<int> {
            Sent << Text;
            return Main->WMCopyData(Text);
        };
        // From the command line, or an alias path another part handed on.
        for (const QString &Given : {File, AnsiToWideRaw(WideToAnsiPath(File))}) {
            Sent.clear();
            const TStartCommand Command = ParseCommandLine({Given});
            EXPECT_EQ(Command.StartPath, File);
            EXPECT_TRUE(HandOverToRunningInstance(Command.StartPath, Command.ArgCount, {Window}));
            ASSERT_EQ(Sent.size(), 1);
            EXPECT_EQ(Sent[0], "utf8:" + File.toUtf8());
            Settle();
            EXPECT_EQ(MyViewContent.ViewInfo.FileName, File);
            View->close();
            Settle();
        }
    }
    // A picture in the folder beside the browser cache is no web picture.
    const QString Cache = AnsiToWide(FolderText(FolderData.BrowserCacheFolder));
    if (!Cache.isEmpty()) {
        EXPECT_FALSE(IsInInternetCache(QFileInfo(Cache).absolutePath() + "/Names/0123456789abcdef.jpg", false));
    }
    ExpectNoLinks();
}

TEST_F(RealNames, DropsOntoTheListAndTheFolderTree)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    const QString MovedTo = Dst + QStringLiteral("/Ünïcödé");
    QDir().mkpath(MovedTo);
    // Ctrl copies onto the free space of the list showing the target; Shift moves
    // onto the tree's folder.
    auto Drop = [](QWidget *Onto, QPoint At, const QStringList &Files, Qt::KeyboardModifiers Keys) {
        std::unique_ptr<QMimeData> Data(MakeFileMimeData(Files, false));
        const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent Enter(At, Actions, Data.get(), Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Onto, &Enter);
        QDragMoveEvent Move(At, Actions, Data.get(), Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Onto, &Move);
        QDropEvent Event(At, Actions, Data.get(), Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Onto, &Event);
        return Event.isAccepted();
    };
    for (const QString &Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        ASSERT_TRUE(Main->VET->BrowseTo(Dst));
        Settle();
        ASSERT_EQ(Main->MyFileLB->RootFolder(), Dst);
        QWidget *List = Main->MyFileLB->ListView()->viewport();
        EXPECT_TRUE(Drop(List, QPoint(List->width() - 3, List->height() - 3), {Src + "/" + Name}, Qt::ControlModifier));
        ExpectRealFile(Dst, Name, Original[Name]);
        ExpectRealFile(Src, Name, Original[Name]);
        ASSERT_TRUE(Main->VET->BrowseTo(MovedTo));
        Settle();
        const QPoint OnFolder = Main->VET->visualRect(Main->VET->currentIndex()).center();
        EXPECT_TRUE(Drop(Main->VET->viewport(), OnFolder, {Dst + "/" + Name}, Qt::ShiftModifier));
        ExpectRealFile(MovedTo, Name, Original[Name]);
        EXPECT_FALSE(QFileInfo::exists(Dst + "/" + Name));
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    ExpectNoLinks();
    Main->close();
    ExpectNoAliasInSettings();
}

TEST_F(RealNames, SlideAnimationListsAndSavesRealNames)
{
    TfmGifSlide Slide;
    QString Memo;
    TForm::SetModalHook([&](TForm &Form) {
        auto *Select = qobject_cast<TfmFileSelect *>(&Form);
        if (!Select)
            return int(mrCancel);
        Select->VET->SelectPath(Src);
        Select->MyFileLB->BrowseTo(Src);
        for (int I = 0; I < Select->MyFileLB->RootChildCount(); ++I)
            Select->MyFileLB->GetChildByIndex(I)->Checked = true;
        if (auto *Text = Select->findChild<QPlainTextEdit *>(QStringLiteral("MemoSelect")))
            Memo = Text->toPlainText();
        return int(mrOk);
    });
    Slide.tBtnAddClick();
    TForm::SetModalHook({});
    EXPECT_FALSE(Memo.contains(QStringLiteral("Names/"))) << Memo.toStdString();
    QStringList Listed;
    for (int I = 0; I < Slide.lvImageList->topLevelItemCount(); ++I)
        for (int Col = 0; Col < Slide.lvImageList->columnCount(); ++Col)
            Listed << Slide.lvImageList->topLevelItem(I)->text(Col);
    for (const QString &Name : Names)
        EXPECT_TRUE(Listed.contains(Src + "/" + Name)) << Listed.join('|').toStdString();
    EXPECT_FALSE(Listed.join('|').contains(QStringLiteral("Names/"))) << Listed.join('|').toStdString();

    // Saved under the typed name in the folder outside GBK.
    const QString Out = Dst + QStringLiteral("/동영상 Größe.gif");
    TForm::SetModalHook([&](TForm &Form) {
        auto *Dialog = qobject_cast<TfmSavePrompt *>(&Form);
        if (!Dialog)
            return int(mrCancel);
        Dialog->bsFileName->setText(Out);
        Dialog->bsBtnOK->click();
        return int(mrCancel);
    });
    Slide.BtnSaveClick();
    TForm::SetModalHook({});
    const QFileInfo Saved(Out);
    ASSERT_TRUE(Saved.isFile() && !Saved.isSymLink());
    EXPECT_TRUE(Bytes(Out).startsWith("GIF8"));
    ExpectNoLinks();
    ExpectNoAliasInSettings();
}

TEST_F(RealNames, FramesAndStampsThenSaveAndSaveAs)
{
    for (const QString &Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        ASSERT_TRUE(View->ShowViewWindow(-1, Handed(Src + "/" + Name)));
        // A frame, then a stamp, each taken with OK.
        QString StampFile;
        auto TakeOK = [&](TForm &Form) {
            if (auto *Frame = qobject_cast<TfmAddFrame *>(&Form)) {
                Frame->BtnOKClick();
                return Frame->ModalResult();
            }
            if (auto *Stamp = dynamic_cast<TfmAddStamp *>(&Form)) {
                StampFile = Stamp->Composer.PictureFile;
                Stamp->BtnOKClick();
                return Stamp->ModalResult();
            }
            return int(mrCancel);
        };
        TForm::SetModalHook(TakeOK);
        View->MenuAddFrameClick(View->findChild<QAction *>(QStringLiteral("tBtnAddFrame")));
        View->MenuStampClick(0);
        TForm::SetModalHook({});
        EXPECT_EQ(StampFile, Src + "/" + Name);
        EXPECT_EQ(MyViewContent.ViewInfo.FileName, Src + "/" + Name);
        MarkShownPicture(clWhite);
        // Save as into the other folder outside GBK, under the shown name.
        QString Proposed;
        const QString OpenedIn = SaveAsTyping(Dst + "/" + Name, &Proposed);
        EXPECT_TRUE(Proposed.startsWith(QFileInfo(Name).completeBaseName())) << Proposed.toStdString();
        EXPECT_FALSE(OpenedIn.contains(QStringLiteral("Names"))) << OpenedIn.toStdString();
        const QFileInfo Saved(Dst + "/" + Name);
        ASSERT_TRUE(Saved.isFile() && !Saved.isSymLink());
        TBitmap Back;
        ASSERT_TRUE(LoadPictureFile(Back, Saved.filePath(), 1));
        EXPECT_EQ(Back.Canvas().Pixels(0, 0) & 0xF0F0F0, TColor(0xF0F0F0));
        // Saved over the original after another stamp.
        ASSERT_TRUE(View->ShowViewWindow(-1, Handed(Src + "/" + Name)));
        TForm::SetModalHook(TakeOK);
        View->MenuStampClick(0);
        TForm::SetModalHook({});
        MarkShownPicture(clBlack);
        FakeLibraryAnswer(1);
        View->MenuSaveClick();
        FakeLibraryAnswer(0);
        ExpectRealFile(Src, Name, Bytes(Src + "/" + Name));
        EXPECT_NE(Bytes(Src + "/" + Name), Original[Name]);
    }
    ExpectNoLinks();
    ExpectNoAliasInSettings();
}

TEST_F(RealNames, PhotoLabExportNamesItsFolder)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    ASSERT_TRUE(Main->VET->BrowseTo(Src));
    Settle();
    Main->MyFileLB->ClearSelection();
    for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
        Main->MyFileLB->SetSelected(Main->MyFileLB->GetChildByIndex(I), true);
    Main->MyFileLB->SyncSelection(true);
    Settle();
    QStringList Listed;
    TForm::SetModalHook([&](TForm &Form) {
        auto *Lab = qobject_cast<TfmPrintOutput *>(&Form);
        if (!Lab)
            return int(mrCancel);
        for (int I = 0; I < Lab->lvFile->topLevelItemCount(); ++I)
            Listed << Lab->lvFile->topLevelItem(I)->text(TfmPrintOutput::colFile);
        Lab->ChooseFolder = [this](const QString &, const QString &, QString &Folder) {
            Folder = Dst;
            return true;
        };
        Lab->ExportClick();
        return int(mrCancel);
    });
    Main->MenuPrintOutputClick();
    TForm::SetModalHook({});
    QStringList Expected;
    for (const QString &Name : Names)
        Expected << Src + "/" + Name;
    Expected.sort();
    Listed.sort();
    EXPECT_EQ(Listed, Expected);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().endsWith(QStringLiteral("导出路径：") + Dst)) << Boxes.last().toStdString();
    EXPECT_FALSE(Boxes.join('\n').contains(QStringLiteral("Names"))) << Boxes.join('\n').toStdString();
    for (int N = 1; N <= Names.size(); ++N) {
        const QString Out = Dst + QStringLiteral("/冲印照片%1.jpg").arg(N, 3, 10, QLatin1Char('0'));
        const QFileInfo Info(Out);
        EXPECT_TRUE(Info.isFile() && !Info.isSymLink()) << Out.toStdString();
        EXPECT_TRUE(Bytes(Out).startsWith("\xFF\xD8"));
    }
    EXPECT_TRUE(Bytes(Dst + "/Ovix Readme.txt").contains("冲印照片001.jpg"));
    ExpectNoLinks();
    Main->close();
    ExpectNoAliasInSettings();
}

} // namespace startup_test_real_names
