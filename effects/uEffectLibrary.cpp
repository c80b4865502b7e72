#include "effects/uEffectLibrary.h"

#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/uZyFileType.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZyWaitWindow.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include "processing/effects/uZyCEffect.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <memory>

void *TEffectLibraryCache::Load(const QString &FullPath)
{
    const QString Key = QFileInfo(FullPath).absoluteFilePath();
    for (auto It = FEntries.rbegin(); It != FEntries.rend(); ++It)
        if (It->first == Key)
            return It->second;
    void *Handle = dlopen(QFile::encodeName(Key).constData(), RTLD_NOW | RTLD_LOCAL);
    if (Handle)
        FEntries.emplace_back(Key, Handle);
    return Handle;
}

void TEffectLibraryCache::FreeAll()
{
    while (!FEntries.empty()) {
        void *Handle = FEntries.back().second;
        FEntries.pop_back();
        try {
            dlclose(Handle);
        } catch (...) {
        }
    }
}

namespace {

// Caption and number of a "caption=number" line.
void SplitItemLine(const QString &Line, QString &Caption, QString &Number)
{
    const qsizetype Equal = Line.indexOf(QLatin1Char('='));
    Caption = Equal < 0 ? Line : Line.left(Equal);
    Number = Equal < 0 ? QString() : Line.mid(Equal + 1);
}

QAction *TopLevelItem(QMenu *Menu, const QString &Caption)
{
    for (QAction *Action : Menu->actions())
        if (Action->menu() && Action->text() == Caption)
            return Action;
    return nullptr;
}

} // namespace

bool AddEffectMenuItems(QMenu *Menu, const QString &Folder, const QString &FileName, const QString &Key,
                        const QByteArray &Text, const std::function<void(QAction *Item)> &OnItem)
{
    const QString Whole = AnsiToWide(AnsiString(Text.constData(), size_t(Text.size()))).trimmed();
    QStringList Lines = Whole.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (Lines.size() < 2 || Lines[0].toUpper() != Key || Lines[1].isEmpty() ||
        !QStringLiteral("$=>").contains(Lines[1][0]))
        return false;
    auto Effect = [&](QMenu *Parent, const QString &Line) {
        QString Caption, Number;
        SplitItemLine(Line, Caption, Number);
        QAction *Item = Parent->addAction(Caption);
        Item->setProperty("Tag", 100);
        Item->setProperty("Hint", QStringLiteral("%1/%2,%3").arg(Folder, FileName, Number));
        if (OnItem)
            OnItem(Item);
        return Item;
    };
    auto NewTop = [&](const QString &Caption) {
        QMenu *Sub = Menu->addMenu(Caption);
        return Sub;
    };
    // The current parent: the menu itself or one of its top-level submenus;
    // a top-level separator as parent takes nothing. A "$" item is an effect
    // of its own and the parent of the lines after it: it becomes a submenu
    // (whose title runs the effect, and whose first item is the effect
    // again) once a line goes into it.
    QMenu *Parent = Menu;
    bool ParentTakesItems = true;
    QAction *EffectParent = nullptr;
    auto IntoEffectParent = [&] {
        if (!EffectParent)
            return;
        QMenu *Sub = new QMenu(EffectParent->text(), Menu);
        Menu->insertMenu(EffectParent, Sub);
        QAction *Title = Sub->menuAction();
        Title->setProperty("Tag", EffectParent->property("Tag"));
        Title->setProperty("Hint", EffectParent->property("Hint"));
        if (OnItem)
            OnItem(Title);
        Menu->removeAction(EffectParent);
        Sub->addAction(EffectParent);
        Sub->addSeparator();
        Parent = Sub;
        EffectParent = nullptr;
    };
    for (int I = 1; I < Lines.size(); ++I) {
        const QString &Line = Lines[I];
        if (Line.isEmpty())
            continue;
        const QChar First = Line[0];
        const QString Rest = Line.mid(1);
        if (First == QLatin1Char('>')) {
            EffectParent = nullptr;
            if (Rest == QStringLiteral("-")) {
                Menu->addSeparator();
                ParentTakesItems = false;
            } else {
                Parent = NewTop(Rest);
                ParentTakesItems = true;
            }
        } else if (First == QLatin1Char('$')) {
            EffectParent = Effect(Menu, Rest);
            ParentTakesItems = true;
        } else if (First == QLatin1Char('=')) {
            EffectParent = nullptr;
            QAction *Existing = TopLevelItem(Menu, Rest);
            Parent = Existing ? Existing->menu() : NewTop(Rest);
            ParentTakesItems = true;
        } else if (First == QLatin1Char('-')) {
            if (EffectParent)
                IntoEffectParent();
            else if (ParentTakesItems)
                Parent->addSeparator();
        } else if (ParentTakesItems) {
            IntoEffectParent();
            Effect(Parent, Line);
        }
    }
    return true;
}

void SplitEffectHint(const QString &Hint, const QString &ProgramFolder, QString &LibraryPath, int &Number)
{
    const qsizetype Comma = Hint.indexOf(QLatin1Char(','));
    QString Library = (Comma < 0 ? Hint : Hint.left(Comma)).trimmed();
    Library.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (Library.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive))
        Library = Library.left(Library.size() - 4) + QStringLiteral(".so");
    QString Folder = ProgramFolder;
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    LibraryPath = Folder + QStringLiteral("Extend/") + Library;
    bool Ok = false;
    Number = Comma < 0 ? -1 : Hint.mid(Comma + 1).trimmed().toInt(&Ok);
    if (!Ok)
        Number = -1;
}

int RunLibraryEffect(TEffectLibraryCache &Cache, const QString &LibraryPath, int Number, TBitmap &Work)
{
    void *Handle = Cache.Load(LibraryPath);
    if (!Handle)
        return -1;
    auto Execute = reinterpret_cast<TEffExecute>(dlsym(Handle, "Execute"));
    auto GetDevTool = reinterpret_cast<TEffGetDevTool>(dlsym(Handle, "GetDevTool"));
    if (!Execute || !GetDevTool)
        return -1;
    auto SetAppHandle = reinterpret_cast<TEffSetAppHandle>(dlsym(Handle, "SetAppHandle"));
    auto GetLoadImageFunc = reinterpret_cast<TEffGetLoadImageFunc>(dlsym(Handle, "GetLoadImageFunc"));
    int Result = 0;
    try {
        if (SetAppHandle)
            SetAppHandle(qApp);
        if (GetLoadImageFunc)
            GetLoadImageFunc(&HostLoadImage, &HostFileDialog, &HostImageCommand);
        if (Number == -1)
            return -1;
        SetDllLoaded(true);
        struct TMark {
            ~TMark() { SetDllLoaded(false); }
        } Mark;
        Work.Canvas().Lock();
        struct TUnlock {
            TBitmap &B;
            ~TUnlock() { B.Canvas().Unlock(); }
        } Unlock{Work};
        if (GetDevTool() == 'D' && Execute(&Work, Number) != 0)
            Result = 1;
    } catch (...) {
        Result = 0;
    }
    return Result;
}

extern "C" int32_t HostLoadImage(TGraphic *Graphic, const char *FileName)
{
    try {
        auto *Bitmap = dynamic_cast<TBitmap *>(Graphic);
        if (!Bitmap || !FileName)
            return 0;
        return LoadPictureFile(*Bitmap, AnsiToWide(AnsiString(FileName)), 1) ? -1 : 0;
    } catch (...) {
        return 0;
    }
}

TEffectHostDialogs &EffectHostDialogs()
{
    static TEffectHostDialogs Dialogs{
        [](const TBitmap &Graphic, const QString &Filter, QString &FileName, int &Quality) {
            bool KeepExif = false;
            return ShowSavePictureDialog(&Graphic, QStringLiteral("将图片保存为..."), QString(), Filter, QString(),
                                         false, false, 2, FileName, Quality, KeepExif);
        },
        [] {
            TStringList Files;
            QStringList Names;
            if (SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 2))
                for (int I = 0; I < Files.Count(); ++I)
                    Names << AnsiToWide(Files[I]);
            return Names;
        }};
    return Dialogs;
}

namespace {

// Copies Name with its terminator into the library's buffer; false when it does not fit.
bool CopyToBuffer(char *Buffer, const QString &Name)
{
    const AnsiString Bytes = WideToAnsiPath(Name);
    if (Bytes.size() + 1 > size_t(EffFileBufferSize))
        return false;
    std::memcpy(Buffer, Bytes.c_str(), Bytes.size() + 1);
    return true;
}

} // namespace

extern "C" int32_t HostFileDialog(char *Buffer, TGraphic *Graphic)
{
    if (!Buffer)
        return 0;
    try {
        TEffectHostDialogs &Dialogs = EffectHostDialogs();
        if (!Graphic) {
            const QStringList Names = Dialogs.PickPictures ? Dialogs.PickPictures() : QStringList();
            return Names.size() == 1 && CopyToBuffer(Buffer, Names[0]) ? -1 : 0;
        }
        auto *Bitmap = dynamic_cast<TBitmap *>(Graphic);
        if (!Bitmap || !Dialogs.Save)
            return 0;
        const size_t Length = strnlen(Buffer, size_t(EffFileBufferSize));
        QString Filter = AnsiToWide(AnsiString(Buffer, Length));
        if (Filter.isEmpty())
            Filter = SavePictureFilter;
        QString Name;
        int Quality = SaveQualityLevel.load();
        if (Dialogs.Save(*Bitmap, Filter, Name, Quality) != spSaveAs)
            return 0;
        if (Name.isEmpty() || !ConfirmOverwrite(Name) || !IsSavableFileType(WideToAnsiPath(Name)))
            return 0;
        if (WideToAnsiPath(Name).size() + 1 > size_t(EffFileBufferSize))
            return 0;
        const int Previous = SaveQualityLevel.exchange(Quality);
        const bool Saved = SavePictureAtQualityLevel(*Bitmap, Name, QString());
        SaveQualityLevel.store(Previous);
        return Saved && CopyToBuffer(Buffer, Name) ? -1 : 0;
    } catch (...) {
        return 0;
    }
}

QStringList SplitHostCommand(const QByteArray &Command)
{
    TStringList List;
    List.SetCommaText(AnsiString(Command.constData(), size_t(Command.size())));
    QStringList Fields;
    for (int I = 0; I < List.Count(); ++I)
        Fields << AnsiToWide(List[I]);
    return Fields;
}

int32_t HostImageCommand(TGraphic *Graphic, const char *Command)
{
    try {
        const QStringList Items = SplitHostCommand(QByteArray(Command ? Command : ""));
        if (Items.isEmpty())
            return -1;
        auto *Bitmap = dynamic_cast<TBitmap *>(Graphic);
        if (!Bitmap)
            return 0;
        bool Missing = false;
        auto Item = [&](int Index, int Default) {
            if (Index >= Items.size()) {
                Missing = true;
                return Default;
            }
            bool Ok = false;
            const int Value = Items[Index].trimmed().toInt(&Ok);
            return Ok ? Value : Default;
        };
        const int Code = Item(0, -1);
        std::unique_ptr<TZyImageProc> Local;
        auto Proc = [&]() -> TZyImageProc & {
            if (ImageProc)
                return *ImageProc;
            if (!Local)
                Local = std::make_unique<TZyImageProc>();
            return *Local;
        };
        switch (Code) {
        case 0:
            Proc().MildAutoEqualize(*Bitmap);
            return -1;
        case 1: {
            const int Kind = Item(1, 1);
            if (Missing)
                return 0;
            Proc().AutoEnhance(*Bitmap, Kind);
            return -1;
        }
        case 2: {
            const int X = Item(1, -1), Y = Item(2, -1), A = Item(3, 0), B = Item(4, 0);
            if (Missing)
                return 0;
            Proc().BumpMap(*Bitmap, X, Y, A, TColor(B));
            return -1;
        }
        case 3:
            Proc().AutoEqualize(*Bitmap);
            return -1;
        case 4:
        case 5: {
            const int A = Item(1, 0), B = Item(2, 0), C = Item(3, 0);
            if (Missing)
                return 0;
            if (Code == 4)
                Proc().AdjustHSL(*Bitmap, A, B, C);
            else
                Proc().AdjustHSV(*Bitmap, A, B, C);
            return -1;
        }
        case 6: {
            const int Strength = Item(1, 10);
            if (Missing)
                return 0;
            Proc().Sharpen(*Bitmap, Strength);
            return -1;
        }
        case 7:
            Proc().RemoveRedEyes(*Bitmap);
            return -1;
        case 10:
        case 11: {
            const int W = Item(1, 0), H = Item(2, 0);
            if (Missing)
                return 0;
            if (Code == 10) {
                ResizeGraphic(*Bitmap, W, H, 11);
            } else if (W != Bitmap->Width() || H != Bitmap->Height()) {
                const TPixelFormat Format = Bitmap->PixelFormat();
                TBitmap Copy;
                Copy.Assign(*Bitmap);
                SafeSmoothResize(Copy, *Bitmap, W, H, 0);
                Bitmap->SetPixelFormat(Format);
            }
            return -1;
        }
        case 12: {
            const int Value = Item(1, 0);
            if (Missing)
                return 0;
            Proc().AdjustTint(*Bitmap, Value);
            return -1;
        }
        case 13: {
            TZyCEffect Effect;
            Effect.OilPaint(*Bitmap, std::clamp((Bitmap->Width() + Bitmap->Height()) / 320, 4, 12));
            return -1;
        }
        case 14: {
            const int Amplitude = Item(1, 10), Length = Item(2, 5), Phase = Item(3, 0), Reflective = Item(4, 0);
            if (Missing || !ZyProcOperations().Wave)
                return 0;
            Proc().Wave(*Bitmap, Amplitude, Length, Phase, Reflective == 1);
            return -1;
        }
        case 101: {
            const int Threshold = Item(1, 1000000);
            if (Missing || Items.size() < 3)
                return 0;
            ShowWaitMessageIfLarge(*Bitmap, WideToAnsi(Items[2]), Threshold);
            return -1;
        }
        case 102: {
            const int Quality = Item(2, 90);
            if (Missing)
                return 0;
            return SavePictureFile(*Bitmap, Items[1], Quality, QString(), 5, 0, 0) ? -1 : 0;
        }
        case 106:
            Proc().AutoSharpen(*Bitmap);
            return -1;
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

QString ShowLibraryWhiteBalance(TEffectLibraryCache &Cache, const QString &LibraryPath, const QString &SampleFile)
{
    try {
        void *Handle = Cache.Load(LibraryPath);
        if (!Handle)
            return QString();
        auto Show = reinterpret_cast<TEffMyShowWhiteBalance>(dlsym(Handle, "MyShowWhiteBalance"));
        if (!Show)
            return QString();
        if (auto SetAppHandle = reinterpret_cast<TEffSetAppHandle>(dlsym(Handle, "SetAppHandle")))
            SetAppHandle(qApp);
        if (auto GetLoadImageFunc = reinterpret_cast<TEffGetLoadImageFunc>(dlsym(Handle, "GetLoadImageFunc")))
            GetLoadImageFunc(&HostLoadImage, &HostFileDialog, &HostImageCommand);
        const AnsiString Name = WideToAnsiPath(SampleFile);
        const char *Result = Show(Name.c_str());
        return Result ? AnsiToWide(AnsiString(Result)) : QString();
    } catch (...) {
        return QString();
    }
}
