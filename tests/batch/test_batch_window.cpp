// The resize, rotate and convert action windows, the combined schemes window
// and the batch window: the lines they produce, the placement rules of
// schemes, the to-do list across folders and a whole run from the window.
#include "batch/uBatchAction.h"
#include "batch/uBatchRunner.h"
#include "batch/ui/uBatchCombine.h"
#include "batch/ui/uBatchCompress.h"
#include "batch/ui/uBatchConvert.h"
#include "batch/ui/uBatchOperate.h"
#include "batch/ui/uBatchRotate.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/ui/uAddFrame.h"
#include "tests/common/TestFiles.h"
#include "tests/common/OpenWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <unistd.h>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace batch_test_batch_window {

namespace {

struct BatchFolder : ::testing::Test {
    QTemporaryDir Folder;
    QStringList Boxes;
    void SetUp() override
    {
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Folder.path() + "/"));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Yes;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetFolderText(FolderData.ProgramFolder, AnsiString());
    }
    QString Ini() const { return Folder.path() + "/Ovix2.ini"; }
    QString Picture(const QString &Name, int W = 40, int H = 30)
    {
        QDir().mkpath(QFileInfo(Folder.path() + "/" + Name).path());
        QImage I(W, H, QImage::Format_RGB32);
        I.fill(0xFF3366AA);
        const QString Path = Folder.path() + "/" + Name;
        EXPECT_TRUE(I.save(Path));
        return Path;
    }
    void Scheme(const QString &Name, const QStringList &Lines)
    {
        QList<TBatchSchemeRow> Rows;
        for (const QString &L : Lines) {
            TBatchSchemeRow R;
            EXPECT_TRUE(ParseSchemeLine(L, R)) << L.toStdString();
            Rows << R;
        }
        QDir().mkpath(TfmBatchCombine::SchemeFolder());
        ASSERT_TRUE(SaveSchemeRows(TfmBatchCombine::SchemeFolder() + Name, Rows));
    }
};

} // namespace

// ---------------------------------------------------------------- action windows

TEST_F(BatchFolder, ResizeLines)
{
    struct Case {
        int Type, Side;
        QString Value;
        bool Limit, Exif, ResizeOnly;
        QString Line;
    } Cases[] = {
        {0, 1, "640", false, false, false, "短边640$#,t=1,Size=0,px=640/1,SaveQty=85,SaveExif=0"},
        {0, 0, "800", true, true, false, "长边800$#,t=1,Size=0,px=800/0,SaveQty=85,LimitSize=100,LimitQty=70,SaveExif=1"},
        {0, 3, "", false, false, true, "高度800$#,t=1,Size=0,px=800/3"},
        {1, 0, "50", false, false, false, "50%$#,t=1,Size=1,px=50,SaveQty=85,SaveExif=0"},
        {1, 0, "50", true, false, true, "50%$#,t=1,Size=1,px=50"},
        {2, 0, "", false, false, true, "1024*768$#,t=1,Size=2,px=1024/768"},
    };
    for (const Case &C : Cases) {
        TfmBatchCompress Form;
        if (C.ResizeOnly)
            Form.SetResizeOnly();
        (C.Type == 0 ? Form.rbMaxPixel : C.Type == 1 ? Form.rbScale : Form.rbPixel)->setChecked(true);
        Form.cbMaxSide->setCurrentIndex(C.Side);
        (C.Type == 1 ? Form.EditScale : Form.EditMaxPixel)->setText(C.Value);
        Form.cbLimitSize->setChecked(C.Limit);
        Form.rbSaveExif->setChecked(C.Exif);
        EXPECT_EQ(Form.ActionLine(), C.Line);
    }
    TfmBatchCompress Form;
    Form.rbScale->setChecked(true);
    EXPECT_FALSE(Form.EditMaxPixel->isEnabled());
    EXPECT_TRUE(Form.EditScale->isEnabled());
    EXPECT_FALSE(Form.SpinWidth->isEnabled());
}

TEST_F(BatchFolder, ResizeDialogRemembersOnOkOnly)
{
    auto Run = [](bool Ok, bool ResizeOnly) {
        QTimer::singleShot(0, [Ok] {
            if (auto *F = OpenWindow<TfmBatchCompress>()) {
                F->EditMaxPixel->setText("1280");
                F->JpegSlider->setValue(60);
                F->SetModalResult(Ok ? mrOk : mrCancel);
            }
        });
        return ShowBatchCompressDialog(ResizeOnly);
    };
    EXPECT_EQ(Run(false, false), "");
    EXPECT_FALSE(QFile::exists(Ini()));
    EXPECT_EQ(Run(true, true), "长边1280$#,t=1,Size=0,px=1280/0");
    TmhQuickIni I(Ini());
    EXPECT_EQ(I.ReadString("BatCompress", "MaxPx", ""), "1280");
    // The quality is not shown in schemes, so not written either.
    EXPECT_EQ(I.ReadInteger("BatCompress", "JpgQty", -1), -1);
}

TEST_F(BatchFolder, RotateSizeLimitWhiteBalanceAndConvertLines)
{
    TfmBatchRotate Rotate(0);
    Rotate.SetRotateType(2);
    Rotate.cbLossless->setChecked(true);
    EXPECT_EQ(Rotate.ActionLine(), "右旋90°$#,t=3,Type=2,UnLoss=1");
    Rotate.RemoveLossless();
    EXPECT_EQ(Rotate.ActionLine(), "右旋90°$#,t=3,Type=2,UnLoss=0");

    TfmBatchRotate Limit(1);
    Limit.SpinLimitSize->setValue(250);
    EXPECT_EQ(Limit.ActionLine(), "250KB$#,t=7,LimitSize=250,LimitQty=70");

    TfmBatchRotate Balance(3);
    EXPECT_FALSE(Balance.PanelWBSel->isEnabled());
    Balance.rbWB3->setChecked(true);
    EXPECT_TRUE(Balance.PanelWBSel->isEnabled());
    EXPECT_EQ(Balance.ActionLine(), "指定白平衡$#,t=56,WB=2,Clr=$001E8CB4");
    // Without the effect library in the program folder there is nothing to pick with.
    Balance.PanelWBSelClick();
    EXPECT_EQ(Balance.WBColor(), TColor(0x001E8CB4));

    TfmBatchConvert Convert;
    EXPECT_EQ(Convert.SelectedType(), 1);
    Convert.SelectType(3);
    EXPECT_EQ(Convert.gbFileType->title(), "输出格式：PNG");
    EXPECT_EQ(Convert.ActionLine(), "PNG$#,t=2,Type=3");
    Convert.SelectType(-1);
    EXPECT_EQ(Convert.ActionLine(), "");
}

TEST_F(BatchFolder, ConvertRowDoubleClickActsAsOk)
{
    QTimer::singleShot(0, [] {
        if (auto *F = OpenWindow<TfmBatchConvert>())
            emit F->lbFileType->itemDoubleClicked(F->lbFileType->topLevelItem(10), 0);
    });
    EXPECT_EQ(ShowBatchConvertDialog(), "ICO$#,t=2,Type=10");
    TmhQuickIni I(Ini());
    EXPECT_EQ(I.ReadInteger("BatConvert", "Type", -1), 10);
}

// ---------------------------------------------------------------- combined schemes

namespace {

// A window whose action windows answer at once.
struct Combine : TfmBatchCombine {
    Combine()
    {
        GetActionLine = [](int Number) {
            switch (Number) {
            case 1: return QStringLiteral("长边800$#,t=1,Size=0,px=800/0");
            case 2: return QStringLiteral("JPEG$#,t=2,Type=1");
            case 4: return QStringLiteral("t=4,\"Word=Hi\"");
            case 7: return QStringLiteral("100KB$#,t=7,LimitSize=100,LimitQty=70");
            }
            return FormatCorrectionAction(Number);
        };
    }
    void Add(int Tag) { ActionButtonClick(Tag, QStringLiteral("A%1").arg(Tag)); }
    // "type+" for ticked rows, "type-" otherwise.
    QString Shape() const
    {
        QStringList S;
        for (const TBatchSchemeRow &R : Rows())
            S << R.TypeText + (R.Ticked ? "+" : "-");
        return S.join(' ');
    }
};

} // namespace

TEST_F(BatchFolder, CombinedSchemePlacementAndTickRules)
{
    {
        Combine C;
        C.Add(14);
        C.Add(12);
        C.Add(11);
        EXPECT_EQ(C.Shape(), "1+ 4+ 2+");
        EXPECT_EQ(C.Row(0).Caption, "A11 (长边800)");
        EXPECT_EQ(C.Row(0).Action, "t=1,Size=0,px=800/0");
        C.Add(11);
        EXPECT_EQ(C.Shape(), "1+ 1+ 4+ 2+");
    }
    {
        Combine C;
        C.Add(11);
        C.Add(17);
        C.Add(12);
        EXPECT_EQ(C.Shape(), "1+ 7- 2+");  // of two output rows only the later runs
        C.Add(31);
        EXPECT_EQ(C.Shape(), "1+ 31+ 7- 2+");
        C.SetTicked(2, true);  // ticking the limit unticks the convert
        EXPECT_EQ(C.Shape(), "1+ 31+ 7+ 2-");
        C.Add(12);             // a second convert is refused
        EXPECT_EQ(C.Shape(), "1+ 31+ 7+ 2-");
        EXPECT_EQ(Boxes.value(0), "一个组合方案中只能加入一个“转换格式”动作！");
    }
    {
        Combine C;
        C.Add(11);
        C.Add(14);
        C.Add(12);
        C.SelectRow(1);
        C.BtnMoveClick(-3);  // the last ordinary row stays above the convert
        EXPECT_EQ(C.Shape(), "1+ 4+ 2+");
        C.BtnMoveClick(-2);  // the resize keeps the first place
        EXPECT_EQ(C.Shape(), "1+ 4+ 2+");
        C.SelectRow(2);
        C.BtnMoveClick(-2);  // output rows stay at the end
        EXPECT_EQ(C.Shape(), "1+ 4+ 2+");
    }
    {
        Combine C;
        C.Add(12);
        C.CropItemClick("152:102");
        EXPECT_EQ(C.Shape(), "8+ 2+");
        EXPECT_EQ(C.Row(0).Action, "t=8,w=152,h=102");
        C.CropItemClick("x:12345678");
        EXPECT_EQ(C.Row(1).Action, "t=8,w=10000,h=123456");
    }
}

TEST_F(BatchFolder, CombinedSchemeOkAndLastRun)
{
    Scheme("缺省方案.ovcbat", {"1/转换格式/2/t=2,Type=3"});
    QString Shape;
    QTimer::singleShot(0, [&] {
        auto *F = static_cast<TfmBatchCombine *>(OpenWindow<TfmBatchCombine>());
        ASSERT_NE(F, nullptr);
        Shape = QString::number(F->RowCount()) + (F->Row(0).Ticked ? "+" : "-");
        F->SetTicked(0, false);
        F->BtnOKClick();  // nothing ticked: says so and stays
        F->BtnDeleteAllClick();
        F->BtnOKClick();
        EXPECT_TRUE(F->isVisible());
        F->AddAction("缩放", "1", true, "t=1,Size=1,px=50");
        F->AddAction("自动锐化", "31", false, "t=31");
        F->BtnOKClick();
    });
    EXPECT_EQ(ShowBatchCombineDialog(QString()), "t=1,Size=1,px=50");
    EXPECT_EQ(Shape, "1+");
    EXPECT_EQ(Boxes, QStringList({"请勾选需要执行的动作！", "还没有设置批量处理动作！"}));
    const QList<TBatchSchemeRow> Last = LoadSchemeRows(TfmBatchCombine::SchemeFolder() + "上次处理方案.ovcbath");
    ASSERT_EQ(Last.size(), 2);
    EXPECT_FALSE(Last[1].Ticked);
}

// The schemes supplied in the program folder are listed as the system's, the
// default one fills the combined window, and each one runs on a picture.
TEST_F(BatchFolder, SuppliedSchemesListOpenAndRun)
{
    const QString Shipped = QStringLiteral(OVIX_SOURCE_DIR "/batch/data/Batch/");
    const QStringList Files = QDir(Shipped).entryList({"*.ovcbat"}, QDir::Files, QDir::Name);
    ASSERT_GE(Files.size(), 3);
    ASSERT_TRUE(Files.contains("缺省方案.ovcbat"));
    QDir().mkpath(TfmBatchCombine::SchemeFolder());
    for (const QString &F : Files)
        ASSERT_TRUE(QFile::copy(Shipped + F, TfmBatchCombine::SchemeFolder() + F));

    const QStringList Listed = ListSchemes(TfmBatchCombine::SchemeFolder());
    EXPECT_EQ(Listed.size(), Files.size());
    for (const QString &Entry : Listed)
        EXPECT_TRUE(Entry.endsWith("/系统")) << Entry.toStdString();
    EXPECT_TRUE(Listed.contains("缺省方案/系统"));
    TfmBatchOperate W;
    W.ApplyTask(0);
    QStringList Menu;
    for (QAction *A : W.PopProject->actions())
        Menu << A->text();
    EXPECT_TRUE(Menu.contains("缺省方案/系统")) << Menu.join(' ').toStdString();

    // No last run yet: the combined window opens on the default scheme.
    QStringList Rows;
    QTimer::singleShot(0, [&] {
        auto *F = static_cast<TfmBatchCombine *>(OpenWindow<TfmBatchCombine>());
        ASSERT_NE(F, nullptr);
        for (int i = 0; i < F->RowCount(); ++i)
            Rows << (F->Row(i).Ticked ? "1 " : "0 ") + F->Row(i).Caption;
        F->btnCancel->click();
    });
    EXPECT_EQ(ShowBatchCombineDialog(QString()), QString());
    QStringList Expected;
    for (const TBatchSchemeRow &R : LoadSchemeRows(TfmBatchCombine::SchemeFolder() + "缺省方案.ovcbat"))
        Expected << (R.Ticked ? "1 " : "0 ") + R.Caption;
    EXPECT_FALSE(Expected.isEmpty());
    EXPECT_EQ(Rows, Expected);

    // Every row is one the runner knows, and every scheme makes a picture.
    const QString Source = Picture("in/photo.png", 160, 120);
    for (const QString &F : Files) {
        SCOPED_TRACE(F.toStdString());
        const QString File = TfmBatchCombine::SchemeFolder() + F;
        const QList<TBatchSchemeRow> SchemeRows = LoadSchemeRows(File);
        QFile Raw(File);
        ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
        ASSERT_EQ(SchemeRows.size(), int(Raw.readAll().count("\r\n"))) << "every line a valid row";
        TBatchRunner Runner;
        Runner.SetActionText(LoadSchemeActions(File));
        for (const TBatchSchemeRow &R : SchemeRows)
            EXPECT_TRUE(R.Action.startsWith("t=" + R.TypeText)) << R.Action.toStdString();
        EXPECT_EQ(TBatchRunner::CheckActions(Runner.Actions), QString());
        const QString Out = Folder.path() + "/out/" + QFileInfo(F).completeBaseName();
        QDir().mkpath(Out);
        Runner.Info.SaveToSelf = 0;
        Runner.Info.SaveTo = Out;
        Runner.Files = {Source};
        const TBatchReport Report = Runner.Run();
        EXPECT_EQ(Report.Saved, 1) << Report.Notes.join(' ').toStdString();
    }
}

TEST_F(BatchFolder, SchemeNamesStayInTheSchemeFolder)
{
    Combine C;
    C.Add(31);
    for (const QString &Name : {QString("../evil"), QString("a/b"), QString("a\\b"), QString("x\ny")}) {
        C.AskSchemeName = [Name](QString &Out) {
            Out = Name;
            return true;
        };
        C.BtnSaveClick();
    }
    EXPECT_EQ(Boxes.size(), 4);
    EXPECT_FALSE(QFile::exists(Folder.path() + "/evil.ovcbatu"));
    EXPECT_EQ(C.ListICB->count(), 0);
    C.AskSchemeName = [](QString &Out) {
        Out = " 我的 ";
        return true;
    };
    C.BtnSaveClick();
    C.BtnSaveClick();  // exists: asked, answered yes, listed again
    EXPECT_TRUE(QFile::exists(TfmBatchCombine::SchemeFolder() + "我的.ovcbatu"));
    EXPECT_EQ(Boxes.last(), "该方案已存在，请确定是否覆盖？");
    EXPECT_EQ(C.ListICB->count(), 2);
    EXPECT_EQ(C.ListICB->item(0)->text(), "我的/用户");

    // A scheme that cannot be written is said and not listed.
    ASSERT_TRUE(QDir().mkpath(TfmBatchCombine::SchemeFolder() + "占用.ovcbatu"));
    C.AskSchemeName = [](QString &Out) {
        Out = "占用";
        return true;
    };
    C.BtnSaveClick();
    EXPECT_EQ(Boxes.last(), "保存方案“占用”时出现错误，请检查文件夹 " + TfmBatchCombine::SchemeFolder() + " 是否可写！");
    EXPECT_EQ(C.ListICB->count(), 2);
}

// ---------------------------------------------------------------- the batch window

namespace {

QStringList Checked(TVirtualExplorerListviewEx *List)
{
    QStringList Names;
    for (int i = 0; i < List->RootChildCount(); ++i)
        if (List->GetChildByIndex(i)->Checked)
            Names << List->GetChildByIndex(i)->NS.NameInFolder;
    return Names;
}

void Tick(TVirtualExplorerListviewEx *List, int Index)
{
    List->SetChecked(List->GetChildByIndex(Index), true);
}

} // namespace

TEST_F(BatchFolder, ToDoListFollowsTicksAcrossFolders)
{
    for (const char *Name : {"A/1.png", "A/2.png", "A/3.png", "A/note.txt", "B/4.png", "B/5.png"})
        if (QString(Name).endsWith(".txt")) {
            QFile F(Folder.path() + "/" + Name);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        } else {
            Picture(Name);
        }
    TfmBatchOperate W;
    W.ApplyTask(0);
    W.OpenFolder(Folder.path() + "/A");
    ASSERT_EQ(W.MyFileLB->RootChildCount(), 3);  // pictures only
    EXPECT_EQ(W.lblWaitSel->text(), "可选择图片\r\n3 张");
    W.BtnSelAllClick(0);
    // The tree chooses the folder of the list.
    W.VET->BrowseTo(Folder.path() + "/B");
    QCoreApplication::processEvents();  // the tree's change is read after the click's own handling
    ASSERT_EQ(W.CurrentFolder(), Folder.path() + "/B");
    Tick(W.MyFileLB, 0);
    Tick(W.MyFileLB, 1);
    W.SyncToDoList();
    EXPECT_EQ(W.ToDo.size(), 5);
    EXPECT_EQ(W.lblSelCount->text(), "待处理图片\r\n5 张");
    EXPECT_EQ(W.ListSelFile->RootChildCount(), 5);
    W.OpenFolder(Folder.path() + "/A");
    EXPECT_EQ(Checked(W.MyFileLB), QStringList({"1.png", "2.png", "3.png"}));
    W.OpenFolder(Folder.path() + "/B");
    W.BtnSelAllClick(1);
    EXPECT_EQ(W.ToDo.size(), 3);
    W.OpenFolder(Folder.path() + "/A");
    // Removing a to-do entry of the shown folder unticks it.
    W.ListSelFile->SetSelected(W.ListSelFile->GetChildByIndex(0), true);
    W.BtnRemoveSelClick();
    EXPECT_EQ(W.ToDo.size(), 2);
    EXPECT_EQ(Checked(W.MyFileLB), QStringList({"2.png", "3.png"}));
    W.BtnSelAllClick(2);
    EXPECT_EQ(Checked(W.MyFileLB), QStringList({"1.png"}));
    W.SpeedButton5Click();
    EXPECT_TRUE(W.ToDo.isEmpty());
    EXPECT_TRUE(Checked(W.MyFileLB).isEmpty());
}

// A Latin-1 name beside its look-alike: the look-alike is ticked and queued as
// itself; the entry no path reaches cannot be ticked.
TEST_F(BatchFolder, ANameThatIsNotTextCannotBeTicked)
{
    const QString Alike = Picture(QStringLiteral("C/caf\uFFFD.jpg"));
    const QByteArray Odd = QFile::encodeName(Folder.path()) + "/C/caf\xE9.jpg";
    ASSERT_EQ(::link(QFile::encodeName(Alike).constData(), Odd.constData()), 0);
    const auto Gone = qScopeGuard([&] { ::unlink(Odd.constData()); });
    TfmBatchOperate W;
    W.ApplyTask(0);
    W.OpenFolder(Folder.path() + "/C");
    ASSERT_EQ(W.MyFileLB->RootChildCount(), 2);
    W.BtnSelAllClick(0);
    EXPECT_EQ(Checked(W.MyFileLB), QStringList{QStringLiteral("caf\uFFFD.jpg")});
    EXPECT_EQ(W.ToDo, QStringList{Alike});
}

TEST_F(BatchFolder, TasksCheckTheirInputFirst)
{
    TfmBatchOperate W;
    W.ApplyTask(0);
    QStringList Messages;
    int Asked = 0;
    W.ShowMessage = [&](const QString &Text) { Messages << Text; };
    W.GetActionText = [&](int, const QString &) {
        ++Asked;
        return QString();
    };
    W.StartAction(2);
    W.AddToDo({Picture("a.png")});
    W.rbFreePath->setChecked(true);
    W.EditDesPath->setText(Folder.path() + "/none");
    W.StartAction(2);
    EXPECT_EQ(Messages, QStringList({QStringLiteral("请选择准备处理的图片！"),
                                     QStringLiteral("指定的文件夹“%1”不存在，请选择需要保存的指定文件夹！")
                                         .arg(Folder.path() + "/none")}));
    EXPECT_EQ(Asked, 0);
    W.rbOriPath->setChecked(true);
    W.StartAction(2);  // cancelled action window: still picking
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(W.Running());
    EXPECT_TRUE(W.ToolBar1->isEnabled());
}

// A scheme chosen from the "组合处理" menu shows its ticked steps and runs
// only when the user agrees; a scheme without one says so.
TEST_F(BatchFolder, MenuSchemeShowsItsStepsAndAsksFirst)
{
    Scheme("两步.ovcbatu", {"1/缩放 (长边20)/1/t=1,Size=0,px=20/0", "0/自动锐化/31/t=31", "1/黑白照片/37/t=37"});
    Scheme("空.ovcbatu", {"0/自动锐化/31/t=31"});
    const QString Out = Folder.path() + "/out";
    QDir().mkpath(Out);
    TfmBatchOperate W;
    W.ApplyTask(0);
    W.AddToDo({Picture("in/a.png", 64, 48)});
    W.rbFreePath->setChecked(true);
    W.EditDesPath->setText(Out);
    QStringList Messages;
    W.ShowMessage = [&](const QString &Text) { Messages << Text; };
    QMessageBox::StandardButton Answer = QMessageBox::Cancel;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return Answer;
    });
    auto Item = [&W](const QString &Entry) {
        for (QAction *A : W.PopProject->actions())
            if (A->text() == Entry)
                return A;
        return static_cast<QAction *>(nullptr);
    };
    ASSERT_NE(Item("两步/用户"), nullptr);
    ASSERT_NE(Item("空/用户"), nullptr);

    Item("空/用户")->trigger();
    EXPECT_EQ(Messages, QStringList{"方案“空”中没有可执行的动作！"});
    EXPECT_TRUE(Boxes.isEmpty());

    Item("两步/用户")->trigger();
    EXPECT_EQ(Boxes, QStringList{"即将按方案“两步”处理 1 张图片，依次执行：\r\n1. 缩放 (长边20)\r\n2. 黑白照片"
                                 "\r\n\r\n请确定是否开始处理？"});
    EXPECT_FALSE(W.Running());
    EXPECT_TRUE(W.ToolBar1->isEnabled());
    EXPECT_FALSE(QFile::exists(Out + "/a.png"));

    Answer = QMessageBox::Ok;
    QEventLoop Loop;
    QObject::connect(&W, &TfmBatchOperate::RunFinished, &Loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &Loop, &QEventLoop::quit); // a bound, not a wait
    Item("两步/用户")->trigger();
    ASSERT_TRUE(W.Running());
    Loop.exec();
    const QImage Result(Out + "/a.png");
    ASSERT_EQ(Result.size(), QSize(20, 15));
    EXPECT_TRUE(Result.allGray());
}

TEST_F(BatchFolder, TaskShowsItsOwnButton)
{
    TfmBatchOperate W;
    ASSERT_TRUE(W.ApplyTask(2));
    EXPECT_EQ(W.Caption(), "批量转换图片格式");
    QStringList Shown;
    for (QAction *A : W.ToolBar1->actions())
        if (A->isVisible())
            if (auto *B = qobject_cast<QToolButton *>(W.ToolBar1->widgetForAction(A)))
                Shown << B->text();
    EXPECT_EQ(Shown, QStringList({"高级设置", "开始转换", "查看", "返回"}));
    EXPECT_EQ(W.tBtn2->width(), 72);
    TfmBatchOperate Other;
    EXPECT_FALSE(Other.ApplyTask(7));
}

TEST_F(BatchFolder, SchemeMenuHoldsAtMostFifteenEntries)
{
    for (int i = 0; i < 3; ++i)
        Scheme(QString("s%1.ovcbat").arg(i), {"1/a/31/t=31"});
    for (int i = 0; i < 20; ++i)
        Scheme(QString("u%1.ovcbatu").arg(i, 2, 10, QChar('0')), {"1/a/31/t=31"});
    Scheme("上次处理方案.ovcbath", {"1/a/31/t=31"});
    TfmBatchOperate W;
    W.ApplyTask(0);
    const QList<QAction *> Items = W.PopProject->actions();
    ASSERT_EQ(Items.size(), 15);
    EXPECT_EQ(Items[0]->text(), "s0/系统");
    EXPECT_TRUE(Items[3]->isSeparator());
    EXPECT_EQ(Items[4]->text(), "u00/用户");
    EXPECT_EQ(Items[14]->text(), "u10/用户");
}

TEST_F(BatchFolder, SettingsReadAndWritten)
{
    {
        TmhQuickIni I(Ini());
        I.WriteInteger("Batch", "CompressFunc1", 5);
        I.WriteString("Batch", "SaveTo", WideToAnsiPath(Folder.path()));
    }
    TfmBatchOperate W;
    {
        TmhQuickIni I(Ini());
        W.ReadSettings(I);
    }
    EXPECT_EQ(W.Info.CompressFunc, 0);
    EXPECT_TRUE(W.rbFreePath->isChecked());
    EXPECT_TRUE(W.EditDesPath->isEnabled());
    EXPECT_EQ(W.Info.OverSaveType, 1);
    {
        TmhQuickIni I(Ini());
        W.WriteSettings(I);
    }
    TmhQuickIni I(Ini());
    EXPECT_EQ(I.ReadInteger("Batch", "CompressFunc1", -1), 0);
}

TEST_F(BatchFolder, WholeRunFromTheWindow)
{
    const QString Out = Folder.path() + "/out";
    QDir().mkpath(Out);
    QStringList Files = {Picture("in/a.png", 64, 48), Picture("in/b.png", 32, 32)};
    QFile Bad(Folder.path() + "/in/c.png");
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    Bad.write("not a picture");
    Bad.close();
    Files << Bad.fileName();
    QString Report, EndProgress;
    bool Ran = false;
    QTimer::singleShot(0, [&] {
        auto *W = static_cast<TfmBatchOperate *>(OpenWindow<TfmBatchOperate>());
        ASSERT_NE(W, nullptr);
        W->ShowMessage = [&](const QString &Text) { Report = Text; };
        W->GetActionText = [](int Tag, const QString &) {
            return Tag == 1 ? QStringLiteral("50%$#,t=1,Size=1,px=50,SaveQty=85,SaveExif=0\r\nBMP$#,t=2,Type=0") : QString();
        };
        W->rbFreePath->setChecked(true);
        W->EditDesPath->setText(Out);
        QEventLoop Loop;
        QObject::connect(W, &TfmBatchOperate::RunFinished, &Loop, [&] {
            Ran = true;
            EndProgress = W->lblProgress->text();
            Loop.quit();
        });
        QTimer::singleShot(120000, &Loop, &QEventLoop::quit);  // a bound, not a wait
        W->tBtn1->click();
        // Two actions, three pictures.
        EXPECT_EQ(W->Label1->text(), "批量处理操作：2 个   处理图片数：3 个");
        EXPECT_EQ(W->lblProgress->text(), "整体进度：0%");
        EXPECT_EQ(W->lblCurrOperate->text(), "当前正在进行：批量处理");
        EXPECT_TRUE(W->PanelProgress->isVisibleTo(W));
        EXPECT_FALSE(W->ToolBar1->isEnabled());
        if (!Ran)
            Loop.exec();
    });
    QString Start = Folder.path() + "/in";
    EXPECT_TRUE(ShowBatchOperateDialog(nullptr, clWhite, Start, 0, Files));
    EXPECT_TRUE(Ran);
    EXPECT_EQ(EndProgress, "整体进度：100%");
    EXPECT_EQ(QImage(Out + "/a.bmp").size(), QSize(32, 24));
    EXPECT_EQ(QImage(Out + "/b.bmp").size(), QSize(16, 16));
    EXPECT_TRUE(Report.startsWith("批量处理完成：成功 2 个，略过 0 个，失败 1 个")) << Report.toStdString();
    EXPECT_TRUE(Report.contains("c.png")) << Report.toStdString();
    EXPECT_EQ(Files.size(), 3);
    TmhQuickIni I(Ini());
    EXPECT_EQ(AnsiToWide(I.ReadString("Batch", "SaveTo", "")), Out);
}

// 相框 lets the user choose the frame on the first queued picture: it shows
// through the frame's hole in the preview, never the picture the view window
// last put a frame on.
TEST_F(BatchFolder, FrameChoicePreviewsTheFirstQueuedPicture)
{
    ASSERT_TRUE(testfiles::CopyTree(QStringLiteral(OVIX_SOURCE_DIR "/decorate/data/PhotoFrm"), Folder.path() + "/PhotoFrm"));
    {
        TmhQuickIni Settings(Folder.path() + "/Ovix.ini");
        Settings.WriteInteger("AddFrame", "Local", 1);
    }
    const auto Screen = FrameScreenSize;
    FrameScreenSize = [] { return QSize(1280, 1024); };
    const auto Restore = qScopeGuard([&] {
        FrameScreenSize = Screen;
        FrameWindowShown = {};
    });
    constexpr QRgb Green = 0x20C040, Red = 0xD02020, Blue = 0x2040D0;
    auto Solid = [](QRgb Colour) {
        QImage I(320, 240, QImage::Format_RGB32);
        I.fill(Colour);
        return I;
    };
    auto Near = [](QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) <= 12 && std::abs(qGreen(A) - qGreen(B)) <= 12 &&
               std::abs(qBlue(A) - qBlue(B)) <= 12;
    };
    // The view window's picture gets the first photo frame.
    TBitmap Viewed;
    Viewed.FromQImage(Solid(Green));
    FrameWindowShown = [](TfmAddFrame &F) {
        F.lvFrames->setCurrentRow(0);
        F.ItemSelect(true);
        F.BtnOKClick();
    };
    ASSERT_TRUE(ShowAddFrameDialog(Viewed, fkPhotoFrame, false, true, false));
    ASSERT_GT(Viewed.Width(), 320);

    QStringList Queued;
    for (const auto &[Name, Colour] : {std::pair{"q/red.png", Red}, {"q/blue.png", Blue}}) {
        Queued << Folder.path() + "/" + Name;
        QDir().mkpath(Folder.path() + "/q");
        ASSERT_TRUE(Solid(Colour).save(Queued.last()));
    }
    TfmBatchOperate W;
    W.ApplyTask(0);
    W.rbOriPath->setChecked(true);
    W.AddToDo(Queued);
    QImage Picture, Preview;
    int Windows = 0;
    FrameWindowShown = [&](TfmAddFrame &F) {
        ++Windows;
        Picture = F.Picture().ToQImage();
        F.KindButtonClick(F.tBtnFrame);
        F.lvFrames->setCurrentRow(0);
        F.ItemSelect(true);
        Preview = F.PreviewPicture().ToQImage();
        F.BtnCancel->trigger();
    };
    W.tBtn6->click();
    ASSERT_EQ(Windows, 1);
    EXPECT_EQ(Picture.size(), QSize(320, 240));
    ASSERT_FALSE(Preview.isNull());
    // The hole is the middle of a photo frame; the frame lies at its edges.
    const QRgb Hole = Preview.pixel(Preview.width() / 2, Preview.height() / 2);
    EXPECT_TRUE(Near(Hole, Red)) << std::hex << Hole;
    EXPECT_FALSE(Near(Preview.pixel(1, 1), Red)) << std::hex << Preview.pixel(1, 1);
    for (int Y = 0; Y < Preview.height(); Y += 4)
        for (int X = 0; X < Preview.width(); X += 4)
            ASSERT_FALSE(Near(Preview.pixel(X, Y), Green)) << X << "," << Y;
    EXPECT_FALSE(W.Running());
}

// The clash question comes while the status line names the picture it is about.
TEST_F(BatchFolder, ClashQuestionAndStatusLineNameTheSamePicture)
{
    const QString Out = Folder.path() + "/out";
    QDir().mkpath(Out);
    QStringList Files = {Picture("in/cam1.png", 32, 24), Picture("in/pic.png", 32, 24)};
    QFile::copy(Files[1], Out + "/pic.bmp");
    QStringList Asked;
    bool Ran = false;
    QTimer::singleShot(0, [&] {
        auto *W = static_cast<TfmBatchOperate *>(OpenWindow<TfmBatchOperate>());
        ASSERT_NE(W, nullptr);
        W->ShowMessage = [](const QString &) {};
        W->GetActionText = [](int Tag, const QString &) {
            return Tag == 1 ? QStringLiteral("BMP$#,t=2,Type=0") : QString();
        };
        W->AskExist = [&](const QString &, const QString &Target, bool) {
            Asked << QFileInfo(Target).fileName() + " | " + W->lblCurrFile->text();
            return int(eaSkip);
        };
        W->Info.OverSaveType = 1;
        W->rbFreePath->setChecked(true);
        W->EditDesPath->setText(Out);
        QEventLoop Loop;
        QObject::connect(W, &TfmBatchOperate::RunFinished, &Loop, [&] {
            Ran = true;
            Loop.quit();
        });
        QTimer::singleShot(120000, &Loop, &QEventLoop::quit);  // a bound, not a wait
        W->tBtn1->click();
        if (!Ran)
            Loop.exec();
    });
    QString Start = Folder.path() + "/in";
    ShowBatchOperateDialog(nullptr, clWhite, Start, 0, Files);
    EXPECT_TRUE(Ran);
    EXPECT_EQ(Asked, QStringList{"pic.bmp | 当前正在处理：pic.png"});
}

} // namespace batch_test_batch_window
