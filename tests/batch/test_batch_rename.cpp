// Batch rename: names by both schemes, clash numbering, and renaming that
// never replaces a file.
#include "batch/ui/uBatchRename.h"
#include "platform/files/RenameNoReplace.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "core/uZyImageSave.h"
#include "tests/common/ExifToolRun.h"
#include "codecs/pixkitio.h"
#include "core/uZyImageLoad.h"
#include "platform/files/ShellItems.h"
#include "tests/common/QuickViewerStart.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Rename : ::testing::Test {
    QTemporaryDir Folder;
    QStringList Boxes;
    void SetUp() override
    {
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Folder.path() + "/"));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetFolderText(FolderData.ProgramFolder, AnsiString());
    }
    QString File(const QString &Name, const QByteArray &Content = "x")
    {
        const QString Path = Folder.path() + "/" + Name;
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        return Path;
    }
    QByteArray Read(const QString &Name)
    {
        QFile F(Folder.path() + "/" + Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    }
    static QStringList Names(const TfmBatchRename &Form)
    {
        QStringList N;
        for (int i = 0; i < Form.RowCount(); ++i)
            N << Form.NewName(i);
        return N;
    }
};

} // namespace

TEST_F(Rename, SimpleSchemeNames)
{
    TfmBatchRename Form;
    Form.AddFile(File("IMG_1.JPG"));
    Form.AddFile(File("IMG_2.jpg"));
    Form.SetMode(2);
    Form.SpinIndex1->setValue(7);
    Form.SpinIndex2->setValue(3);
    Form.EditAddText1->setText(" A");
    Form.EditAddText2->setText("B ");
    Form.RecomputeNames();
    EXPECT_EQ(Names(Form), QStringList({"A007B.jpg", "A008B.jpg"}));
    EXPECT_EQ(Form.EditAddText1->text(), "A");
    Form.SpinIndex1->setValue(12345);  // more digits than the width
    EXPECT_EQ(Form.SpinIndex2->value(), 5);
    EXPECT_EQ(Names(Form), QStringList({"A12345B.jpg", "A12346B.jpg"}));

    Form.SetMode(3);
    Form.EditReplace1->setText("IMG");
    Form.EditReplace2->setText("img");
    Form.EditAddText1->clear();
    Form.EditAddText2->clear();
    Form.RecomputeNames();
    EXPECT_EQ(Names(Form), QStringList({"img_1.jpg", "img_2.jpg"}));

    // A PNG has no EXIF date: the file date is used.
    Form.AddFile(File("p.png"));
    Form.SetMode(1);
    Form.DateFormatItems[1]->setChecked(true);
    Form.RecomputeNames();
    EXPECT_EQ(Form.NewName(2), QFileInfo(Folder.path() + "/p.png").lastModified().toString("yyyy-MM-dd") + ".png");
}

// 按日期 > EXIF日期: when the photo was taken (36867), else when it was
// digitized (36868, exiftool's CreateDate), else its own date-time (306); the
// file time only without any.
TEST_F(Rename, ExifDateNamesTakeTheFirstDateThePhotoHolds)
{
    const struct {
        const char *Name;
        QStringList Tags;
        const char *Expected;
    } Cases[] = {
        {"taken.jpg", {"-DateTimeOriginal=2021:03:04 05:06:07"}, "2021-03-04-050607.jpg"},
        {"digitized.jpg", {"-CreateDate=2020:01:02 03:04:05"}, "2020-01-02-030405.jpg"},
        {"all.jpg",
         {"-ModifyDate=2019:08:09 10:11:12", "-DateTimeOriginal=2022:07:08 09:10:11",
          "-CreateDate=2020:01:02 03:04:05"},
         "2022-07-08-091011.jpg"},
        {"modified-digitized.jpg", {"-ModifyDate=2019:08:09 10:11:12", "-CreateDate=2018:02:03 04:05:06"},
         "2018-02-03-040506.jpg"},
        {"modified.jpg", {"-ModifyDate=2017:08:09 10:11:12"}, "2017-08-09-101112.jpg"},
        {"none.jpg", {"-Make=Maker"}, nullptr},
    };
    TfmBatchRename Form;
    TBitmap Photo;
    Photo.SetPixelFormat(pf24bit);
    Photo.SetSize(16, 16);
    for (const auto &C : Cases) {
        const QString Path = Folder.path() + "/" + C.Name;
        ASSERT_TRUE(SavePictureFile(Photo, Path, 90, QString(), 5, 0, 0));
        exiftoolrun::Run(QStringList{"-overwrite_original"} + C.Tags + QStringList{Path});
        ASSERT_TRUE(Form.AddFile(Path));
    }
    Form.SetMode(1);
    Form.DateSelItems[0]->setChecked(true);
    Form.DateFormatItems[0]->setChecked(true);
    Form.RecomputeNames();
    for (int i = 0; i < int(std::size(Cases)); ++i) {
        const QString Path = Folder.path() + "/" + Cases[i].Name;
        const QString Expected = Cases[i].Expected ? QString::fromLatin1(Cases[i].Expected)
                                                   : QFileInfo(Path).lastModified().toString("yyyy-MM-dd-HHmmss") + ".jpg";
        EXPECT_EQ(Form.NewName(i), Expected) << Cases[i].Name;
    }
}

TEST_F(Rename, TemplateNames)
{
    const struct {
        QString File, Template, Begin, Width, Name;
    } Cases[] = {
        {"IMG_0001.JPG", "trip_#", "1", "2", "trip_01.JPG"},
        {"x.png", "*-<序号>", "1", "3", "x-001.png"},
        {"x.png", "a:b<c>|d", "1", "1", "a-b(c) d.png"},
        {"noext", "n#", "3", "2", "n03"},
        {"long.photoshop", "#", "1", "1", "1.photoshop"},
        {"x.png", "  ", "1", "1", ""},
    };
    for (const auto &C : Cases) {
        TfmBatchRename Form;
        Form.rbSelfProj->setChecked(true);
        Form.EditNumBegin->setText(C.Begin);
        Form.EditNumLength->setText(C.Width);
        Form.cbTemplate->setEditText(C.Template);
        Form.AddFile(File(C.File));
        Form.RecomputeNames();
        EXPECT_EQ(Form.NewName(0), C.Name) << C.Template.toStdString();
    }
}

TEST_F(Rename, ClashNumbersAreNeverShared)
{
    TfmBatchRename Form;
    Form.rbSelfProj->setChecked(true);
    Form.cbTemplate->setEditText("a");
    for (const char *Name : {"1.jpg", "2.jpg", "3.jpg"})
        Form.AddFile(File(Name));
    Form.RecomputeNames();
    EXPECT_EQ(Names(Form), QStringList({"a.jpg", "a_0001.jpg", "a_0002.jpg"}));
    // A row already named like a clash number does not get a twin.
    Form.BtnDelAllClick();
    Form.rbEasyProj->setChecked(true);
    Form.SetMode(3);
    Form.EditReplace1->setText("b");
    for (const char *Name : {"a_0001.jpg", "a.jpg", "ab.jpg"})
        Form.AddFile(File(Name));
    Form.RecomputeNames();
    EXPECT_EQ(Names(Form), QStringList({"a_0001.jpg", "a.jpg", "a_0002.jpg"}));
    // Paths are listed once, without regard to case.
    EXPECT_FALSE(Form.AddFile(Folder.path() + "/A.JPG"));
    EXPECT_EQ(Form.RowCount(), 3);
}

TEST_F(Rename, MovingARowRenumbersBoth)
{
    TfmBatchRename Form;
    Form.SetMode(2);
    Form.AddFile(File("x.jpg"));
    Form.AddFile(File("y.png"));
    Form.RecomputeNames();
    Form.lvFileList->setCurrentItem(Form.lvFileList->topLevelItem(1));
    Form.BtnMoveClick(-1);
    EXPECT_TRUE(Form.RowPath(0).endsWith("y.png"));
    EXPECT_EQ(Names(Form), QStringList({"0001.png", "0002.jpg"}));
}

TEST_F(Rename, RenamingNeverOverwrites)
{
    File("p.jpg", "kept");
    File("p_0001.jpg", "kept too");
    TfmBatchRename Form;
    Form.rbSelfProj->setChecked(true);
    Form.cbTemplate->setEditText("p");
    Form.AddFile(File("q.jpg", "q"));
    Form.AddFile(File("same.jpg", "s"));
    Form.AddFile(File("Case.jpg", "c"));
    Form.RecomputeNames();
    // The second row is named after itself, the third differs in case only.
    Form.lvFileList->topLevelItem(1)->setText(3, "same.jpg");
    Form.lvFileList->topLevelItem(2)->setText(3, "case.jpg");
    ASSERT_TRUE(Form.RenameListedFiles());
    EXPECT_EQ(Read("p.jpg"), "kept");
    EXPECT_EQ(Read("p_0001.jpg"), "kept too");
    EXPECT_EQ(Read("p_0002.jpg"), "q");
    EXPECT_EQ(Read("same.jpg"), "s");
    EXPECT_EQ(Read("Case.jpg"), "c");
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(Rename, ListedFilesMayTakeEachOthersNames)
{
    // Renumbering 0001..0005 to 0002..0006, and the reverse: what the list shows happens.
    for (const int Start : {2, 1}) {
        SCOPED_TRACE(Start);
        TfmBatchRename Form;
        Form.SetMode(2);
        for (int I = 0; I < 5; ++I) {
            const QString Name = IntToZeroPadded(I + 3 - Start, 4) + ".jpg";
            Form.AddFile(QFileInfo::exists(Folder.path() + "/" + Name) ? Folder.path() + "/" + Name
                                                                      : File(Name, QByteArray::number(I)));
        }
        Form.SpinIndex1->setValue(Start);
        Form.SpinIndex2->setValue(4);
        Form.RecomputeNames();
        const QStringList Preview = Names(Form);
        ASSERT_TRUE(Form.RenameListedFiles());
        for (int I = 0; I < 5; ++I)
            EXPECT_EQ(Read(Preview[I]), QByteArray::number(I));
        EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
    }
    EXPECT_TRUE(Boxes.isEmpty());
}

// Renumbering 0001..0003 to 0002..0004, killed at each step: the next start
// (the quick viewer's, as main() starts it) gives every parked picture its
// name back, or, where a renamed one took that name, keeps it beside under "~"
// and its name. No picture is lost, replaced or left hidden.
TEST_F(Rename, ARenameKilledAtAnyStepLosesNoPicture)
{
    const QString Pics = Folder.path() + "/pics", Start = Folder.path() + "/start";
    const auto Numbered = [&](int N) { return QStringLiteral("%1.jpg").arg(N, 4, 10, QLatin1Char('0')); };
    bool Ended = false;
    for (int Kill = 1; Kill < 40 && !Ended; ++Kill) {
        SCOPED_TRACE(Kill);
        QDir(Pics).removeRecursively();
        QDir().mkpath(Pics);
        std::vector<TRenameItem> Items;
        for (int N = 1; N <= 3; ++N) {
            const QString Path = Pics + "/" + Numbered(N), Next = Pics + "/" + Numbered(N + 1);
            QFile F(Path);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly) && F.write("picture " + QByteArray::number(N)) == 9);
            Items.push_back({Path, [Next](int Try) { return Try == 0 ? Next : Next + QString::number(Try); }});
        }
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            int Steps = 0;
            const TRenameOutcome Outcome = RenameFilesInTwoSteps(Items, [&](const char *) {
                if (++Steps == Kill)
                    ::raise(SIGKILL);
            });
            ::_exit(Outcome.Ok && Outcome.Renamed == 3 ? 0 : 1);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        Ended = WIFEXITED(Status);
        ASSERT_TRUE(Ended ? WEXITSTATUS(Status) == 0 : WTERMSIG(Status) == SIGKILL);

        ASSERT_EQ(StartQuickViewer(Start), 0);
        const QStringList Left = QDir(Pics).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(Left.size(), 3) << Left.join(' ').toStdString();
        for (int N = 1; N <= 3; ++N) {
            const QByteArray Picture = "picture " + QByteArray::number(N);
            const auto At = std::find_if(Left.begin(), Left.end(), [&](const QString &Name) {
                QFile F(Pics + "/" + Name);
                return F.open(QIODevice::ReadOnly) && F.readAll() == Picture;
            });
            ASSERT_NE(At, Left.end()) << N;
            const QStringList Allowed = Ended ? QStringList{Numbered(N + 1)}
                                              : QStringList{Numbered(N), Numbered(N + 1), "~" + Numbered(N)};
            EXPECT_TRUE(Allowed.contains(*At)) << At->toStdString();
        }
    }
    EXPECT_TRUE(Ended);
    EXPECT_TRUE(Boxes.isEmpty());
}

// A file that cannot be parked is the one reported, and the files parked
// before it are back under their own names.
TEST_F(Rename, AFileThatCannotBeParkedIsTheOneReported)
{
    const QString A = File("a.jpg", "a"), Gone = Folder.path() + "/gone.jpg";
    const std::vector<TRenameItem> Items{{A, [&](int) { return Folder.path() + "/b.jpg"; }},
                                         {Gone, [&](int) { return Folder.path() + "/c.jpg"; }}};
    const TRenameOutcome Outcome = RenameFilesInTwoSteps(Items);
    EXPECT_FALSE(Outcome.Ok);
    EXPECT_EQ(Outcome.Failed, 1);
    EXPECT_EQ(Outcome.Target, Folder.path() + "/c.jpg");
    EXPECT_EQ(Read("a.jpg"), "a");
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).filter("jpg"), QStringList{"a.jpg"});
}

TEST_F(Rename, EmptyTemplateStopsAtTheFirstRow)
{
    TfmBatchRename Form;
    Form.rbSelfProj->setChecked(true);
    Form.cbTemplate->setEditText("");
    Form.AddFile(File("a.jpg"));
    Form.AddFile(File("b.jpg"));
    Form.RecomputeNames();
    EXPECT_FALSE(Form.RenameListedFiles());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("更名文件 " + Folder.path() + "/a.jpg 出现错误\r\n将要更名为："));
    EXPECT_EQ(Read("a.jpg"), "x");
    EXPECT_EQ(Read("b.jpg"), "x");
}

TEST_F(Rename, DialogRenamesAndRemembersTheTemplate)
{
    const QStringList Files = {File("IMG_0012.jpg"), File("IMG_0013.jpg")};
    QString Template;
    QTimer::singleShot(0, [&] {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *F = dynamic_cast<TfmBatchRename *>(W); F && F->isVisible()) {
                Template = F->cbTemplate->currentText();
                F->rbSelfProj->setChecked(true);
                F->EditNumBegin->setText("1");
                F->EditNumLength->setText("2");
                F->BtnOKClick();
            }
    });
    EXPECT_TRUE(ShowBatchRenameDialog(Files));
    EXPECT_EQ(Template, "IMG_<序号>");
    EXPECT_EQ(Read("IMG_01.jpg"), "x");
    EXPECT_EQ(Read("IMG_02.jpg"), "x");
    EXPECT_EQ(Boxes, QStringList{"批量更名完成：已更名 2 个文件。"});
    QFile T(Folder.path() + "/brTemplate.ovct");
    ASSERT_TRUE(T.open(QIODevice::ReadOnly));
    EXPECT_EQ(AnsiToWide(T.readAll().toStdString()), "IMG_<序号>\r\n");
    TmhQuickIni I(Folder.path() + "/Ovix2.ini");
    EXPECT_EQ(I.ReadInteger("BatRename", "ProjMode", -1), 1);
    EXPECT_EQ(I.ReadInteger("BatRename", "NumLength", -1), 2);

    // Cancelled: nothing renamed, nothing saved.
    QTimer::singleShot(0, [] {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *F = dynamic_cast<TfmBatchRename *>(W); F && F->isVisible())
                F->BtnCancel->click();
    });
    EXPECT_FALSE(ShowBatchRenameDialog({Folder.path() + "/IMG_01.jpg"}));
    EXPECT_EQ(Read("IMG_01.jpg"), "x");
}

namespace {

// A picture by our own writer holding the given EXIF texts (none when Date and
// Make are empty).
void WriteOwn(const QString &Path, const AnsiString &Date, const AnsiString &Make = {}, const AnsiString &Model = {})
{
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(16, 12, px24RGB);
    TIOParamsVals &P = IO.Params();
    P.ExifHasData = !Date.empty() || !Make.empty();
    P.ExifDateTimeOriginal = Date;
    P.ExifMake = Make;
    P.ExifModel = Model;
    IO.SaveToFile(Path);
    EXPECT_FALSE(IO.Aborting) << Path.toStdString();
}

QSet<QByteArray> NamesOnDisk(const QString &Folder)
{
    std::vector<TFolderEntry> Entries;
    EXPECT_TRUE(ListFolderBytes(QFile::encodeName(Folder), Entries));
    QSet<QByteArray> Names;
    for (const TFolderEntry &E : Entries)
        Names << E.Name;
    return Names;
}

} // namespace

// 按日期 > EXIF日期 takes the date of every type that holds EXIF, whoever wrote
// it; a picture without one is named by its file time and said so.
TEST_F(Rename, ExifDatesOfEveryTypeNameTheirPictures)
{
    const QString D = Folder.path() + "/";
    WriteOwn(D + "own.jpg", "2021:03:04 05:06:07");
    WriteOwn(D + "own.png", "2020:01:02 03:04:05");
    WriteOwn(D + "own.tif", "2019:08:09 10:11:12");
    WriteOwn(D + "tool.png", {});
    WriteOwn(D + "tool.tif", {});
    for (const char *Name : {"tool.png", "tool.tif"})
        exiftoolrun::Run({"-overwrite_original", "-DateTimeOriginal=2018:02:03 04:05:06", D + Name});
    WriteOwn(D + "none.bmp", {});
    // The outside reader finds the dates our writer put in.
    EXPECT_EQ(exiftoolrun::Read(D + "own.png").value("DateTimeOriginal").toString(), "2020:01:02 03:04:05");
    EXPECT_EQ(exiftoolrun::Read(D + "own.tif").value("DateTimeOriginal").toString(), "2019:08:09 10:11:12");
    const QString NoneTime = QFileInfo(D + "none.bmp").lastModified().toString("yyyy-MM-dd-HHmmss") + ".bmp";

    TfmBatchRename Form;
    for (const char *Name : {"own.jpg", "own.png", "own.tif", "tool.png", "tool.tif", "none.bmp"})
        ASSERT_TRUE(Form.AddFile(D + Name));
    Form.SetMode(1);
    Form.DateSelItems[0]->setChecked(true);
    Form.DateFormatItems[0]->setChecked(true);
    Form.BtnOKClick();
    const QSet<QByteArray> Expected = {"2021-03-04-050607.jpg", "2020-01-02-030405.png", "2019-08-09-101112.tif",
                                       "2018-02-03-040506.png", "2018-02-03-040506.tif", NoneTime.toUtf8()};
    const QSet<QByteArray> OnDisk = NamesOnDisk(Folder.path());
    for (const QByteArray &Name : Expected)
        EXPECT_TRUE(OnDisk.contains(Name)) << Name.toStdString();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("批量更名完成：已更名 6 个文件。\r\n\r\n以下 1 个文件没有EXIF拍摄日期，已按文件日期命名：\r\n") +
                            D + "none.bmp");
}

// A "when taken" that is no date (zeros, blanks) gives way to the next date
// the picture holds (digitized, then its date-time), then to the file's date,
// which the result names; what the list showed is the name written, never
// the moment of the click.
TEST_F(Rename, ExifDateThatIsNoDateTakesTheNextOne)
{
    const QString D = Folder.path() + "/";
    const char *Zero = "0000:00:00 00:00:00", *Blank = "    :  :     :  :  ";
    const struct {
        const char *Name, *Original, *Digitized, *DateTime;
        const char *Named; // empty: the file's date
    } Cases[] = {
        {"zeros.jpg", Zero, "2017:04:05 06:07:08", "2015:01:01 00:00:00", "2017-04-05-060708.jpg"},
        {"blank.jpg", Blank, "", "2016:11:12 13:14:15", "2016-11-12-131415.jpg"},
        {"month13.jpg", "2014:13:40 25:61:00", Zero, "2013:02:03 04:05:06", "2013-02-03-040506.jpg"},
        {"nodate.jpg", Zero, Zero, Zero, ""},
    };
    const QDateTime FileTime(QDate(2012, 6, 7), QTime(8, 9, 10));
    TfmBatchRename Form;
    QStringList Shown;
    for (const auto &C : Cases) {
        TPixKitIO IO;
        IO.PxBitmap()->Allocate(16, 12, px24RGB);
        TIOParamsVals &P = IO.Params();
        P.ExifHasData = true;
        P.ExifDateTimeOriginal = C.Original;
        P.ExifDateTimeDigitized = C.Digitized;
        P.ExifDateTime = C.DateTime;
        IO.SaveToFile(D + C.Name);
        ASSERT_FALSE(IO.Aborting) << C.Name;
        // The outside reader finds the texts as written.
        EXPECT_EQ(exiftoolrun::ReadGrouped(D + C.Name).value("ExifIFD:DateTimeOriginal").toString(), C.Original)
            << C.Name;
        QFile F(D + C.Name);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(FileTime, QFileDevice::FileModificationTime));
    }
    Form.SetMode(1);
    Form.DateSelItems[0]->setChecked(true);
    Form.DateFormatItems[0]->setChecked(true);
    for (const auto &C : Cases) {
        ASSERT_TRUE(Form.AddFile(D + C.Name));
        Shown << Form.NewName(Form.RowCount() - 1);
    }
    Form.BtnOKClick();
    const QSet<QByteArray> OnDisk = NamesOnDisk(Folder.path());
    QStringList FileDated;
    for (int i = 0; i < int(std::size(Cases)); ++i) {
        const QString Named = Cases[i].Named[0] ? QString::fromLatin1(Cases[i].Named) : "2012-06-07-080910.jpg";
        EXPECT_EQ(Shown[i], Named) << Cases[i].Name;
        EXPECT_TRUE(OnDisk.contains(Named.toUtf8())) << Named.toStdString();
        if (!Cases[i].Named[0])
            FileDated << D + Cases[i].Name;
    }
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("批量更名完成：已更名 4 个文件。\r\n\r\n以下 1 个文件没有EXIF拍摄日期，已按文件日期命名：\r\n") +
                            FileDated.join("\r\n"));
}

// Camera texts in the names are the texts the EXIF panel shows, whatever the
// type and writer: the bytes on disk are those of "Kameraß_Modell X ö".
TEST_F(Rename, CameraTextsAreNamedAsTheExifPanelShowsThem)
{
    const QString D = Folder.path() + "/";
    const QByteArray Make = "Kamera\xC3\x9F", Model = "Modell X \xC3\xB6";
    WriteOwn(D + "tool.jpg", {});
    exiftoolrun::Run({"-overwrite_original", "-Make=" + QString::fromUtf8(Make), "-Model=" + QString::fromUtf8(Model),
                      D + "tool.jpg"});
    WriteOwn(D + "own.png", {}, Make.toStdString(), Model.toStdString());
    WriteOwn(D + "own.tif", {}, Make.toStdString(), Model.toStdString());
    for (const char *Name : {"tool.jpg", "own.png", "own.tif"}) {
        QStringList Rows;
        QString Summary;
        GetPictureMetadata(D + Name, Rows, Summary);
        EXPECT_TRUE(Rows.contains(QStringLiteral("制造商=Kameraß"))) << Name << Rows.join('|').toStdString();
    }
    TfmBatchRename Form;
    Form.rbSelfProj->setChecked(true);
    Form.cbTemplate->setEditText("<EXIF:制造商>_<EXIF:相机类型>_#");
    Form.EditNumBegin->setText("1");
    Form.EditNumLength->setText("1");
    WriteOwn(D + "none.bmp", {});
    for (const char *Name : {"tool.jpg", "own.png", "own.tif", "none.bmp"})
        ASSERT_TRUE(Form.AddFile(D + Name));
    Form.BtnOKClick();
    const QSet<QByteArray> OnDisk = NamesOnDisk(Folder.path());
    for (const QByteArray &Name :
         {Make + "_" + Model + "_1.jpg", Make + "_" + Model + "_2.png", Make + "_" + Model + "_3.tif", QByteArray("__4.bmp")})
        EXPECT_TRUE(OnDisk.contains(Name)) << Name.toStdString();
    // The picture without EXIF is said so.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("以下 1 个文件没有EXIF信息，模板中的EXIF项为空：\r\n") + D + "none.bmp"))
        << Boxes[0].toStdString();
}
