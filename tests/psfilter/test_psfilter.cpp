// The filter catalogue, the host's run of a native test module, the menu
// model with its cut-out rules and the program's filter runs.
#include "core/uZyGlobal.h"
#include "processing/psfilter/PSFilterHost.h"
#include "processing/psfilter/PSPIPL.h"
#include "processing/psfilter/uPSFilterLib.h"
#include "tests/psfilter/TestFilterControl.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <map>

namespace {

using TControl = TTestFilterControl;

void PutU32(QByteArray &Data, qsizetype Pos, uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        Data[Pos + I] = char(Value >> (8 * I));
}
void PutU16(QByteArray &Data, qsizetype Pos, uint16_t Value)
{
    Data[Pos] = char(Value);
    Data[Pos + 1] = char(Value >> 8);
}

// A property-list resource from (key, data) pairs, padded as modules store it.
QByteArray PiPL(const std::vector<std::pair<const char *, QByteArray>> &Properties)
{
    QByteArray Out(10, '\0');
    PutU32(Out, 2, 0);
    PutU32(Out, 6, uint32_t(Properties.size()));
    for (const auto &[Key, Data] : Properties) {
        const qsizetype Pos = Out.size();
        Out.append(16, '\0');
        PutU32(Out, Pos, FourCC("8BIM"));
        PutU32(Out, Pos + 4, uint32_t(uint8_t(Key[0])) << 24 | uint32_t(uint8_t(Key[1])) << 16 |
                                 uint32_t(uint8_t(Key[2])) << 8 | uint32_t(uint8_t(Key[3])));
        PutU32(Out, Pos + 12, uint32_t(Data.size()));
        Out.append(Data);
        Out.append((4 - Data.size() % 4) % 4, '\xAA');
    }
    return Out;
}

QByteArray Pascal(const QByteArray &Text)
{
    return char(Text.size()) + Text;
}

QByteArray PEWithTree(const QByteArray &Tree);

// A minimal PE image whose resource section holds the given resources
// (type name, numeric name, data).
QByteArray PEImage(const std::vector<std::tuple<QString, int, QByteArray>> &Resources)
{
    std::map<QString, std::vector<std::pair<int, QByteArray>>> Types;
    for (const auto &[Type, Id, Data] : Resources)
        Types[Type].push_back({Id, Data});
    QByteArray Tree;
    auto Directory = [&Tree](int Named, int Ids) {
        const qsizetype Pos = Tree.size();
        Tree.append(16 + 8 * (Named + Ids), '\0');
        PutU16(Tree, Pos + 12, uint16_t(Named));
        PutU16(Tree, Pos + 14, uint16_t(Ids));
        return Pos;
    };
    const qsizetype Root = Directory(int(Types.size()), 0);
    std::vector<qsizetype> TypeDirs, LangDirs, Entries;
    for (const auto &[Type, Names] : Types)
        TypeDirs.push_back(Directory(0, int(Names.size())));
    for (const auto &[Type, Names] : Types)
        for (size_t I = 0; I < Names.size(); ++I) {
            LangDirs.push_back(Directory(0, 1));
            Entries.push_back(Tree.size());
            Tree.append(16, '\0');
        }
    constexpr uint32_t Rva = 0x1000;
    size_t T = 0, N = 0;
    for (const auto &[Type, Names] : Types) {
        const qsizetype Text = Tree.size();
        Tree.append(2 + 2 * Type.size(), '\0');
        PutU16(Tree, Text, uint16_t(Type.size()));
        for (int C = 0; C < Type.size(); ++C)
            PutU16(Tree, Text + 2 + 2 * C, Type[C].unicode());
        PutU32(Tree, Root + 16 + 8 * qsizetype(T), 0x80000000u | uint32_t(Text));
        PutU32(Tree, Root + 20 + 8 * qsizetype(T), 0x80000000u | uint32_t(TypeDirs[T]));
        for (size_t I = 0; I < Names.size(); ++I, ++N) {
            PutU32(Tree, TypeDirs[T] + 16 + 8 * qsizetype(I), uint32_t(Names[I].first));
            PutU32(Tree, TypeDirs[T] + 20 + 8 * qsizetype(I), 0x80000000u | uint32_t(LangDirs[N]));
            PutU32(Tree, LangDirs[N] + 20, uint32_t(Entries[N]));
            Tree.append((4 - Tree.size() % 4) % 4, '\0');
            PutU32(Tree, Entries[N], Rva + uint32_t(Tree.size()));
            PutU32(Tree, Entries[N] + 4, uint32_t(Names[I].second.size()));
            Tree.append(Names[I].second);
        }
        ++T;
    }
    return PEWithTree(Tree);
}

// A minimal PE image with one resource section holding Tree at RVA 0x1000.
QByteArray PEWithTree(const QByteArray &Tree)
{
    constexpr uint32_t Rva = 0x1000;
    QByteArray Image(0x200, '\0');
    Image[0] = 'M';
    Image[1] = 'Z';
    PutU32(Image, 0x3C, 0x40);
    PutU32(Image, 0x40, 0x00004550);
    PutU16(Image, 0x44, 0x14C);
    PutU16(Image, 0x46, 1);     // sections
    PutU16(Image, 0x54, 224);   // optional header size
    const qsizetype Optional = 0x58;
    PutU16(Image, Optional, 0x10B);
    PutU32(Image, Optional + 92, 16);
    PutU32(Image, Optional + 96 + 16, Rva);
    PutU32(Image, Optional + 96 + 20, uint32_t(Tree.size()));
    const qsizetype Section = Optional + 224;
    Image.replace(Section, 5, ".rsrc");
    PutU32(Image, Section + 8, uint32_t(Tree.size()));
    PutU32(Image, Section + 12, Rva);
    PutU32(Image, Section + 16, uint32_t(Tree.size()));
    PutU32(Image, Section + 20, 0x200);
    return Image + Tree;
}

void WriteFile(const QString &Name, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

void Gradient(TBitmap &B, int W, int H, TPixelFormat Format)
{
    B.SetPixelFormat(Format);
    B.SetSize(W, H);
    const int Bytes = Format == pf32bit ? 4 : 3;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            for (int C = 0; C < Bytes; ++C)
                B.ScanLine(Y)[Bytes * X + C] = uint8_t(C == 3 ? 255 : X * 10 + Y + C * 50);
}

} // namespace

// ---- catalogue ----

TEST(PSPIPL, PropertiesSkipTheirPaddingAndBadListsRaise)
{
    const QByteArray Resource = PiPL({{"catg", Pascal("Blur")}, {"name", Pascal("Soft")}, {"wx86", "Main\0x"}});
    TPIPLManager Entry;
    Entry.ReadPiPL(Resource);
    EXPECT_EQ(Entry.GetCategory(), "Blur");
    EXPECT_EQ(Entry.GetFilterName(), "Soft");
    EXPECT_EQ(Entry.GetEntryPoint(), "Main");
    ASSERT_EQ(Entry.Properties.size(), 3u);
    EXPECT_EQ(Entry.Properties[0].Data.size(), 5);  // unpadded

    Entry.SetFilterName("Sharp");
    Entry.SetEntryPoint("Other");
    EXPECT_EQ(Entry.GetFilterName(), "Sharp");
    EXPECT_EQ(Entry.GetEntryPoint(), "Other");
    EXPECT_EQ(Entry.Properties.size(), 3u);  // replaced in place

    // Every cut of the resource and a count past its data raise; none reads past it.
    for (qsizetype Cut = 1; Cut < Resource.size() - 3; ++Cut)
        EXPECT_THROW(Entry.ReadPiPL(Resource.left(Cut)), EPIPLError) << Cut;
    QByteArray Counted = Resource;
    PutU32(Counted, 6, 0x7FFFFFFF);
    EXPECT_THROW(Entry.ReadPiPL(Counted), EPIPLError);
}

TEST(PSPIPL, WindowsModulesAreReadFromTheirResources)
{
    QTemporaryDir Dir;
    // Two property lists: two entries of one file.
    const QString Two = Dir.path() + "/two.8bf";
    WriteFile(Two, PEImage({{"PIPL", 16000, PiPL({{"catg", Pascal("Art")}, {"name", Pascal("One")}})},
                            {"PIPL", 16001, PiPL({{"catg", Pascal("Art")}, {"name", Pascal("Two")}})}}));
    // Old style: pairs 1 and 2; "PIMI" 3 has no partner.
    const QString Old = Dir.path() + "/old.8bf";
    WriteFile(Old, PEImage({{"PIMI", 1, QByteArray("\0\0Distort\0", 10)},
                            {"_8BFM", 1, QByteArray("xxWave\0", 7)},
                            {"PIMI", 2, QByteArray("\0\0Distort\0", 10)},
                            {"_8BFM", 2, QByteArray("xxTwirl", 7)},
                            {"PIMI", 3, QByteArray("\0\0Lost\0", 7)}}));
    TPSPluginList List;
    EXPECT_TRUE(List.AddPluginFile(Two));
    EXPECT_TRUE(List.AddPluginFile(Old));
    ASSERT_EQ(List.Count(), 4);
    EXPECT_EQ(List.GetPlugin(0)->FileName, Two);
    EXPECT_EQ(List.GetPlugin(1)->GetFilterName(), "Two");
    EXPECT_EQ(List.GetPlugin(2)->GetCategory(), "Distort");
    EXPECT_EQ(List.GetPlugin(2)->GetFilterName(), "Wave");
    EXPECT_EQ(List.GetPlugin(2)->GetEntryPoint(), "ENTRYPOINT1");
    EXPECT_EQ(List.GetPlugin(3)->GetFilterName(), "Twirl");
    EXPECT_EQ(List.GetPlugin(3)->GetEntryPoint(), "ENTRYPOINT2");
    EXPECT_FALSE(List.AddPluginFile(Dir.path() + "/missing.8bf"));

    // A module without filter resources adds nothing and still reads; a
    // truncated one at any length never reads outside the file.
    const QString None = Dir.path() + "/none.8bf";
    WriteFile(None, PEImage({{"ICON", 1, "x"}}));
    EXPECT_TRUE(List.AddPluginFile(None));
    EXPECT_EQ(List.Count(), 4);
    // A directory whose entries all lead back to it: read in bounded time.
    QByteArray Loop(16 + 8 * 2000, '\0');
    PutU16(Loop, 14, 2000);
    for (int I = 0; I < 2000; ++I)
        PutU32(Loop, 20 + 8 * I, 0x80000000u);
    WriteFile(None, PEWithTree(Loop));
    EXPECT_FALSE(List.LoadModule(None));
    const QByteArray Image = PEImage({{"PIPL", 1, PiPL({{"catg", Pascal("Art")}, {"name", Pascal("One")}})}});
    for (qsizetype Cut = 0; Cut < Image.size(); Cut += 3) {
        WriteFile(None, Image.left(Cut));
        TPSPluginList Cuts;
        EXPECT_FALSE(Cuts.LoadModule(None)) << Cut;
        EXPECT_EQ(Cuts.Count(), 0);
    }
}

TEST(PSPIPL, FolderScanRunTypesAndByteOrder)
{
    QTemporaryDir Dir;
    const auto Module = [](const char *Category, const char *Name) {
        return PEImage({{"PIPL", 1, PiPL({{"catg", Pascal(Category)}, {"name", Pascal(Name)}})}});
    };
    WriteFile(Dir.path() + "/a.8bf", Module("blur", "b"));
    WriteFile(Dir.path() + "/B.8BF", Module("Blur", "z"));
    WriteFile(Dir.path() + "/c.8bf", Module("Blur", "a"));
    WriteFile(Dir.path() + "/sub/d.8bf", Module("Art", "x"));
    WriteFile(Dir.path() + "/cnfg.ini", "[RunType]\r\na.8bf=6\r\n");

    TPSPluginList Flat;
    Flat.ScanFolder(Dir.path(), false);
    EXPECT_EQ(Flat.Count(), 3);
    TPSPluginList All;
    All.ScanFolder(Dir.path(), true);
    ASSERT_EQ(All.Count(), 4);
    All.Sort();
    QStringList Order;
    for (int I = 0; I < All.Count(); ++I)
        Order << QString::fromStdString(All.GetPlugin(I)->GetCategory() + "/" + All.GetPlugin(I)->GetFilterName() +
                                        "/" + std::to_string(All.GetPlugin(I)->Flags));
    EXPECT_EQ(Order, QStringList({"Art/x/2", "Blur/a/2", "Blur/z/2", "blur/b/6"}));
}

// ---- host ----

class PSHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Module = Dir.path() + "/TestFilter.8bf";
        ASSERT_TRUE(QFile::copy(OVIX_TEST_FILTER, Module));
        ASSERT_TRUE(List.AddPluginFile(Module));
        ASSERT_EQ(List.Count(), 2);
        // Held open by the test, so the host's unloading keeps its state.
        Library = dlopen(QFile::encodeName(Module).constData(), RTLD_NOW);
        ASSERT_NE(Library, nullptr);
        Control = reinterpret_cast<TControl *(*)()>(dlsym(Library, "TestPluginControl"))();
        *Control = TControl();
    }
    // Runs filter 0 on a copy of Picture with Flags; the run's result.
    bool Run(TBitmap &Picture, int Flags, QRect Rect = QRect())
    {
        Entry().Flags = Flags;
        Host.Target = &Picture;
        Host.Backup.Assign(Picture);
        EXPECT_TRUE(Host.LoadFilter(&Entry()));
        const bool Done = Host.Execute(Rect);
        Host.UnloadFilter();
        return Done;
    }
    TPIPLManager &Entry() { return *List.GetPlugin(0); }
    std::vector<int> Selectors() const { return {Control->Selectors, Control->Selectors + Control->SelectorCount}; }

    QTemporaryDir Dir;
    QString Module;
    TPSPluginList List;
    void TearDown() override
    {
        if (Library)
            dlclose(Library);
    }
    void *Library = nullptr;
    TControl *Control = nullptr;
    TPSFilterHost Host;
};

TEST_F(PSHost, RunsTheSelectorsInOrderAndInverts)
{
    TBitmap Picture;
    Gradient(Picture, 10, 10, pf32bit);
    std::vector<std::tuple<bool, int, int>> Progress;
    Host.OnProgress = [&Progress](TPSFilterHost *Sender, int Done, int Total) {
        Progress.push_back({Sender != nullptr, Done, Total});
    };
    ASSERT_TRUE(Run(Picture, 2));
    EXPECT_EQ(Selectors(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Progress, (std::vector<std::tuple<bool, int, int>>{{false, 0, 1}, {true, 0, 1}, {true, 1, 2}, {true, 1, 1}}));
    EXPECT_EQ(Control->InRowBytes, 30);
    EXPECT_EQ(Control->InColumnBytes, 3);
    EXPECT_EQ(Control->InPlaneBytes, 1);
    EXPECT_EQ(Picture.ScanLine(3)[4 * 2 + 0], 255 - Host.Backup.ScanLine(3)[4 * 2 + 0]);
    EXPECT_EQ(Picture.ScanLine(3)[4 * 2 + 2], 255 - Host.Backup.ScanLine(3)[4 * 2 + 2]);
    EXPECT_EQ(Picture.ScanLine(3)[4 * 2 + 3], 255);  // alpha untouched with three planes
    EXPECT_TRUE(Host.HasSavedParameters());
}

TEST_F(PSHost, OnePlaneIsGreenAndASelectionLimitsTheRun)
{
    TBitmap Picture;
    Gradient(Picture, 10, 10, pf32bit);
    Control->Plane = 1;
    ASSERT_TRUE(Run(Picture, 2, QRect(2, 2, 4, 3)));
    EXPECT_EQ(Control->InRowBytes, 4);
    EXPECT_EQ(Control->InColumnBytes, 1);
    EXPECT_EQ(Control->FirstInput, Host.Backup.ScanLine(2)[4 * 2 + 1]);
    EXPECT_EQ(Picture.ScanLine(2)[4 * 2 + 1], 255 - Host.Backup.ScanLine(2)[4 * 2 + 1]);
    EXPECT_EQ(Picture.ScanLine(2)[4 * 2 + 0], Host.Backup.ScanLine(2)[4 * 2 + 0]);  // blue untouched
    EXPECT_EQ(Picture.ScanLine(1)[4 * 2 + 1], Host.Backup.ScanLine(1)[4 * 2 + 1]);  // outside the rectangle
    EXPECT_EQ(Host.Record().floatCoord.h, 2);
}

TEST_F(PSHost, FlagsChoosePlanesCaseAndLayouts)
{
    struct Case {
        int Flags, Planes, FilterCase, Alternate;
    };
    for (const Case &C : {Case{6, 4, 4, 1}, Case{3, 3, 1, 0}, Case{2, 3, 1, 1}}) {
        TBitmap Picture;
    Gradient(Picture, 4, 4, pf32bit);
        *Control = TControl();
        ASSERT_TRUE(Run(Picture, C.Flags));
        EXPECT_EQ(Control->Planes, C.Planes) << C.Flags;
        EXPECT_EQ(Control->FilterCase, C.FilterCase) << C.Flags;
        EXPECT_EQ(Control->AlternateLayouts, C.Alternate) << C.Flags;
    }
}

TEST_F(PSHost, CancelAndAbortRestoreThePicture)
{
    for (int Mode : {0, 1}) {
        TBitmap Picture;
    Gradient(Picture, 6, 6, pf32bit);
        *Control = TControl();
        if (Mode == 0)
            Control->DialogResult = -128;
        else {
            Control->AbortAfterStart = 1;
            Host.OnTestAbort = [](TPSFilterHost *, bool &Abort) { Abort = true; };
        }
        EXPECT_FALSE(Run(Picture, 2)) << Mode;
        EXPECT_EQ(Picture.ScanLine(1)[4], Host.Backup.ScanLine(1)[4]);
        EXPECT_FALSE(Host.HasSavedParameters());
    }
    Control->DialogResult = -30100;
    TBitmap Picture;
    Gradient(Picture, 6, 6, pf32bit);
    EXPECT_THROW(Run(Picture, 2), EPhotoshopError);
}

TEST_F(PSHost, LastFilterRunsWithoutDialog)
{
    TBitmap Picture;
    Gradient(Picture, 4, 4, pf32bit);
    Host.ExecuteLastFilter = true;
    ASSERT_TRUE(Run(Picture, 2));  // nothing saved: nil parameters, no dialog
    EXPECT_EQ(Selectors().front(), 2);
    EXPECT_EQ(Control->ParametersSeen, -1);

    const QString File = Dir.path() + "/p.par";
    WriteFile(File, QByteArray(1, char(42)));
    ASSERT_TRUE(Host.LoadParameters(File));
    *Control = TControl();
    ASSERT_TRUE(Run(Picture, 2));
    EXPECT_EQ(Control->ParametersSeen, 42);
    EXPECT_TRUE(Host.SaveParameters(Dir.path() + "/q.par"));
}

TEST_F(PSHost, AutoMaskBlendsByTheSelection)
{
    TBitmap Picture;
    Gradient(Picture, 4, 1, pf32bit);
    TByteMap Mask;
    Mask.SetSize(4, 1, 255);
    Mask.Bytes[1] = 0;
    Mask.Bytes[2] = 128;
    Host.Mask = &Mask;
    ASSERT_TRUE(Run(Picture, 2));
    EXPECT_EQ(Control->AutoMask, 1);
    const uint8_t *Orig = Host.Backup.ScanLine(0), *Out = Picture.ScanLine(0);
    EXPECT_EQ(Out[0], 255 - Orig[0]);
    EXPECT_EQ(Out[4], Orig[4]);
    EXPECT_EQ(Out[8], ((255 - Orig[8]) * 128 + Orig[8] * 127 + 127) / 255);
}

// ---- program runs and menu ----

TEST(PSFilterMenu, RulesCutCategoriesAndMergeSubMenus)
{
    QTemporaryDir Dir;
    const QString Program = Dir.path() + "/";
    const QByteArray Long(30, 'L');
    CreatePSPluginList();
    TPSPluginList &List = *PSPluginList();
    List.Clear();
    const auto Add = [&](const QByteArray &Category, const QByteArray &Name) {
        const QString File = Dir.path() + "/m" + QString::number(List.Count()) + ".8bf";
        WriteFile(File, PEImage({{"PIPL", 1, PiPL({{"catg", Pascal(Category)}, {"name", Pascal(Name)}})}}));
        ASSERT_TRUE(List.AddPluginFile(File));
    };
    Add("Cut Tools", "Erase");   // 0: rule "Cut,"
    Add("Blur", "Mask Pro");     // 1: rule "0,Mask"
    Add("Cut Tools", "Wide");    // 2: rule "Cut," (not adjacent to 0)
    Add(Long, "x");              // 3
    Add("**hidden", "h");        // 4
    WriteFile(Program + "PSFilter/psdef.cfg", "junk,\r\n[BKDEL]\r\nCut,\r\n0,Mask\r\n0,\r\nnocomma\r\n[/bkDel]\r\nBlur,\r\n");
    TPSFilterMenu Menu;
    BuildPSFilterMenu(Menu, Program);
    ASSERT_EQ(Menu.Categories.size(), 3u);
    EXPECT_EQ(Menu.Categories[0].Caption, "Cut Tools");
    EXPECT_EQ(Menu.Categories[0].Items.size(), 2u);
    EXPECT_EQ(Menu.Categories[0].Items[1].Tag, 2);
    EXPECT_EQ(Menu.Categories[0].Items[1].Name, "FilterItem2");
    EXPECT_EQ(Menu.Categories[2].Caption, QString(24, 'L') + "..");
    EXPECT_EQ(List.GetPlugin(3)->GetCategory(), AnsiString(24, 'L') + "..");
    EXPECT_EQ(Menu.Hint, "0,1,2,");
    EXPECT_EQ(List.GetPlugin(0)->Flags, 6);
    EXPECT_EQ(List.GetPlugin(3)->Flags, 2);

    // Without the closing line no rule holds; without the section every line does.
    WriteFile(Program + "PSFilter/psdef.cfg", "[bkDel]\r\nCut,\r\n");
    EXPECT_TRUE(ReadCutOutRules(Program + "PSFilter/psdef.cfg").empty());
    WriteFile(Program + "PSFilter/psdef.cfg", "Cut,\nBlur,x\n");
    EXPECT_EQ(ReadCutOutRules(Program + "PSFilter/psdef.cfg"), (std::vector<AnsiString>{"Cut,", "Blur,x"}));
    FreePSFilterGlobals();
}

TEST(PSFilterRun, RepeatNeedsTheSavedParametersAndAlphaIsFlattened)
{
    QTemporaryDir Dir;
    SetFolderText(FolderData.WorkFolder, WideToAnsi(Dir.path()));
    const QString Module = Dir.path() + "/TestFilter.8bf";
    ASSERT_TRUE(QFile::copy(OVIX_TEST_FILTER, Module));
    CreatePSPluginList();
    PSPluginList()->Clear();
    ASSERT_TRUE(PSPluginList()->AddPluginFile(Module));
    TPSFilterUi Ui;

    TBitmap Picture;
    Gradient(Picture, 5, 5, pf24bit);
    const uint8_t Before = Picture.ScanLine(2)[3];
    EXPECT_FALSE(RunPSFilter(Ui, Picture, 0, true, QRect()));
    EXPECT_EQ(Picture.ScanLine(2)[3], Before);

    ASSERT_TRUE(RunPSFilter(Ui, Picture, 0, false, QRect()));
    EXPECT_EQ(Picture.PixelFormat(), pf24bit);
    EXPECT_EQ(Picture.ScanLine(2)[3], 255 - Before);
    EXPECT_TRUE(QFile::exists(LastFilterParametersFile()));
    ASSERT_TRUE(RunPSFilter(Ui, Picture, 0, true, QRect()));
    EXPECT_EQ(Picture.ScanLine(2)[3], Before);

    // A Windows module is listed but does not run: false with a reason.
    WriteFile(Dir.path() + "/win.8bf", PEImage({{"PIPL", 1, PiPL({{"catg", Pascal("W")}, {"name", Pascal("Win")}})}}));
    ASSERT_TRUE(PSPluginList()->AddPluginFile(Dir.path() + "/win.8bf"));
    QString Error;
    EXPECT_FALSE(RunPSFilter(Ui, Picture, 2, false, QRect(), &Error));
    EXPECT_FALSE(Error.isEmpty());

    // 24-bit: mask of 255 everywhere.
    TByteMap Mask;
    FillMaskFromAlpha(Mask, Picture);
    EXPECT_FALSE(SourceHadAlpha());
    EXPECT_EQ(std::count(Mask.Bytes.begin(), Mask.Bytes.end(), 255), 25);
    FreePSFilterGlobals();
    FolderData.WorkFolder[0] = 0;
}

TEST(PSFilterRun, FlattenStopsAtAnOpaqueEdge)
{
    TBitmap Picture;
    Picture.SetPixelFormat(pf32bit);
    Picture.SetSize(5, 2);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 5; ++X) {
            uint8_t *P = Picture.ScanLine(Y) + 4 * X;
            P[0] = P[1] = P[2] = 0;
            P[3] = X == 1 ? 255 : 0;  // the fourth pixel from the right is opaque
        }
    FlattenAlphaOnWhite(Picture, false);
    EXPECT_EQ(Picture.ScanLine(0)[0], 0);  // left as it was
    FlattenAlphaOnWhite(Picture, true);
    EXPECT_EQ(Picture.ScanLine(0)[0], 255);  // transparent black over white
    EXPECT_EQ(Picture.ScanLine(0)[4], 0);    // opaque black stays
}
