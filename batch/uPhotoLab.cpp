#include "batch/uPhotoLab.h"

#include "batch/uPrintLayout.h"
#include "core/uZyBaseLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "platform/classes/SmallFile.h"
#include "platform/files/FileErrors.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/AnsiString.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>

const QStringList &PhotoLabSizeNames()
{
    static const QStringList Names{
        QStringLiteral("1寸 (1.4 * 1 寸)"),           QStringLiteral("2寸 (2.1 * 1.4 寸)"),
        QStringLiteral("2.5 寸 (2.5 * 1.5 寸)"),       QStringLiteral("3.5 寸 (3.5 * 2.5 寸)"),
        QStringLiteral("5 寸 _3R (5 * 3.5 寸)"),       QStringLiteral("6 寸经济型 (5.8 * 3.8 寸)"),
        QStringLiteral("6 寸_4R (6 * 4 寸)"),          QStringLiteral("7 寸_5R (7 * 5 寸)"),
        QStringLiteral("8 寸_6R (8 * 6 寸)"),          QStringLiteral("10 寸 (10 * 8 寸)"),
        QStringLiteral("12 寸 (12 * 10 寸)"),          QStringLiteral("14 寸 (14 * 12 寸)"),
        QStringLiteral("16 寸 (16 * 12 寸)"),          QStringLiteral("18 寸 (18 * 14 寸)"),
        QStringLiteral("20 寸 (20 * 16 寸)"),          QStringLiteral("24 寸 (24 * 20 寸)"),
        QStringLiteral("30 寸 (30 * 24 寸)"),          QStringLiteral("32 寸 (32 * 24 寸)"),
        QStringLiteral("36 寸 (36 * 24 寸)"),          QStringLiteral("40 寸 (40 * 30 寸)"),
        QStringLiteral("48 寸 (48 * 24 寸)")};
    return Names;
}

QString PhotoLabSizeText(const QString &Entry)
{
    const int Open = Entry.indexOf(QLatin1Char('('));
    const int Close = Entry.indexOf(QLatin1Char(')'), Open + 1);
    return Open < 0 || Close < 0 ? Entry : Entry.mid(Open + 1, Close - Open - 1);
}

double PhotoLabFormatRatio(const QString &SizeText)
{
    const int Star = SizeText.indexOf(QStringLiteral(" * "));
    if (Star < 0)
        return 1.5;
    int End = SizeText.indexOf(QLatin1Char(' '), Star + 3);
    if (End < 0)
        End = SizeText.size();
    bool OkA = false, OkB = false;
    const double A = SizeText.left(Star).trimmed().toDouble(&OkA);
    const double B = SizeText.mid(Star + 3, End - Star - 3).trimmed().toDouble(&OkB);
    return OkA && OkB && A > 0 && B > 0 ? A / B : 1.5;
}

double OrientedFormatRatio(double PictureRatio, double FormatRatio)
{
    return PictureRatio >= 1 ? FormatRatio : 1 / FormatRatio;
}

QPoint DefaultCutOffset(int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        return QPoint();
    const double X = Width >= Height ? 1.5 : 2.0 / 3;
    int Cw = Width, Ch = Height;
    if (double(Width) / Height > X)
        Cw = RoundEven(Height * X);
    else
        Ch = RoundEven(Width / X);
    return QPoint((Width - Cw) / 2, (Height - Ch) / 2);
}

QSize PhotoLabCutSize(int Width, int Height, double S)
{
    if (double(Width) / Height > S)
        return QSize(RoundEven(Height * S), Height);
    return QSize(Width, RoundEven(Width / S));
}

QSize PhotoLabCanvasSize(int Width, int Height, double S)
{
    if (double(Width) / Height > S)
        return QSize(Width, RoundEven(Width / S));
    return QSize(RoundEven(Height * S), Height);
}

void ComposeLabPhoto(TBitmap &Picture, bool Cut, int X, int Y, double FormatRatio, TColor Fill, TBitmap &Out)
{
    const int W = Picture.Width(), H = Picture.Height();
    if (W <= 0 || H <= 0)
        return;
    // Transparent parts print as the windows show them: over white.
    BlendOverWhite(Picture);
    Picture.SetPixelFormat(pf24bit);
    const double S = OrientedFormatRatio(double(W) / H, FormatRatio);
    Out.Assign(nullptr);
    Out.SetPixelFormat(pf24bit);
    if (Cut) {
        const QSize Size = PhotoLabCutSize(W, H, S);
        X = std::max(0, std::min(X, W - Size.width()));
        Y = std::max(0, std::min(Y, H - Size.height()));
        Out.SetSize(Size.width(), Size.height());
        for (int Row = 0; Row < Size.height(); ++Row)
            std::memcpy(Out.ScanLine(Row), Picture.ScanLine(Y + Row) + 3 * X, size_t(Size.width()) * 3);
    } else {
        const QSize Size = PhotoLabCanvasSize(W, H, S);
        Out.SetSize(Size.width(), Size.height());
        TCanvas &Canvas = Out.Canvas();
        Canvas.Brush.Color = Fill;
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(QRect(QPoint(0, 0), Size));
        Canvas.Draw(X, Y, Picture);
        Canvas.FreeContext();
    }
}

bool ParseLabOffset(const QString &Text, int &X, int &Y)
{
    const int Comma = Text.indexOf(QLatin1Char(','), 1);
    if (Comma < 1)
        return false;
    X = Text.left(Comma).trimmed().toInt();
    Y = Text.mid(Comma + 1, 6).trimmed().toInt();
    return true;
}

namespace {

// The order note beside the photos: a section of "name=text" lines, UTF-8
// with LF. Entries of an earlier export stay; this export's replace theirs.
// Every other line of the file (the user's own, other sections) stays as it was.
class TLabReadme {
public:
    explicit TLabReadme(const QString &FileName) : FFileName(FileName)
    {
        // A note of a few hundred lines; a larger file is not ours to rewrite.
        constexpr int64_t NoteLimit = 4 << 20;
        QByteArray Data;
        const int Error = ReadSmallFile(FileName, NoteLimit, Data);
        // No note yet, or an empty one: a new note.
        if (Error == ENOENT || Error == ENODATA)
            return;
        if (Error) {
            FReadError = Error;
            return;
        }
        QStringDecoder Utf8(QStringConverter::Utf8);
        QString Text = Utf8(Data);
        // An older note in the system code page.
        if (Utf8.hasError())
            Text = AnsiToWide(AnsiString(Data.constData(), size_t(Data.size())));
        if (Text.contains(QLatin1String("\r\n")))
            FBreak = QStringLiteral("\r\n");
        FLines = Text.split(QLatin1Char('\n'));
        // The text after the last line end is a line of its own only when it holds something.
        if (!FLines.isEmpty() && FLines.last().isEmpty())
            FLines.removeLast();
        for (QString &Line : FLines)
            if (Line.endsWith(QLatin1Char('\r')))
                Line.chop(1);
    }
    void Set(const QString &Name, QString Text)
    {
        // A value never splits into further lines.
        Text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString Line = Name + QLatin1Char('=') + Text;
        FChanged = true;
        qsizetype Head = -1;
        for (qsizetype i = 0; i < FLines.size(); ++i)
            if (FLines[i].trimmed() == SectionLine()) {
                Head = i;
                break;
            }
        if (Head < 0) {
            FLines << SectionLine() << Line;
            return;
        }
        // The section's end: the next section, else the file's end, before any blank lines.
        qsizetype End = Head + 1;
        while (End < FLines.size() && !FLines[End].trimmed().startsWith(QLatin1Char('[')))
            ++End;
        for (qsizetype i = Head + 1; i < End; ++i) {
            const QString Each = FLines[i].trimmed();
            const qsizetype Eq = Each.indexOf(QLatin1Char('='));
            if (Eq > 0 && Each.left(Eq).trimmed() == Name) {
                FLines[i] = Line;
                return;
            }
        }
        while (End > Head + 1 && FLines[End - 1].trimmed().isEmpty())
            --End;
        FLines.insert(End, Line);
    }
    // A note that is there but could not be read is never written over.
    bool Write() const
    {
        if (FReadError)
            return false;
        QString Text;
        for (const QString &Line : FLines)
            Text += Line + FBreak;
        int Error = 0;
        return ReplaceFileContents(FFileName, Text.toUtf8(), Error);
    }
    bool Changed() const { return FChanged; }
    int ReadError() const { return FReadError; }

private:
    static QString SectionLine() { return QStringLiteral("[请按如下说明冲印照片]"); }
    QString FFileName;
    QStringList FLines;
    QString FBreak = QStringLiteral("\n");
    bool FChanged = false;
    int FReadError = 0;
};

} // namespace

int ExportLabPhotos(const std::vector<TPhotoLabRow> &Rows, const QString &Folder,
                    const std::function<void(const QString &Text)> &Status, QStringList *Failed,
                    bool *NoteWritten, const std::function<bool(const QString &File)> &Replace)
{
    if (NoteWritten)
        *NoteWritten = false;
    const auto Fail = [Failed](const QString &File, const QString &Why) {
        if (Failed)
            *Failed << File + QStringLiteral("（") + Why + QStringLiteral("）");
    };
    auto Say = [&Status](const QString &Text) {
        if (Status)
            Status(Text);
    };
    QString Target = QDir::fromNativeSeparators(Folder);
    if (!Target.endsWith(QLatin1Char('/')))
        Target += QLatin1Char('/');
    TLabReadme Order(Target + QStringLiteral("Ovix Readme.txt"));
    const int Total = int(Rows.size());
    int Written = 0;
    for (int N = 0; N < Total; ++N) {
        const TPhotoLabRow &Row = Rows[size_t(N)];
        int X = 0, Y = 0;
        if (!ParseLabOffset(Row.Offset, X, Y)) {
            Fail(Row.FileName, QStringLiteral("位置无效"));
            continue;
        }
        TBitmap Picture;
        if (!LoadPictureFile(Picture, Row.FileName, 1)) {
            Fail(Row.FileName, QStringLiteral("无法读取"));
            continue;
        }
        // Missing rows would be printed grey.
        if (Picture.LoadFacts.Incomplete) {
            Fail(Row.FileName, QStringLiteral("文件不完整"));
            continue;
        }
        Say(QStringLiteral("正在转换第 %1/%2 张照片。。。").arg(N + 1).arg(Total));
        TBitmap Result;
        try {
            ComposeLabPhoto(Picture, Row.Mode == QStringLiteral("裁剪"), X, Y, PhotoLabFormatRatio(Row.SizeText),
                            StringToColor(WideToAnsi(Row.FillColor)), Result);
        } catch (...) {
            Result.Assign(nullptr);
        }
        if (Result.Empty()) {
            Fail(Row.FileName, QStringLiteral("无法转换"));
            continue;
        }
        Say(QStringLiteral("正在保存第 %1/%2 张照片。。。").arg(N + 1).arg(Total));
        // Numbered by the row: a print order maps to the list.
        const QString Name = QStringLiteral("冲印照片") + IntToZeroPadded(N + 1, 3) + QStringLiteral(".jpg");
        // A file of that name (the user's, or an earlier export's) is replaced only when agreed.
        const QFileInfo Taken(Target + Name);
        if ((Taken.exists() || Taken.isSymLink()) && !(Replace && Replace(Target + Name))) {
            Fail(Row.FileName, QStringLiteral("“%1”已存在，未覆盖").arg(Name));
            continue;
        }
        bool Saved = false;
        try {
            Saved = SavePictureFile(Result, Target + Name, 95, QString(), 5, 0, 0);
        } catch (...) {
            Saved = false;
        }
        if (!Saved) {
            const QString Why = LastSaveFailure();
            Fail(Row.FileName, Why.isEmpty() ? QStringLiteral("无法保存") : Why);
            continue;
        }
        Order.Set(Name, QStringLiteral("%1, 冲印 %2 张").arg(Row.SizeText, Row.Count));
        ++Written;
    }
    if (Order.Changed()) {
        const bool Wrote = Order.Write();
        if (NoteWritten)
            *NoteWritten = Wrote;
        if (Order.ReadError())
            Say(QStringLiteral("无法读取冲印说明文件，未改写：") + Target + QStringLiteral("Ovix Readme.txt（") +
                FileReadErrorText(Order.ReadError()) + QStringLiteral("）"));
        else if (!Wrote)
            Say(QStringLiteral("无法写入冲印说明文件：") + Target + QStringLiteral("Ovix Readme.txt"));
    }
    return Written;
}
