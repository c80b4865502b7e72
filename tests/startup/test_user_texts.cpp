// Texts the user types in any script (Korean, German with umlauts, an emoji): each
// window keeps them in its settings, gives them back after a restart, and the
// command that uses them writes the names typed. A batch writes every shipped
// scheme into a folder GBK cannot name.
#include "tests/startup/OvixStartFixture.h"

#include "batch/uBatchAction.h"
#include "batch/uBatchRunner.h"
#include "batch/ui/uBatchRename.h"
#include "browser/uMain.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/VirtualExplorerTree.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "decorate/ui/uAddStamp.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/SettleEvents.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QThread>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QPlainTextEdit>

namespace startup_test_user_texts {

namespace {

// What a new user typed: Korean, German with umlauts, an emoji.
const QStringList Texts = {QStringLiteral("여행_"), QStringLiteral("Größe_"), QStringLiteral("🌸_")};

QByteArray Bytes(const QString &Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WritePicture(const QString &File, int Shade)
{
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(12, 8);
    Picture.Canvas().Brush.Color = TColor(0x102030 * Shade);
    Picture.Canvas().FillRect(QRect(0, 0, 12, 8));
    QDir().mkpath(QFileInfo(File).absolutePath());
    ASSERT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0)) << File.toStdString();
}

class UserTexts : public OvixStart {
protected:
    void BeforeServices() override
    {
        if (!FCacheSet) {
            FCacheSet = true;
            FSavedCache = qgetenv("XDG_CACHE_HOME");
            qputenv("XDG_CACHE_HOME", QFile::encodeName(Dir.path() + "/cache"));
        }
        Home = Dir.path() + QStringLiteral("/home");
        QDir().mkpath(Home);
    }
    void TearDown() override
    {
        TForm::SetModalHook({});
        OvixStart::TearDown();
        if (FSavedCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", FSavedCache);
    }
    // The program ends as the user closes it and starts again on the same folders.
    void Restart()
    {
        TForm::SetModalHook({});
        Main->close();
        Settle();
        ShutDownOvix(*Main, true);
        OvixStart::TearDown();
        // The program folder stays; its library is put in place again.
        QFile::remove(Dir.path() + "/dll/OvixLib.so");
        OvixStart::SetUp();
        ASSERT_TRUE(Main);
    }
    // The stored value of Key in whichever settings file of the program holds it.
    QByteArray Stored(const char *Key)
    {
        QDirIterator It(Dir.path(), {QStringLiteral("*.ini")}, QDir::Files);
        while (It.hasNext())
            for (const QByteArray &Line : Bytes(It.next()).split('\n'))
                if (Line.startsWith(QByteArray(Key) + "="))
                    return Line.mid(qsizetype(qstrlen(Key)) + 1).trimmed();
        return QByteArray();
    }
    void ShowFolder(const QString &Folder)
    {
        Main->show();
        Main->PageFolder->setCurrentIndex(0);
        ASSERT_TRUE(Main->VET->BrowseTo(Folder));
        // The list fills in the background: all of the folder's files are listed
        // before they are selected (bounded, for a loaded machine).
        const int Files = int(QDir(Folder).entryList(QDir::Files).size());
        const QDeadlineTimer Bound(10000);
        do
            Settle();
        while (Main->MyFileLB->RootChildCount() < Files && !Bound.hasExpired());
        Main->MyFileLB->SelectAll();
        Main->MyFileLB->SyncSelection(true);
        Settle();
    }
    // 批量更名 on the files of Folder; Edit sets the window up before "开始更名".
    void Rename(const QString &Folder, const std::function<void(TfmBatchRename &)> &Edit)
    {
        ShowFolder(Folder);
        bool Shown = false;
        TForm::SetModalHook([&](TForm &Form) {
            auto *R = qobject_cast<TfmBatchRename *>(&Form);
            if (!R)
                return int(mrCancel);
            Shown = true;
            Edit(*R);
            R->RecomputeNames();
            R->BtnOKClick();
            return R->ModalResult();
        });
        Main->MenuBatchRenameClick();
        TForm::SetModalHook({});
        EXPECT_TRUE(Shown);
    }

    QString Home;
    bool FCacheSet = false;
    QByteArray FSavedCache;
};

} // namespace

// 批量更名: the texts of the simple scheme and the template come back after a
// restart and name the next files.
TEST_F(UserTexts, BatchRenameTextsAndTemplates)
{
    for (int K = 0; K < Texts.size(); ++K) {
        const QString T = Texts[K];
        SCOPED_TRACE(T.toStdString());
        const QString First = Home + QStringLiteral("/rename%1a").arg(K), Next = Home + QStringLiteral("/rename%1b").arg(K);
        WritePicture(First + "/a.jpg", 1);
        WritePicture(Next + "/b.jpg", 2);
        const QByteArray B = Bytes(Next + "/b.jpg");
        Rename(First, [&](TfmBatchRename &R) {
            R.rbEasyProj->setChecked(true);
            R.SetMode(2);
            R.EditAddText1->setText(T);
            R.EditAddText2->setText(T);
            R.EditReplace1->setText(T);
            R.EditReplace2->setText(T);
            R.EditDiv->setText(T.left(T.at(0).isHighSurrogate() ? 2 : 1));
        });
        EXPECT_TRUE(QFileInfo(First + "/" + T + "0001" + T + ".jpg").isFile());
        // By template: the template is kept in the list.
        Rename(First, [&](TfmBatchRename &R) {
            R.rbSelfProj->setChecked(true);
            R.cbTemplate->setEditText(T + "#");
        });
        EXPECT_TRUE(QFileInfo(First + "/" + T + "0001.jpg").isFile());
        EXPECT_EQ(Stored("AddText1"), "utf8:" + T.toUtf8());

        Restart();
        Rename(Next, [&](TfmBatchRename &R) {
            EXPECT_EQ(R.EditAddText1->text(), T);
            EXPECT_EQ(R.EditAddText2->text(), T);
            EXPECT_EQ(R.EditReplace1->text(), T);
            EXPECT_EQ(R.EditReplace2->text(), T);
            EXPECT_EQ(R.EditDiv->text(), T.left(T.at(0).isHighSurrogate() ? 2 : 1));
            EXPECT_TRUE(R.Templates().contains(T + "#")) << R.Templates().join('|').toStdString();
            R.rbEasyProj->setChecked(true);
            R.SetMode(2);
        });
        const QString Renamed = Next + "/" + T + "0001" + T + ".jpg";
        EXPECT_TRUE(QFileInfo(Renamed).isFile());
        EXPECT_EQ(Bytes(Renamed), B);
    }
}

// Local search: the name text comes back after a restart and finds the file.
TEST_F(UserTexts, LocalSearchText)
{
    const QString Folder = Home + QStringLiteral("/사진첩");
    for (int K = 0; K < Texts.size(); ++K)
        WritePicture(Folder + "/x" + Texts[K] + "y.jpg", K + 1);
    WritePicture(Folder + "/other.jpg", 5);
    for (const QString &T : Texts) {
        SCOPED_TRACE(T.toStdString());
        Main->show();
        Main->PageFolder->setCurrentIndex(1);
        Settle();
        Main->rgSearchTypeLocal->setChecked(true);
        Main->clbSearchFolder->clear();
        Main->AddSearchFolder(Folder);
        Main->EditSearchFilename->setText(T);
        Restart();
        Main->show();
        Main->PageFolder->setCurrentIndex(1);
        Settle();
        EXPECT_EQ(Main->EditSearchFilename->text(), T);
        EXPECT_TRUE(Main->rgSearchTypeLocal->isChecked());
        ASSERT_EQ(Main->clbSearchFolder->count(), 1);
        EXPECT_EQ(Main->clbSearchFolder->item(0)->text(), Folder);
        Boxes.clear();
        Main->btnSearchBeginClick();
        // The search runs on its own thread; a loaded machine may take a while.
        QDeadlineTimer Until(120000);
        while (GetTag(Main->btnSearchBegin) != 0 && !Until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        ASSERT_EQ(GetTag(Main->btnSearchBegin), 0);
        QStringList Found;
        for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
            Found << Main->MyFileLB->GetChildByIndex(I)->NS.FullPath;
        EXPECT_EQ(Found, QStringList({Folder + "/x" + T + "y.jpg"}));
    }
}

// The text tool: a texture named outside GBK stays in the list after a restart.
TEST_F(UserTexts, TextToolTexture)
{
    for (int K = 0; K < Texts.size(); ++K) {
        const QString T = Texts[K];
        SCOPED_TRACE(T.toStdString());
        const QString Texture = Home + QStringLiteral("/纹理 ") + T + "/" + T + QStringLiteral("纹理.png");
        WritePicture(Texture, K + 1);
        ShowSmallPicture();
        // "文字": the text typed, drawn with the texture added to the list.
        TForm::SetModalHook([&](TForm &Form) {
            auto *Stamp = dynamic_cast<TfmAddStamp *>(&Form);
            if (!Stamp)
                return int(mrCancel);
            Stamp->FirstActivate();
            Stamp->MemoWord->setPlainText(T);
            Stamp->FillTextureList();
            new QListWidgetItem(QStringLiteral("<%1>").arg(QFileInfo(Texture).completeBaseName()), Stamp->lvTexture);
            Stamp->TextureFiles << Texture;
            Stamp->lvTexture->setCurrentRow(Stamp->lvTexture->count() - 1);
            Stamp->BtnOKClick();
            return Stamp->ModalResult();
        });
        View->MenuStampClick(10);
        TForm::SetModalHook({});
        // Each texture added stays listed: this one is the K+1th of the user's own.
        EXPECT_EQ(Stored(QStringLiteral("seWL%1").arg(K + 1).toLatin1().constData()), "utf8:" + Texture.toUtf8());

        Restart();
        ShowSmallPicture();
        QStringList Listed, Files;
        TForm::SetModalHook([&](TForm &Form) {
            auto *Stamp = dynamic_cast<TfmAddStamp *>(&Form);
            if (!Stamp)
                return int(mrCancel);
            Stamp->FillTextureList();
            for (int I = 0; I < Stamp->lvTexture->count(); ++I)
                Listed << Stamp->lvTexture->item(I)->text();
            Files = Stamp->TextureFiles;
            return int(mrCancel);
        });
        View->MenuStampClick(10);
        TForm::SetModalHook({});
        EXPECT_TRUE(Files.contains(Texture)) << Files.join('|').toStdString();
        EXPECT_TRUE(Listed.contains("<" + QFileInfo(Texture).completeBaseName() + ">")) << Listed.join('|').toStdString();
    }
}

// Every shipped scheme (network share ends with the JPEG size limit) writes each
// picture into a folder GBK cannot name, under the picture's own name.
TEST_F(UserTexts, EverySchemeIntoAFolderOutsideGbk)
{
    const QString Src = Home + QStringLiteral("/사진첩"), Dst = Home + QStringLiteral("/批量_🌸_한글");
    const QStringList Names = {QStringLiteral("사진.jpg"), QStringLiteral("Größe.png"), QStringLiteral("🌸flower.jpg")};
    for (int I = 0; I < Names.size(); ++I)
        WritePicture(Src + "/" + Names[I], I + 1);
    QDir().mkpath(Dst);
    const QDir Schemes(QStringLiteral(OVIX_SOURCE_DIR "/batch/data/Batch"));
    const QStringList Files = Schemes.entryList({QStringLiteral("*.ovcbat")}, QDir::Files, QDir::Name);
    ASSERT_EQ(Files.size(), 4);
    for (const QString &Scheme : Files) {
        SCOPED_TRACE(Scheme.toStdString());
        QDir(Dst).removeRecursively();
        QDir().mkpath(Dst);
        TBatchRunner Runner;
        Runner.Threads = 1;
        Runner.Info.SaveToSelf = 0;
        Runner.Info.SaveTo = Dst;
        for (const QString &Name : Names)
            Runner.Files << Src + "/" + Name;
        Runner.Actions = LoadSchemeActions(Schemes.filePath(Scheme)).split(QStringLiteral("\r\n"));
        const TBatchReport Report = Runner.Run();
        EXPECT_EQ(Report.Saved, int(Names.size())) << Report.Notes.join('\n').toStdString();
        for (int I = 0; I < Names.size(); ++I) {
            const QFileInfo Out(Report.Outputs.value(I));
            EXPECT_EQ(Out.absolutePath(), Dst);
            EXPECT_TRUE(Out.fileName().startsWith(QFileInfo(Names[I]).completeBaseName())) << Out.fileName().toStdString();
            EXPECT_TRUE(Out.isFile() && !Out.isSymLink());
            TBitmap Back;
            EXPECT_TRUE(LoadPictureFile(Back, Out.filePath(), 1)) << Out.filePath().toStdString();
        }
        if (Scheme == QStringLiteral("网络分享.ovcbat")) {
            for (const QString &Out : Report.Outputs)
                EXPECT_TRUE(Bytes(Out).startsWith("\xFF\xD8")) << Out.toStdString();
        }
    }
}

} // namespace startup_test_user_texts
