// Photo-lab export, photo layouts and the PDF window.
#include "batch/ui/uCreatePDF.h"
#include "batch/ui/uPhotoArray.h"
#include "batch/ui/uPrintOutput.h"
#include "batch/uPhotoArrayRender.h"
#include "batch/uPhotoLab.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "platform/desktop/HandOver.h"
#include "print_support.h"
#include "tests/common/StandInProgram.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/FuseVolume.h"
#include "tests/common/QuickViewerStart.h"
#include "tests/common/ScratchMount.h"
#include "tests/common/TestFiles.h"
#include "platform/files/TempFiles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// A picture whose pixel (x, y) holds x in blue and y in green (low bytes).
void MakeRamp(TBitmap &Bmp, int W, int H)
{
    Bmp.SetPixelFormat(pf24bit);
    Bmp.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *P = Bmp.ScanLine(y) + 3 * x;
            P[0] = uint8_t(x);
            P[1] = uint8_t(y);
            P[2] = uint8_t(x >> 8);
        }
}

QString WriteFile(const QString &Name, const QByteArray &Text)
{
    QFile F(Name);
    F.open(QIODevice::WriteOnly);
    F.write(Text);
    return Name;
}

} // namespace

TEST(PhotoLab, CutAndFillSizes)
{
    const double S = PhotoLabFormatRatio(QStringLiteral("6 * 4 寸"));
    EXPECT_DOUBLE_EQ(S, 1.5);
    EXPECT_DOUBLE_EQ(PhotoLabFormatRatio(PhotoLabSizeText(PhotoLabSizeNames()[0])), 1.4);
    const struct {
        int W, H;
        QPoint Offset;
        QSize Cut, Canvas;
    } Cases[] = {
        {4000, 2000, {500, 0}, {3000, 2000}, {4000, 2667}},
        {2000, 3000, {0, 0}, {2000, 3000}, {2000, 3000}},
        {3000, 3000, {0, 500}, {3000, 2000}, {4500, 3000}},
    };
    for (const auto &C : Cases) {
        const double Oriented = OrientedFormatRatio(double(C.W) / C.H, S);
        EXPECT_EQ(DefaultCutOffset(C.W, C.H), C.Offset) << C.W << "x" << C.H;
        EXPECT_EQ(PhotoLabCutSize(C.W, C.H, Oriented), C.Cut) << C.W << "x" << C.H;
        EXPECT_EQ(PhotoLabCanvasSize(C.W, C.H, Oriented), C.Canvas) << C.W << "x" << C.H;
    }
}

TEST(PhotoLab, ComposeCutsAtTheOffsetAndPullsBack)
{
    TBitmap Picture, Out;
    MakeRamp(Picture, 400, 200);
    ComposeLabPhoto(Picture, true, 50, 0, 1.5, clWhite, Out);
    ASSERT_EQ(Out.Width(), 300);
    ASSERT_EQ(Out.Height(), 200);
    EXPECT_EQ(Out.ScanLine(7)[0], 50);
    EXPECT_EQ(Out.ScanLine(7)[1], 7);
    // Too far right: the cut ends at the picture's edge.
    ComposeLabPhoto(Picture, true, 390, 0, 1.5, clWhite, Out);
    EXPECT_EQ(Out.ScanLine(0)[0], 100);
    // Fill: the canvas of the format with the picture at the offset.
    MakeRamp(Picture, 300, 300);
    ComposeLabPhoto(Picture, false, 100, 0, 1.5, clRed, Out);
    ASSERT_EQ(Out.Width(), 450);
    EXPECT_EQ(Out.ScanLine(0)[2], 255);  // red fill at the left
    EXPECT_EQ(Out.ScanLine(0)[3 * 100], 0);

    int X = 0, Y = 0;
    EXPECT_TRUE(ParseLabOffset(QStringLiteral("12, 34"), X, Y));
    EXPECT_EQ(QPoint(X, Y), QPoint(12, 34));
    EXPECT_FALSE(ParseLabOffset(QStringLiteral(",5"), X, Y));
    EXPECT_TRUE(ParseLabOffset(QStringLiteral("a, 1234567"), X, Y));
    EXPECT_EQ(QPoint(X, Y), QPoint(0, 12345));  // six characters: " 12345"
}

// An order note that is there but cannot be read (a pipe) is refused at once,
// named with its reason, and never written over; the photos are still made.
TEST(PhotoLab, UnreadableOrderNoteIsNamedAndKept)
{
    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("out"));
    QDir().mkpath(Out);
    const QString Note = Out + QStringLiteral("/Ovix Readme.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Note).constData(), 0644), 0);
    const QString A = Dir.filePath(QStringLiteral("a.jpg"));
    MakeSolidPicture(A, 400, 200, 0, 0, 255);
    std::vector<TPhotoLabRow> Rows(1);
    Rows[0].FileName = A;
    Rows[0].Offset = QStringLiteral("0, 0");
    QStringList Said, Failed;
    bool NoteWritten = true;
    EXPECT_EQ(ExportLabPhotos(Rows, Out, [&](const QString &T) { Said << T; }, &Failed, &NoteWritten), 1);
    EXPECT_FALSE(NoteWritten);
    EXPECT_EQ(Said.last(), QStringLiteral("无法读取冲印说明文件，未改写：") + Out +
                               QStringLiteral("/Ovix Readme.txt（不是普通文件（设备、管道或套接字））"));
    EXPECT_TRUE(QFileInfo(Note).isFile() == false && QFileInfo::exists(Note));
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/冲印照片001.jpg")));
}

TEST(PhotoLab, ExportNumbersFollowTheRowsAndTouchNothingElse)
{
    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("out"));
    QDir().mkpath(Out);
    WriteFile(Out + QStringLiteral("/Readme.txt"), "mine");
    const QString A = Dir.filePath(QStringLiteral("a.jpg")), C = Dir.filePath(QStringLiteral("c.png"));
    MakeSolidPicture(A, 400, 200, 0, 0, 255);
    MakeSolidPicture(C, 300, 300, 0, 255, 0);
    std::vector<TPhotoLabRow> Rows(3);
    Rows[0].FileName = A;
    Rows[0].Offset = QStringLiteral("50, 0");
    Rows[1].FileName = Dir.filePath(QStringLiteral("missing.jpg"));
    Rows[1].Offset = QStringLiteral("0, 0");
    Rows[2].FileName = C;
    Rows[2].Offset = QStringLiteral("0, 0");
    Rows[2].Mode = QStringLiteral("留白");
    Rows[2].Count = QStringLiteral("3");
    // A photo cut to a third of its bytes is named, not printed grey.
    const QString Cut = Dir.filePath(QStringLiteral("cut.jpg"));
    MakeSolidPicture(Cut, 600, 400, 255, 0, 0);
    {
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.resize(F.size() / 3));
    }
    Rows.push_back(Rows[0]);
    Rows[3].FileName = Cut;
    QStringList Said, Failed;
    EXPECT_EQ(ExportLabPhotos(Rows, Out, [&](const QString &T) { Said << T; }, &Failed), 2);
    EXPECT_TRUE(Said.contains(QStringLiteral("正在保存第 3/4 张照片。。。")));
    EXPECT_EQ(Failed, QStringList({Rows[1].FileName + QStringLiteral("（无法读取）"), Cut + QStringLiteral("（文件不完整）")}));
    // A skipped row's number is not reused: the third row is photo 003.
    EXPECT_EQ(QDir(Out).entryList({QStringLiteral("冲印照片*")}, QDir::Files),
              (QStringList{QStringLiteral("冲印照片001.jpg"), QStringLiteral("冲印照片003.jpg")}));
    const QString First = Out + QStringLiteral("/冲印照片001.jpg"), Third = Out + QStringLiteral("/冲印照片003.jpg");
    TBitmap Check;
    ASSERT_TRUE(LoadPictureFile(Check, Third, 1));
    EXPECT_EQ(QSize(Check.Width(), Check.Height()), QSize(450, 300));
    ASSERT_TRUE(LoadPictureFile(Check, First, 1));
    EXPECT_EQ(QSize(Check.Width(), Check.Height()), QSize(300, 200));

    // The order note is UTF-8 with LF line ends; an earlier note's entries stay.
    const QString Note = Out + QStringLiteral("/Ovix Readme.txt");
    auto ReadNote = [&Note] {
        QFile F(Note);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    };
    EXPECT_EQ(ReadNote(), QStringLiteral("[请按如下说明冲印照片]\n冲印照片001.jpg=6 * 4 寸, 冲印 1 张\n"
                                         "冲印照片003.jpg=6 * 4 寸, 冲印 3 张\n")
                              .toUtf8());
    Rows.erase(Rows.begin() + 1, Rows.end());
    Rows[0].Count = QStringLiteral("2");
    // A photo of that name is replaced only when agreed; else it stays and is named.
    const QByteArray Before = ReadNote();
    QStringList Asked;
    EXPECT_EQ(ExportLabPhotos(Rows, Out, {}, &Failed), 0);
    EXPECT_EQ(Failed.last(), A + QStringLiteral("（“冲印照片001.jpg”已存在，未覆盖）"));
    EXPECT_EQ(ExportLabPhotos(Rows, Out, {}, &Failed, nullptr,
                              [&](const QString &File) {
                                  Asked << File;
                                  return false;
                              }),
              0);
    EXPECT_EQ(Asked, QStringList{Out + QStringLiteral("/冲印照片001.jpg")});
    ASSERT_TRUE(LoadPictureFile(Check, First, 1));
    EXPECT_EQ(QSize(Check.Width(), Check.Height()), QSize(300, 200));
    EXPECT_EQ(ReadNote(), Before);
    EXPECT_EQ(ExportLabPhotos(Rows, Out, {}, nullptr, nullptr, [](const QString &) { return true; }), 1);
    EXPECT_EQ(ReadNote(), QStringLiteral("[请按如下说明冲印照片]\n冲印照片001.jpg=6 * 4 寸, 冲印 2 张\n"
                                         "冲印照片003.jpg=6 * 4 寸, 冲印 3 张\n")
                              .toUtf8());
    // The user's own file in the folder is left alone.
    QFile Mine(Out + QStringLiteral("/Readme.txt"));
    ASSERT_TRUE(Mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(Mine.readAll(), QByteArray("mine"));
}

// A folder with the user's own 冲印照片001.jpg and "Ovix Readme.txt": the window
// asks before the photo is replaced (Cancel keeps it), and the note keeps every
// line the user wrote, the order lines going into its own section.
TEST(PhotoLab, ExportKeepsTheUsersFilesAndNoteLines)
{
    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("out"));
    QDir().mkpath(Out);
    const QString Mine = Out + QStringLiteral("/冲印照片001.jpg");
    MakeSolidPicture(Mine, 40, 30, 0, 255, 0);
    const QByteArray MyPhoto = testfiles::ReadBytes(Mine);
    const QString Note = Out + QStringLiteral("/Ovix Readme.txt");
    const QByteArray UserNote = QStringLiteral("给冲印店的话：请用光面相纸\r\n[请按如下说明冲印照片]\r\n"
                                               "旧照片.jpg=5 寸, 冲印 1 张\r\n\r\n[联系]\r\n电话 123\r\n")
                                    .toUtf8();
    WriteFile(Note, UserNote);
    const QString A = Dir.filePath(QStringLiteral("a.png"));
    MakeSolidPicture(A, 400, 200, 0, 0, 255);
    TfmPrintOutput Form;
    ASSERT_TRUE(Form.AddPicture(A));
    ASSERT_TRUE(Form.AddPicture(A));
    Form.ChooseFolder = [&](const QString &, const QString &, QString &Folder) {
        Folder = Out;
        return true;
    };
    {
        TBoxRecorder Boxes(QMessageBox::Cancel);
        Form.ExportClick();
        ASSERT_EQ(Boxes.Texts.size(), 2);
        EXPECT_TRUE(Boxes.Texts[0].startsWith(QStringLiteral("该文件已存在，请确定是否覆盖？"))) << Boxes.Texts[0].toStdString();
        EXPECT_TRUE(Boxes.Texts[1].contains(QStringLiteral("冲印照片001.jpg”已存在，未覆盖"))) << Boxes.Texts[1].toStdString();
    }
    EXPECT_EQ(testfiles::ReadBytes(Mine), MyPhoto);
    TBitmap Check;
    ASSERT_TRUE(LoadPictureFile(Check, Out + QStringLiteral("/冲印照片002.jpg"), 1));
    EXPECT_EQ(QSize(Check.Width(), Check.Height()), QSize(300, 200));
    EXPECT_EQ(testfiles::ReadBytes(Note), QStringLiteral("给冲印店的话：请用光面相纸\r\n[请按如下说明冲印照片]\r\n"
                                             "旧照片.jpg=5 寸, 冲印 1 张\r\n冲印照片002.jpg=6 * 4 寸, 冲印 1 张\r\n\r\n"
                                             "[联系]\r\n电话 123\r\n")
                                  .toUtf8());
    // Agreed, the photo is replaced and its line joins the others.
    {
        TBoxRecorder Boxes(QMessageBox::Ok);
        Form.ExportClick();
    }
    ASSERT_TRUE(LoadPictureFile(Check, Mine, 1));
    EXPECT_EQ(QSize(Check.Width(), Check.Height()), QSize(300, 200));
    EXPECT_TRUE(testfiles::ReadBytes(Note).contains(QStringLiteral("冲印照片002.jpg=6 * 4 寸, 冲印 1 张\r\n冲印照片001.jpg=")
                                            .toUtf8()));
    EXPECT_TRUE(testfiles::ReadBytes(Note).startsWith(QStringLiteral("给冲印店的话").toUtf8()));
}

// Into a folder that takes nothing the window says that nothing was written,
// names each picture with the reason and points to no order note.
TEST(PhotoLab, ExportIntoAReadOnlyFolderSaysNothingWasWritten)
{
    QTemporaryDir Dir;
    const QString A = Dir.filePath(QStringLiteral("a.png"));
    MakeSolidPicture(A, 400, 200, 0, 0, 255);
    const QString Out = Dir.filePath(QStringLiteral("ro"));
    TScratchMount Disk(Out, "size=1m", MS_RDONLY);
    if (!Disk.Mounted())
        GTEST_SKIP() << "no right to mount";
    TfmPrintOutput Form;
    ASSERT_TRUE(Form.AddPicture(A));
    Form.ChooseFolder = [&](const QString &, const QString &, QString &Folder) {
        Folder = Out;
        return true;
    };
    TBoxRecorder Boxes;
    Form.ExportClick();
    ASSERT_EQ(Boxes.Texts.size(), 1);
    const QString Said = Boxes.Texts[0];
    EXPECT_TRUE(Said.startsWith(QStringLiteral("没有导出任何冲印照片"))) << Said.toStdString();
    EXPECT_FALSE(Said.contains(QStringLiteral("Ovix Readme.txt"))) << Said.toStdString();
    EXPECT_TRUE(Said.contains(QStringLiteral("以下照片未能导出：\r\n") + A)) << Said.toStdString();
    EXPECT_TRUE(QDir(Out).entryList(QDir::Files).isEmpty());
}

// Four pictures chosen, one of them unreadable: three are listed and
// exported, and the message counts the four and names the one left out.
TEST(PhotoLab, ExportCountsAndNamesAPictureLeftOut)
{
    QTemporaryDir Dir;
    QStringList Good;
    for (const char *Name : {"a.png", "b.png", "c.png"}) {
        Good << Dir.filePath(QString::fromLatin1(Name));
        MakeSolidPicture(Good.back(), 300, 200, 0, 0, 255);
    }
    const QString Bad = WriteFile(Dir.filePath(QStringLiteral("bad.png")), QByteArray("not a picture"));
    TfmPrintOutput Form;
    for (const QString &File : {Good[0], Bad, Good[1], Good[2]})
        Form.AddPicture(File);
    EXPECT_EQ(Form.lvFile->topLevelItemCount(), 3);
    const QString Out = Dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(Out));
    Form.ChooseFolder = [&](const QString &, const QString &, QString &Folder) {
        Folder = Out;
        return true;
    };
    TBoxRecorder Boxes;
    Form.ExportClick();
    ASSERT_EQ(Boxes.Texts.size(), 1);
    const QString Said = Boxes.Texts[0];
    EXPECT_TRUE(Said.startsWith(QStringLiteral("已导出冲印照片 3 张（共 4 张）"))) << Said.toStdString();
    EXPECT_TRUE(Said.contains(QStringLiteral("以下照片未能导出：\r\n") + Bad + QStringLiteral("（无法读取）")))
        << Said.toStdString();
    for (const QString &File : Good)
        EXPECT_FALSE(Said.contains(File)) << File.toStdString();
    QStringList Pictures = QDir(Out).entryList(QDir::Files);
    Pictures.removeAll(QStringLiteral("Ovix Readme.txt"));
    EXPECT_EQ(Pictures.size(), 3) << Pictures.join(' ').toStdString();
    for (const QString &Name : Pictures) {
        const QColor Photo = QImage(QDir(Out).filePath(Name)).pixelColor(10, 10);
        EXPECT_GE(Photo.red(), 240) << Name.toStdString();
        EXPECT_LE(std::max(Photo.green(), Photo.blue()), 15) << Name.toStdString();
    }
}

// A 32-bit icon (one 16 x 16 image): a red 8 x 8 square in its middle on a
// fully transparent ground whose colour bytes are black.
QByteArray TransparentIcon()
{
    auto U16 = [](QByteArray &B, int V) { B.append(char(V & 255)).append(char((V >> 8) & 255)); };
    auto U32 = [&U16](QByteArray &B, int V) { U16(B, V & 0xFFFF); U16(B, (V >> 16) & 0xFFFF); };
    const int N = 16, Pixels = N * N * 4, Mask = N * 4;
    QByteArray Ico;
    U16(Ico, 0), U16(Ico, 1), U16(Ico, 1);
    Ico.append(char(N)).append(char(N)).append('\0').append('\0');
    U16(Ico, 1), U16(Ico, 32), U32(Ico, 40 + Pixels + Mask), U32(Ico, 22);
    U32(Ico, 40), U32(Ico, N), U32(Ico, 2 * N), U16(Ico, 1), U16(Ico, 32);
    for (int I = 0; I < 6; ++I)
        U32(Ico, 0);
    for (int Y = N - 1; Y >= 0; --Y)
        for (int X = 0; X < N; ++X) {
            const bool In = X >= 4 && X < 12 && Y >= 4 && Y < 12;
            Ico.append(In ? QByteArray("\x00\x00\xFF\xFF", 4) : QByteArray(4, '\0'));
        }
    return Ico + QByteArray(Mask, '\0');
}

// 冲印导出 onto a camera card (exFAT: no file is made there without a name),
// killed as each new entry appears: only whole photos and a whole order note
// are ever in sight, and the next start (the quick viewer's, as main() starts
// it) leaves nothing else, hidden or not.
TEST(PhotoLab, AnExportKilledAtAnyEntryLeavesOnlyWholeFiles)
{
    QTemporaryDir Dir;
    TFuseVolume Card(TFuseVolume::ExFat, Dir.filePath(QStringLiteral("card")));
    if (!Card.Mounted())
        GTEST_SKIP() << "no card volume: " << Card.SkipReason().toStdString();
    const QString Out = Card.Path(), A = Dir.filePath(QStringLiteral("a.bmp"));
    MakeSolidPicture(A, 400, 200, 0, 0, 255);
    std::vector<TPhotoLabRow> Rows(2);
    for (TPhotoLabRow &Row : Rows) {
        Row.FileName = A;
        Row.Offset = QStringLiteral("0, 0");
    }
    const QStringList Made{QStringLiteral("Ovix Readme.txt"), QStringLiteral("冲印照片001.jpg"),
                           QStringLiteral("冲印照片002.jpg")};
    const QByteArray Note = QStringLiteral("[请按如下说明冲印照片]\n冲印照片001.jpg=6 * 4 寸, 冲印 1 张\n"
                                           "冲印照片002.jpg=6 * 4 寸, 冲印 1 张\n")
                                .toUtf8();
    const auto Check = [&](bool HiddenToo) {
        const QDir::Filters Which = QDir::AllEntries | QDir::NoDotAndDotDot | (HiddenToo ? QDir::Hidden : QDir::Filters());
        for (const QString &Name : QDir(Out).entryList(Which)) {
            EXPECT_TRUE(Made.contains(Name)) << Name.toStdString();
            TBitmap Photo;
            if (Name.endsWith(QStringLiteral(".jpg"))) {
                EXPECT_TRUE(LoadPictureFile(Photo, Out + "/" + Name, 1) && !Photo.LoadFacts.Incomplete);
            } else if (Name == Made[0]) {
                EXPECT_EQ(testfiles::ReadBytes(Out + "/" + Name), Note);
            }
        }
    };
    bool Ended = false;
    for (int Kill = 1; Kill < 40 && !Ended; ++Kill) {
        SCOPED_TRACE(Kill);
        for (const QString &Name : QDir(Out).entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::remove(Out + "/" + Name));
        const int Watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(Watch, 0);
        ASSERT_GE(::inotify_add_watch(Watch, QFile::encodeName(Out).constData(), IN_CREATE | IN_MOVED_TO), 0);
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0)
            ::_exit(ExportLabPhotos(Rows, Out, {}, nullptr) == 2 ? 0 : 1);
        // The child is killed at the Kill-th entry it makes, or ends first.
        int Seen = 0, Status = 0;
        bool Over = false;
        while (!Over) {
            pollfd P{Watch, POLLIN, 0};
            ::poll(&P, 1, 50);
            alignas(inotify_event) char Buffer[4096];
            for (ssize_t N = ::read(Watch, Buffer, sizeof Buffer), At = 0; N > 0 && At < N;) {
                const auto *E = reinterpret_cast<const inotify_event *>(Buffer + At);
                At += ssize_t(sizeof(inotify_event) + E->len);
                if (++Seen == Kill)
                    ::kill(Child, SIGKILL);
            }
            Over = ::waitpid(Child, &Status, WNOHANG) == Child;
        }
        ::close(Watch);
        Ended = WIFEXITED(Status);
        ASSERT_TRUE(Ended ? WEXITSTATUS(Status) == 0 : WTERMSIG(Status) == SIGKILL);
        Check(false);
        ASSERT_EQ(StartQuickViewer(Dir.filePath(QStringLiteral("start"))), 0);
        Check(true);
    }
    EXPECT_TRUE(Ended);
    EXPECT_EQ(QDir(Out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), Made);
}

// A transparent ground prints as the picture is shown, over white: an icon as
// any other picture with transparent parts. Read back by pixels, both modes.
TEST(PhotoLab, TransparentGroundPrintsWhite)
{
    QTemporaryDir Dir;
    const QString Icon = WriteFile(Dir.filePath(QStringLiteral("star.ico")), TransparentIcon());
    QImage Png(16, 16, QImage::Format_ARGB32);
    Png.fill(Qt::transparent);
    for (int Y = 4; Y < 12; ++Y)
        for (int X = 4; X < 12; ++X)
            Png.setPixel(X, Y, qRgba(255, 0, 0, 255));
    const QString PngFile = Dir.filePath(QStringLiteral("star.png"));
    ASSERT_TRUE(Png.save(PngFile));
    std::vector<TPhotoLabRow> Rows;
    for (const QString &File : {Icon, PngFile})
        for (const char *Mode : {"裁剪", "留白"}) {
            TPhotoLabRow Row;
            Row.FileName = File;
            Row.Mode = QString::fromUtf8(Mode);
            Row.Offset = QStringLiteral("0, 0");
            Rows.push_back(Row);
        }
    const QString Out = Dir.filePath(QStringLiteral("out"));
    QDir().mkpath(Out);
    QStringList Failed;
    ASSERT_EQ(ExportLabPhotos(Rows, Out, {}, &Failed), int(Rows.size())) << Failed.join('\n').toStdString();
    for (int I = 0; I < int(Rows.size()); ++I) {
        const QString Name = Out + QStringLiteral("/冲印照片%1.jpg").arg(I + 1, 3, 10, QLatin1Char('0'));
        const QImage Photo(Name);
        ASSERT_FALSE(Photo.isNull()) << Name.toStdString();
        const QString What = Rows[size_t(I)].FileName + " " + Rows[size_t(I)].Mode;
        // The ground at the corner (JPEG tolerance).
        const QColor Ground = Photo.pixelColor(0, 0);
        EXPECT_GE(std::min({Ground.red(), Ground.green(), Ground.blue()}), 235) << What.toStdString();
        // Both modes keep the picture at the top left: its square stays there.
        const QColor Square = Photo.pixelColor(8, 6);
        EXPECT_GE(Square.red(), 200) << What.toStdString();
        EXPECT_LE(std::max(Square.green(), Square.blue()), 80) << What.toStdString();
    }
}

TEST(PhotoLab, WindowRowsAndOffsets)
{
    QTemporaryDir Dir;
    const QString A = Dir.filePath(QStringLiteral("a.png"));
    MakeSolidPicture(A, 400, 200, 0, 0, 255);
    TfmPrintOutput Form;
    Form.PanelImg->resize(480, 360);
    Form.WorkBox = QSize(476, 356);
    EXPECT_TRUE(Form.AddPicture(A));
    EXPECT_FALSE(Form.AddPicture(Dir.filePath(QStringLiteral("none.png"))));
    QTreeWidgetItem *Row = Form.lvFile->topLevelItem(0);
    EXPECT_EQ(Row->text(TfmPrintOutput::colSize), QStringLiteral("400*200"));
    EXPECT_EQ(Row->text(TfmPrintOutput::colPosition), QStringLiteral("50, 0"));
    EXPECT_EQ(Form.Caption(), QStringLiteral("照片冲印导出 - 共 1 张"));
    Form.lvFile->setCurrentItem(Row);
    EXPECT_EQ(Form.Caption(), QStringLiteral("照片冲印导出 - 第 1/1 张"));
    // The cut frame keeps the centred offset, then moves to each edge.
    EXPECT_EQ(Row->text(TfmPrintOutput::colPosition), QStringLiteral("50, 0"));
    Form.AlignClick(1);
    EXPECT_EQ(Row->text(TfmPrintOutput::colPosition), QStringLiteral("0, 0"));
    Form.AlignClick(2);
    EXPECT_EQ(Row->text(TfmPrintOutput::colPosition), QStringLiteral("100, 0"));
    Form.rbShrink->click();
    EXPECT_EQ(Row->text(TfmPrintOutput::colMode), QStringLiteral("留白"));
    EXPECT_TRUE(Form.PanelFillColor->isEnabled());
    Form.cbPrintSize->setCurrentIndex(0);
    EXPECT_EQ(Row->text(TfmPrintOutput::colPrintSize), QStringLiteral("1.4 * 1 寸"));

    // Export with no rows; closing a changed window asks.
    TBoxRecorder Boxes(QMessageBox::Cancel);
    EXPECT_FALSE(Form.CloseQuery());
    EXPECT_EQ(Boxes.Texts.last(), QStringLiteral("您已更改了照片的导出配置，请确定是否退出？"));
    Form.lvFile->selectAll();
    Form.DeleteClick();
    Form.ExportClick();
    EXPECT_EQ(Boxes.Texts.last(), QStringLiteral("请选择要导出的冲印照片！"));
}

// A portrait photo stored landscape with orientation 6 is listed, framed and
// exported upright: its row reads as an upright picture's would.
TEST(PhotoLab, TaggedPortraitRowsGiveTheShownSize)
{
    QTemporaryDir Dir;
    const QString Tagged = Dir.filePath(QStringLiteral("tagged.jpg")), Upright = Dir.filePath(QStringLiteral("up.png"));
    MakeSolidPicture(Tagged, 400, 200, 0, 0, 255);
    exiftoolrun::Tag(Tagged, 6, 400, 200);
    MakeSolidPicture(Upright, 200, 400, 0, 0, 255);
    TfmPrintOutput Form;
    Form.PanelImg->resize(480, 360);
    Form.WorkBox = QSize(476, 356);
    ASSERT_TRUE(Form.AddPicture(Tagged));
    ASSERT_TRUE(Form.AddPicture(Upright));
    QTreeWidgetItem *Row = Form.lvFile->topLevelItem(0), *Ref = Form.lvFile->topLevelItem(1);
    EXPECT_EQ(Row->text(TfmPrintOutput::colSize), QStringLiteral("200*400"));
    EXPECT_EQ(Row->text(TfmPrintOutput::colPosition), Ref->text(TfmPrintOutput::colPosition));
    Form.lvFile->setCurrentItem(Row);
    Form.AlignClick(2);
    Form.lvFile->setCurrentItem(Ref);
    Form.AlignClick(2);
    EXPECT_EQ(Row->text(TfmPrintOutput::colPosition), Ref->text(TfmPrintOutput::colPosition));
}

// 加照片 opens the picture open dialog; every chosen file becomes a row.
TEST(PhotoLab, AddPhotosThroughThePictureOpenDialog)
{
    QTemporaryDir Dir;
    MakeSolidPicture(Dir.filePath(QStringLiteral("a.png")), 40, 30, 0, 0, 255);
    MakeSolidPicture(Dir.filePath(QStringLiteral("b.png")), 40, 30, 0, 255, 0);
    TfmPrintOutput Form;
    TSeenOpenDialog Seen;
    AnswerPictureOpenDialog(Seen, Dir.path(), {QStringLiteral("a.png"), QStringLiteral("b.png")});
    Form.tBtnAddFile->trigger();
    ASSERT_TRUE(Seen.Shown);
    EXPECT_EQ(Seen.Title, QStringLiteral("选择图片文件"));
    EXPECT_TRUE(Seen.Multi);
    EXPECT_EQ(Seen.FirstFilter, QStringLiteral("所有图片 (*.*)"));
    ASSERT_EQ(Form.lvFile->topLevelItemCount(), 2);
    EXPECT_EQ(Form.lvFile->currentItem(), Form.lvFile->topLevelItem(0));
    // The next time it starts in the folder of the last choice.
    AnswerPictureOpenDialog(Seen, QString(), {});
    Form.tBtnAddFile->trigger();
    EXPECT_EQ(Seen.Folder, QDir(Dir.path()).absolutePath());
    EXPECT_EQ(Form.lvFile->topLevelItemCount(), 2);
}

TEST(PhotoArray, SheetSizes)
{
    TPhotoLayout Print;
    Print.Width = 600;
    Print.Height = 400;
    TPhotoSheetOptions Options;
    int Inset = -1;
    EXPECT_EQ(PhotoSheetSize(Print, Options, 300, 0, &Inset), QSize(1800, 1200));
    EXPECT_EQ(Inset, 0);
    EXPECT_EQ(PhotoSheetSize(Print, Options, 100, 0), QSize(600, 400));

    TPhotoLayout Pixel;
    Pixel.Width = 3;
    Pixel.Height = 2;
    EXPECT_EQ(PhotoSheetSize(Pixel, Options, 100, 1600, &Inset), QSize(1600, 1067));
    EXPECT_EQ(Inset, 4);
    Options.Side = psHeight;
    EXPECT_EQ(PhotoSheetSize(Pixel, Options, 100, 800, &Inset), QSize(1200, 800));
    EXPECT_EQ(Inset, 2);
}

TEST(PhotoArray, PhotosFillTheirCells)
{
    QTemporaryDir Dir;
    // A portrait photo: red above, blue below.
    TBitmap Photo;
    Photo.SetPixelFormat(pf24bit);
    Photo.SetSize(40, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t *P = Photo.ScanLine(y) + 3 * x;
            P[0] = y < 40 ? 0 : 255;
            P[1] = 0;
            P[2] = y < 40 ? 255 : 0;
        }
    const QString Name = Dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(SavePictureFile(Photo, Name, 6, QString(), 5, 0, 0));

    TPhotoLayout Layout;
    Layout.Width = 400;
    Layout.Height = 200;
    Layout.Slots = {{{0, 0, 200, 100}}, {{200, 100, 400, 200}}};  // two landscape cells
    TPhotoSheetOptions Options;
    Options.DivideLine = dlNone;
    TBitmap Sheet;
    RenderPhotoSheet(Layout, Options, 100, 0, {Name}, nullptr, Sheet);
    ASSERT_EQ(QSize(Sheet.Width(), Sheet.Height()), QSize(400, 200));
    auto Red = [&](int X, int Y) { return Sheet.ScanLine(Y)[3 * X + 2] > 200 && Sheet.ScanLine(Y)[3 * X] < 60; };
    auto Blue = [&](int X, int Y) { return Sheet.ScanLine(Y)[3 * X] > 200 && Sheet.ScanLine(Y)[3 * X + 2] < 60; };
    // Turned: the halves lie side by side; the second slot repeats the one photo.
    EXPECT_NE(Red(20, 50), Red(180, 50));
    EXPECT_NE(Blue(20, 50), Blue(180, 50));
    EXPECT_NE(Red(220, 150), Red(380, 150));
    // Without turning the photo is cropped to the cell: its middle rows fill it.
    Options.Fit = false;
    RenderPhotoSheet(Layout, Options, 100, 0, {Name}, nullptr, Sheet);
    EXPECT_EQ(Red(20, 20), Red(180, 20));
    EXPECT_NE(Red(100, 10), Red(100, 90));
    // A cell past the sheet is clipped to its last column and row.
    Layout.Slots = {{{300, 100, 900, 900}}};
    RenderPhotoSheet(Layout, Options, 100, 0, {Name}, nullptr, Sheet);
    EXPECT_EQ(QSize(Sheet.Width(), Sheet.Height()), QSize(400, 200));

    // A photo whose file ends early is named and left out, not laid out grey.
    const QString Cut = Dir.filePath(QStringLiteral("cut.jpg"));
    MakeSolidPicture(Cut, 600, 400, 0, 255, 0);
    {
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.resize(F.size() / 3));
    }
    Layout.Slots = {{{0, 0, 200, 100}}, {{200, 100, 400, 200}}};
    QStringList Unreadable;
    RenderPhotoSheet(Layout, Options, 100, 0, {Cut, Dir.filePath(QStringLiteral("none.png"))}, nullptr, Sheet,
                     &Unreadable);
    EXPECT_EQ(Unreadable, QStringList({Cut + QStringLiteral("（文件不完整）"),
                                       Dir.filePath(QStringLiteral("none.png")) + QStringLiteral("（无法读取）")}));
    const uint8_t *Mid = Sheet.ScanLine(50) + 3 * 100;
    EXPECT_EQ(TColor(Mid[2] | Mid[1] << 8 | Mid[0] << 16), clWhite); // the background, no grey
}

TEST(PhotoArray, WindowCatalogueAndLimits)
{
    QTemporaryDir Dir;
    const AnsiString Kept = FolderText(FolderData.ProgramFolder);
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
    {
        TBoxRecorder Boxes;
        EXPECT_FALSE(ShowPhotoArrayDialog(nullptr, nullptr));
        EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("没有可供使用的排版类型，请检查是否正确安装Ovix！")});
    }
    QDir().mkpath(Dir.filePath(QStringLiteral("Queue/证件照")));
    WriteFile(Dir.filePath(QStringLiteral("Queue/证件照/b.ini")),
              "[Main]\r\nName=Two\r\nWidth=3\r\nHeight=2\r\nPicNum=1\r\n[Pic1]\r\nNum=1\r\nPos1=0,0,3,2\r\n");
    WriteFile(Dir.filePath(QStringLiteral("Queue/证件照/a.ini")),
              "[Main]\r\nName=One\r\nWidth=600\r\nHeight=400\r\nPicNum=1\r\n[Pic1]\r\nNum=1\r\nPos1=0,0,600,400\r\n");
    WriteFile(Dir.filePath(QStringLiteral("Queue/证件照/c.ini")), "[Main]\r\nWidth=10\r\n");
    TfmPhotoArray Form;
    ASSERT_EQ(Form.ListClasses(), QStringList{QStringLiteral("证件照")});
    Form.AddPhoto(QStringLiteral("进入缺省图片"), QString());
    Form.cbArrayClassChange();
    ASSERT_EQ(Form.lvArraySel->topLevelItemCount(), 2);
    EXPECT_EQ(Form.lvArraySel->topLevelItem(0)->text(0), QStringLiteral("One"));
    EXPECT_EQ(Form.Label2->text(), QStringLiteral("DPI"));
    Form.lvArraySel->setCurrentItem(Form.lvArraySel->topLevelItem(1));
    EXPECT_EQ(Form.Label2->text(), QStringLiteral("px"));
    EXPECT_EQ(Form.SpinDPI->value(), 800);

    const QString Photo = Dir.filePath(QStringLiteral("x.png"));
    MakeSolidPicture(Photo, 30, 20, 0, 0, 255);
    Form.ChoosePhoto = [&] { return Photo; };
    Form.BtnAddClick();
    Form.BtnAddClick();  // the same path is listed once
    EXPECT_EQ(Form.lvPhoto->topLevelItemCount(), 2);
    for (int I = 0; I < 18; ++I)
        Form.AddPhoto(QString::number(I), QString::number(I));
    TBoxRecorder Boxes;
    Form.BtnAddClick();
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("添加的图片已满，不能再添加！")});

    // Saving renders the sheet at the pixel size and saves it where chosen.
    const QString Target = Dir.filePath(QStringLiteral("sheet.png"));
    Form.ChooseTarget = [&](QString &FileName, int &) {
        FileName = Target;
        return true;
    };
    Form.BtnOKClick();
    EXPECT_EQ(Form.ModalResult(), mrOk);
    TBitmap Saved;
    ASSERT_TRUE(LoadPictureFile(Saved, Target, 1));
    EXPECT_EQ(QSize(Saved.Width(), Saved.Height()), QSize(800, 533));
    SetFolderText(FolderData.ProgramFolder, Kept);
}

TEST(CreatePDF, ListsMovesAndWrites)
{
    QTemporaryDir Dir;
    QStringList Files;
    for (int I = 1; I <= 5; ++I) {
        Files << Dir.filePath(QStringLiteral("%1.png").arg(I));
        MakeSolidPicture(Files.last(), 20, 10, 0, 0, uint8_t(40 * I));
    }
    WriteFile(Dir.filePath(QStringLiteral("notes.txt")), "x");
    TfmCreatePDF Form;
    Form.AddFileList(Files.join('\n') + QStringLiteral("\n") + Files[0] + QStringLiteral("\n") +
                     Dir.filePath(QStringLiteral("notes.txt")));
    Form.UpdateCaption();
    EXPECT_EQ(Form.Files(), Files);
    EXPECT_EQ(Form.Caption(), QStringLiteral(" 创建 PDF - 已选5张图片 "));

    Form.lvImageList->clearSelection();
    Form.lvImageList->topLevelItem(2)->setSelected(true);
    Form.MoveClick(3);
    EXPECT_EQ(Form.Files(), (QStringList{Files[0], Files[1], Files[3], Files[4], Files[2]}));
    EXPECT_EQ(Form.lvImageList->selectedItems().value(0), Form.lvImageList->topLevelItem(4));
    Form.MoveClick(2);  // already last
    EXPECT_EQ(Form.Files().last(), Files[2]);

    QString Opened;
    Form.OpenDocument = [&](const QString &Name) { Opened = Name; };
    QString Proposed;
    Form.ChooseTarget = [&](const QString &Folder) {
        Proposed = Folder;
        return Dir.filePath(QStringLiteral("album.txt"));
    };
    Form.OKClick();
    // The dialog opens in the pictures' folder, not the program's.
    EXPECT_EQ(Proposed, QFileInfo(Files[0]).absolutePath());
    const QString Pdf = Dir.filePath(QStringLiteral("album.pdf"));
    EXPECT_EQ(Opened, Pdf);
    EXPECT_EQ(Form.ModalResult(), mrOk);
    // Five small pictures: two to a page.
    EXPECT_EQ(PdfPageCount(Pdf), 3);

    // The existing file: Cancel keeps it and writes nothing.
    TfmCreatePDF Again;
    Again.AddFileList(Files[0]);
    Again.ChooseTarget = [&](const QString &) { return Dir.filePath(QStringLiteral("album")); };
    const qint64 Size = QFileInfo(Pdf).size();
    TBoxRecorder Boxes(QMessageBox::Cancel);
    Again.OKClick();
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("该文件已存在，请确定是否覆盖？")});
    EXPECT_EQ(QFileInfo(Pdf).size(), Size);
    EXPECT_NE(Again.ModalResult(), mrOk);

    TfmCreatePDF Empty;
    Empty.OKClick();
    EXPECT_EQ(Boxes.Texts.last(), QStringLiteral("请至少选择一张图片！"));
}

// A folder added whole is read by its entries' bytes: a picture whose name is
// not text refuses the folder, naming it; otherwise each picture comes once.
TEST(CreatePDF, FolderWithANameThatIsNotTextIsRefusedNamingIt)
{
    QTemporaryDir Dir;
    const QByteArray Bytes = QFile::encodeName(Dir.path()) + "/";
    const testfiles::TByteTreeRemover Remover(Bytes + "caf\xE9.jpg");
    ASSERT_TRUE(testfiles::WriteLookAlikePictures(Bytes));
    TfmCreatePDF Form;
    Form.ChooseFolder = [&](QString &Folder) {
        Folder = Dir.path();
        return true;
    };
    TBoxRecorder Boxes;
    Form.AddFolderClick(0);
    EXPECT_TRUE(Form.Files().isEmpty());
    ASSERT_EQ(Boxes.Texts.size(), 1);
    EXPECT_TRUE(Boxes.Texts[0].endsWith(Dir.path() + QStringLiteral("/caf\\xE9.jpg"))) << Boxes.Texts[0].toStdString();

    ASSERT_EQ(::unlink(QByteArray(Bytes + "caf\xE9.jpg").constData()), 0);
    Form.AddFolderClick(0);
    QStringList Sizes;
    for (const QString &File : Form.Files()) {
        const QImage Read(File);
        Sizes << QStringLiteral("%1x%2").arg(Read.width()).arg(Read.height());
    }
    Sizes.sort();
    EXPECT_EQ(Sizes, (QStringList{QStringLiteral("160x120"), QStringLiteral("32x24")}));
    EXPECT_EQ(Boxes.Texts.size(), 1);
}

// "创建成功后打开浏览" with no program for PDF files on the desktop: the user is told.
TEST(CreatePDF, AViewerThatFailsIsTold)
{
    QTemporaryDir Dir;
    const QString Picture = Dir.filePath(QStringLiteral("1.png"));
    MakeSolidPicture(Picture, 20, 10, 0, 0, 200);
    const QString Saved = DesktopOpener;
    DesktopOpener = WriteStandInProgram(Dir.path(), QStringLiteral("opener"), QStringLiteral("exit 4"));
    TBoxRecorder Boxes;
    TfmCreatePDF Form;
    Form.AddFileList(Picture);
    Form.cbPreview->setChecked(true);
    Form.ChooseTarget = [&](const QString &) { return Dir.filePath(QStringLiteral("相册.pdf")); };
    Form.OKClick();
    QElapsedTimer Waited;
    Waited.start();
    while (Boxes.Texts.isEmpty() && Waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    DesktopOpener = Saved;
    EXPECT_EQ(PdfPageCount(Dir.filePath(QStringLiteral("相册.pdf"))), 1);
    EXPECT_EQ(Boxes.Texts, QStringList{DesktopOpenerExitText(Dir.filePath(QStringLiteral("相册.pdf")), 4)});
}

// Files that do not decode get no page and are named afterwards; a picture
// after one still shares its page with the one before. Nothing readable: no
// file, the target as it was, and the list stays.
TEST(CreatePDF, UnreadablePicturesAreLeftOutAndNamed)
{
    QTemporaryDir Dir;
    const QString TallRed = Dir.filePath("tall-red.png"), TallBlue = Dir.filePath("tall-blue.png"),
                  SmallRed = Dir.filePath("small-red.png"), SmallBlue = Dir.filePath("small-blue.png");
    MakeSolidPicture(TallRed, 300, 1000, 0, 0, 220);
    MakeSolidPicture(TallBlue, 300, 1000, 220, 0, 0);
    MakeSolidPicture(SmallRed, 200, 150, 0, 0, 220);
    MakeSolidPicture(SmallBlue, 200, 150, 220, 0, 0);
    QByteArray Noise(4000, '\0');
    for (int I = 0; I < Noise.size(); ++I)
        Noise[I] = char((I * 7919 + 13) % 251);
    const QString Random = WriteFile(Dir.filePath("random.jpg"), Noise);
    const QString Layers = WriteFile(Dir.filePath("layers.psd"), QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3") + Noise);
    const auto Colour = [](const QImage &Page, double X, double Y) {
        const QColor C = Page.pixelColor(int(Page.width() * X), int(Page.height() * Y));
        return C.red() > 180 && C.blue() < 90 ? 'r' : C.blue() > 180 && C.red() < 90 ? 'b' : C.red() > 240 && C.blue() > 240 ? 'w' : '?';
    };
    const struct {
        QStringList Pictures;
        QStringList Left;
        // Per page: the colour at the middle of the upper and of the lower half.
        QStringList Pages;
    } Cases[] = {
        {{TallRed, Random, Layers, TallBlue}, {Random, Layers}, {"rr", "bb"}},
        {{SmallRed, Random, SmallBlue}, {Random}, {"rb"}},
    };
    int N = 0;
    for (const auto &C : Cases) {
        SCOPED_TRACE(N);
        TfmCreatePDF Form;
        Form.AddFileList(C.Pictures.join('\n'));
        ASSERT_EQ(Form.Files(), C.Pictures);
        const QString Pdf = Dir.filePath(QStringLiteral("made%1.pdf").arg(N++));
        Form.ChooseTarget = [&](const QString &) { return Pdf; };
        QString Opened;
        Form.OpenDocument = [&](const QString &Name) { Opened = Name; };
        Form.cbPreview->setChecked(true);
        TBoxRecorder Boxes;
        Form.OKClick();
        EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("以下图片无法读取，未放入PDF文件：\r\n") + C.Left.join("\r\n")});
        EXPECT_EQ(Form.ModalResult(), mrOk);
        EXPECT_EQ(Opened, Pdf);
        ASSERT_EQ(PdfPageCount(Pdf), C.Pages.size());
        for (int Page = 0; Page < C.Pages.size(); ++Page) {
            const QImage Shown = RenderPdfPage(Pdf, Page + 1, Dir.filePath("page.png"));
            ASSERT_FALSE(Shown.isNull());
            EXPECT_EQ(QString(QChar(Colour(Shown, 0.5, 0.25))) + QChar(Colour(Shown, 0.5, 0.75)), C.Pages[Page])
                << "page " << Page + 1;
        }
    }

    const QString Kept = WriteFile(Dir.filePath("kept.pdf"), "the earlier document");
    TfmCreatePDF Form;
    Form.AddFileList(Random + '\n' + Layers);
    Form.ChooseTarget = [&](const QString &) { return Kept; };
    bool Opened = false;
    Form.OpenDocument = [&](const QString &) { Opened = true; };
    TBoxRecorder Boxes(QMessageBox::Ok);
    Form.OKClick();
    EXPECT_EQ(Boxes.Texts, (QStringList{QStringLiteral("该文件已存在，请确定是否覆盖？"),
                                        QStringLiteral("以下图片无法读取，未放入PDF文件：\r\n") + Random + "\r\n" + Layers +
                                            QStringLiteral("\r\n\r\n未创建PDF文件！")}));
    QFile Old(Kept);
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), QByteArray("the earlier document"));
    EXPECT_EQ(QDir(Dir.path()).entryList({"*.pdf"}), (QStringList{"kept.pdf", "made0.pdf", "made1.pdf"}));
    EXPECT_FALSE(Opened);
    EXPECT_NE(Form.ModalResult(), mrOk);
    EXPECT_TRUE(Form.PanelPrompt->isHidden());
    EXPECT_EQ(Form.Files().size(), 2);
}

// A document the disk refuses: the reason and the file, the unreadable
// pictures too; nothing is left, and the list stays.
TEST(CreatePDF, AWriteTheDiskRefusesSaysWhy)
{
    QTemporaryDir Dir;
    const QString Red = Dir.filePath("red.png");
    MakeSolidPicture(Red, 300, 200, 0, 0, 220);
    const QString Random = WriteFile(Dir.filePath("random.jpg"), QByteArray(3000, 'x'));
    const QString Pdf = Dir.filePath("out.pdf");
    TfmCreatePDF Form;
    Form.AddFileList(Red + '\n' + Random);
    Form.ChooseTarget = [&](const QString &) { return Pdf; };
    Form.OpenDocument = [](const QString &) {};
    TBoxRecorder Boxes;
    {
        const TFileSizeLimit Limit(512);
        Form.OKClick();
    }
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("以下图片无法读取，未放入PDF文件：\r\n") + Random +
                                       QStringLiteral("\r\n\r\n未创建PDF文件！\r\n") + FileErrorText(EFBIG) +
                                       QStringLiteral("\r\n\r\n出错文件：") + Pdf});
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"random.jpg", "red.png"}));
    EXPECT_NE(Form.ModalResult(), mrOk);
    EXPECT_EQ(Form.Files().size(), 2);
}

// Pages keep the detail of large photos (up to 4 pixels per point), small
// pictures stay at one; a picture too tall for half a page gets a page alone.
TEST(CreatePDF, PagesKeepThePicturesDetail)
{
    QTemporaryDir Dir;
    const QStringList Pictures{Dir.filePath("wide.jpg"), Dir.filePath("small.png"), Dir.filePath("tall.png")};
    MakeSolidPicture(Pictures[0], 2400, 1800, 0, 0, 200);
    MakeSolidPicture(Pictures[1], 40, 30, 0, 200, 0);
    MakeSolidPicture(Pictures[2], 300, 1000, 200, 0, 0);
    const QString Pdf = Dir.filePath("detail.pdf");
    TZyImageProc Proc;
    ASSERT_TRUE(Proc.CreatePDF(QStringList{Pdf} + Pictures, nullptr));
    EXPECT_EQ(PdfPageCount(Pdf), 2);
    QFile File(Pdf);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString Text = QString::fromLatin1(File.readAll());
    QStringList Widths;
    static const QRegularExpression Width(QStringLiteral("/Width (\\d+)"));
    for (auto It = Width.globalMatch(Text); It.hasNext();)
        Widths << It.next().captured(1);
    // The photo's page at 4 pixels per point; the tall picture (1000 pixels for 1124 points) at 1.
    EXPECT_EQ(Widths, (QStringList{"3176", "794"}));
}
