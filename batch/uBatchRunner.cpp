#include "batch/uBatchRunner.h"

#include "batch/uBatchAction.h"
#include "batch/uBatchCompose.h"
#include "batch/uBatchFrameStep.h"
#include "codecs/jpegcodec.h"
#include "codecs/jpegfile.h"
#include "core/uRenameMeta.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "platform/files/FileStamp.h"
#include "platform/files/SaveOver.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterLevels.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// Text drawing uses fonts, which the runner keeps to one thread at a time.
std::mutex TextLock;

bool IsJpegName(const QString &Name)
{
    return GetFileTypeCode(WideToAnsi(Name)) == 3;
}

bool IsPngName(const QString &Name)
{
    return GetFileTypeCode(WideToAnsi(Name)) == 4;
}

// Types whose turn moves the samples as stored (PNG, TIFF, PNM): always exact.
bool TurnsStoredSamples(const QString &Name)
{
    const int Code = FileTypeCodeOf(Name);
    return Code == 4 || Code == 7 || Code == 9;
}

// Actions that change the working picture's pixels.
bool ChangesPixels(int Type)
{
    switch (Type) {
    case batResize:
    case batResizePreset:
    case batRotate:
    case batText:
    case batWatermark:
    case batFrame:
    case batCrop:
    case batWhiteBalance:
        return true;
    default:
        return IsCorrectionAction(Type);
    }
}

// Types whose files hold several frames (a GIF's frames, a TIFF's pages, an
// icon's sizes): a picture of several frames saved to them would lose all but one.
bool HoldsFrames(const QString &Name)
{
    const int Code = FileTypeCodeOf(Name);
    return Code == 2 || Code == 7 || Code == 26;
}

// A 32-bit picture with straight alpha laid over a grey level, 24-bit.
void LayOver(const TBitmap &Picture, TBitmap &Dest, int Level)
{
    const int W = Picture.Width(), H = Picture.Height();
    Dest.SetPixelFormat(pf24bit);
    Dest.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
        const uint8_t *S = Picture.ScanLine(y);
        uint8_t *D = Dest.ScanLine(y);
        for (int x = 0; x < W; ++x, S += 4, D += 3) {
            const int A = S[3];
            for (int c = 0; c < 3; ++c)
                D[c] = uint8_t((S[c] * A + Level * (255 - A) + 127) / 255);
        }
    }
}

// Runs a drawing step (text, watermark, frame, crop) on a picture with alpha:
// the step draws on the picture laid over black and over white; where the two
// results differ the background shows through, which gives the alpha back.
// Opaque pixels come out exactly as the step draws them. False (the picture
// unchanged) when the step fails.
template <class TStep>
bool DrawKeepingAlpha(TBitmap &Picture, TStep Step)
{
    TBitmap OnBlack, OnWhite;
    LayOver(Picture, OnBlack, 0);
    LayOver(Picture, OnWhite, 255);
    if (!Step(OnBlack) || !Step(OnWhite))
        return false;
    OnBlack.SetPixelFormat(pf24bit);
    OnWhite.SetPixelFormat(pf24bit);
    const int W = OnBlack.Width(), H = OnBlack.Height();
    if (W != OnWhite.Width() || H != OnWhite.Height())
        return false;
    TBitmap Result;
    Result.SetPixelFormat(pf32bit);
    Result.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
        const uint8_t *B = OnBlack.ScanLine(y);
        const uint8_t *Wh = OnWhite.ScanLine(y);
        uint8_t *D = Result.ScanLine(y);
        for (int x = 0; x < W; ++x, B += 3, Wh += 3, D += 4) {
            const int Through = std::clamp((Wh[0] - B[0] + Wh[1] - B[1] + Wh[2] - B[2]) / 3, 0, 255);
            const int A = 255 - Through;
            for (int c = 0; c < 3; ++c)
                D[c] = A == 0 ? 0 : uint8_t(std::min(255, (B[c] * 255 + A / 2) / A));
            D[3] = uint8_t(A);
        }
    }
    Result.SetAlphaFormat(afDefined);
    Picture.Assign(Result);
    return true;
}

// Runs a colour step (corrections, white balance) on a picture with alpha:
// the step changes the colours, the alpha stays.
template <class TStep>
void ColourKeepingAlpha(TBitmap &Picture, TStep Step)
{
    TBitmap Kept;
    Kept.Assign(Picture);
    // The step sees the colours as stored, not laid over white, as the
    // 24-bit picture every colour step works on.
    Picture.SetAlphaFormat(afIgnored);
    Picture.SetPixelFormat(pf24bit);
    Step(Picture);
    if (Picture.Width() != Kept.Width() || Picture.Height() != Kept.Height())
        return;
    CopyRgbKeepAlpha(Picture, Kept);
    Kept.SetAlphaFormat(afDefined);
    Picture.Assign(Kept);
}

// A name as one key for a name not made yet (reserved targets).
QString FileKey(const QString &Name)
{
    const QFileInfo Info(Name);
    const QString Canonical = Info.canonicalFilePath();
    return Canonical.isEmpty() ? QDir::cleanPath(Info.absoluteFilePath()) : Canonical;
}

// Whether A and B reach one file: device and inode where both are there (a
// link, a second name, another case on a card that ignores it), else the
// resolved name.
bool SameFileAs(const QString &A, const QString &B)
{
    return IsSameFile(A, B) || FileKey(A) == FileKey(B);
}

// Device and inode of an existing file; none for a missing one.
std::optional<std::pair<uint64_t, uint64_t>> FileIdentity(const QString &Name)
{
    const TFileStamp Stamp = TFileStamp::Of(Name);
    if (Stamp.Empty())
        return std::nullopt;
    return std::make_pair(Stamp.Device, Stamp.Inode);
}

// A graphic that only has a size: the size arithmetic of the resize step on
// the full size of a picture that was decoded reduced.
class TSizeOnlyGraphic : public TGraphic {
public:
    TSizeOnlyGraphic(int W, int H) : FW(W), FH(H) {}
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TSizeOnlyGraphic>(0, 0); }
    bool Empty() const override { return FW == 0 || FH == 0; }
    int Width() const override { return FW; }
    int Height() const override { return FH; }
    void SetWidth(int Value) override { FW = Value; }
    void SetHeight(int Value) override { FH = Value; }
    void LoadFromStream(TStream &) override {}
    void SaveToStream(TStream &) override {}

protected:
    void Draw(TCanvas &, const QRect &) override {}

private:
    int FW, FH;
};

// The new size of a resize action for a picture of W x H; false when the
// action resizes nothing.
bool ResizeTarget(const TResizeAction &A, int W, int H, int &NW, int &NH)
{
    if (A.A == 0)
        return false;
    NW = NH = 0;
    if (W == 0 || H == 0)
        return true;
    const TSizeOnlyGraphic G(W, H);
    if (A.Size == 0) {
        switch (A.B) {
        case 0: FitGraphicSize(G, A.A, A.A, NW, NH); break;
        case 1: ScaleGraphicToBox(G, A.A, A.A, NW, NH); break;
        case 2:
            NW = std::min(A.A, W);
            NH = RoundEven(double(H) * NW / W);
            break;
        case 3:
            NH = std::min(A.A, H);
            NW = RoundEven(double(W) * NH / H);
            break;
        default: NW = W; NH = H; break;
        }
    } else if (A.Size == 1) {
        NW = RoundEven(W * A.A / 100.0);
        NH = RoundEven(H * A.A / 100.0);
    } else {
        NW = A.A;
        NH = A.B;
    }
    return true;
}

struct TSavePlan {
    enum TKind { None, Common, Resize, Limited, Lossless } Kind = None;
    QString BaseTarget;  // before numbering
    int Quality = 85;
    int LimitKB = 0, MinQuality = 0;
    bool Exif = false;
    int RotateType = 0;  // turn kind of the lossless path
    bool TurnsFile = false; // decided on loading: the last action turns the file itself
    bool Alpha = false;  // the picture is 32-bit with alpha that the target keeps
};

struct TSlot {
    enum TState { Waiting, NeedName, Named, Done } State = Waiting;
    TBatchOutcome Outcome = TBatchOutcome::NotProcessed;
    TSavePlan Plan;
    QString Target;     // decided name; "" skips
    bool Cancelled = false;
    int WaitFor = -1;   // an earlier picture writing the same name saves first
    QString Output;
    QString Note;
    QString Operation;
    int Steps = 0;      // work units done: one per action, one for the save
    TFileStamp Read;    // the source as it was read: a save over it replaces only that file
    QString OverWhy;    // why the save over the source replaced nothing
};

} // namespace

// ---- the run ----

struct TBatchRunner::TRun {
    TBatchRunner &R;
    TBatchInfo Info;
    QStringList Files;  // workers read it through at() only (operator[] may detach)
    std::vector<TBatchActionLine> Lines;
    std::vector<int> Types;

    std::mutex M;
    std::condition_variable CV;
    std::vector<TSlot> Slots;
    std::atomic<int> NextClaim{0};
    int ActiveWorkers = 0;
    int Finished = 0;
    int64_t UnitsDone = 0;  // over every picture; A + 1 units a picture
    // Called on Run's thread before the overwrite question about picture Q.
    std::function<void(int Q)> BeforePrompt;
    QHash<QString, int> Reserved;  // name key -> picture that chose it
    QSet<QString> Sources;
    std::set<std::pair<uint64_t, uint64_t>> SourceIds; // device and inode of each source at the start

    explicit TRun(TBatchRunner &Runner) : R(Runner) {}

    // Whether Name (Key its resolved name) is one of the run's pictures.
    bool IsRunSource(const QString &Name, const QString &Key) const
    {
        if (Sources.contains(Key))
            return true;
        const auto Id = FileIdentity(Name);
        return Id && SourceIds.count(*Id) != 0;
    }

    // ---- names ----

    QString BaseName(const QString &Source, bool ForceJpeg) const
    {
        QString Name = Info.SaveToSelf ? Source : WideAddTrailingBackslash(Info.SaveTo) + ExtractFileName(Source);
        if (ForceJpeg || !IsSavableFileType(WideToAnsi(Name)))
            Name = ChangeFileExt(Name, QStringLiteral(".jpg"));
        return Name;
    }

    bool Taken(const QString &Name) const
    {
        return QFileInfo::exists(Name) || Reserved.contains(FileKey(Name));
    }

    QString Numbered(const QString &Name) const
    {
        const QString Ext = ExtractFileExt(Name);
        for (int i = 1;; ++i) {
            const QString Candidate = ChangeFileExt(Name, QStringLiteral("_%1%2").arg(i).arg(Ext));
            if (!Taken(Candidate))
                return Candidate;
        }
    }

    // On Run's thread, in list order. Sets the slot's target, skip or cancel.
    void DecideName(int Q, TSlot &Slot)
    {
        const QString Base = Slot.Plan.BaseTarget;
        const QString Key = FileKey(Base);
        QString Target = Base;
        if (Taken(Base)) {
            const bool Own = SameFileAs(Base, Files.at(Q));
            // Pictures of the run are never replaced by other pictures' results,
            // and a source only by its own result when results go beside it.
            const bool Protected = Own ? !Info.SaveToSelf : IsRunSource(Base, Key);
            int Answer = eaBackup;
            if (!Protected && Info.OverSaveType == 1) {
                if (R.FPromptAnswer != eaOverwriteAll && R.FPromptAnswer != eaSkipAll &&
                    R.FPromptAnswer != eaBackupAll && R.FPromptAnswer != eaCancel) {
                    if (R.OnExistPrompt && BeforePrompt)
                        BeforePrompt(Q);
                    R.FPromptAnswer = R.OnExistPrompt ? R.OnExistPrompt(QString(), Base, true) : eaBackup;
                }
                Answer = R.FPromptAnswer;
            }
            switch (Answer) {
            case eaOverwrite:
            case eaOverwriteAll:
                break;
            case eaSkip:
            case eaSkipAll:
                Target.clear();
                break;
            case eaCancel:
                R.Stop = true;
                Slot.Cancelled = true;
                return;
            default:
                Target = Numbered(Base);
                break;
            }
        }
        if (!Target.isEmpty()) {
            const QString TargetKey = FileKey(Target);
            const auto It = Reserved.constFind(TargetKey);
            if (It != Reserved.constEnd())
                Slot.WaitFor = It.value();
            Reserved.insert(TargetKey, Q);
        }
        Slot.Target = Target;
    }

    // ---- pictures ----

    struct TWorker {
        TZyImageProc Proc;
        std::map<int, std::unique_ptr<TBatchStampEngine>> Engines;
    };

    // The name (before numbering) under which the last action saves; empty
    // when it saves nothing.
    QString FinalBase(const QString &Source) const
    {
        if (Types.empty())
            return QString();
        switch (Types.back()) {
        case batConvert: {
            TConvertAction A;
            A.Parse(Lines.back());
            const QString Ext = ConvertTypeExtension(A.Type);
            return Ext.isEmpty() ? QString() : BaseName(ChangeFileExt(Source, Ext), A.Type == 1);
        }
        case batSizeLimit:
            return BaseName(ChangeFileExt(Source, QStringLiteral(".jpg")), true);
        default:
            return BaseName(Source, Info.SaveToJpeg);
        }
    }

    // The last action is a turn or mirror of the file itself through the one
    // turn road, no step before it changing pixels: a JPEG transformed
    // losslessly when asked, a PNG, TIFF or PNM (one frame) with its samples
    // as stored, into a file of its own type.
    bool TurnsFile(const QString &Source, int Frames) const
    {
        if (Types.empty() || Types.back() != batRotate)
            return false;
        for (size_t P = 0; P + 1 < Types.size(); ++P)
            if (ChangesPixels(Types[P]))
                return false;
        TRotateAction A;
        if (!A.Parse(Lines.back()) || A.Type < 0 || A.Type > 4)
            return false;
        const QString Base = BaseName(Source, Info.SaveToJpeg);
        if (IsJpegName(Source))
            return A.UnLoss == 1 && IsJpegName(Base);
        return Frames == 1 && TurnsStoredSamples(Source) && FileTypeCodeOf(Base) == FileTypeCodeOf(Source);
    }

    // JPEG scale code (1 full, 2 half, 3 quarter, 4 eighth) that still covers
    // the size a leading resize makes, whichever way the picture turns.
    int LoadScale(const QString &Source, int &FullW, int &FullH) const
    {
        FullW = FullH = 0;
        if (Types.empty() || (Types[0] != batResize && Types[0] != batResizePreset) || !IsJpegName(Source))
            return 1;
        TResizeAction A;
        if (!A.Parse(Lines[0]) || !GetPictureDimensions(Source, FullW, FullH) || FullW <= 0 || FullH <= 0)
            return 1;
        int W1, H1, W2, H2;
        if (!ResizeTarget(A, FullW, FullH, W1, H1) || !ResizeTarget(A, FullH, FullW, W2, H2))
            return 1;
        const int NeedW = std::max(W1, H2), NeedH = std::max(H1, W2);
        int Code = 1;
        for (int C = 2, S = 2; C <= 4; ++C, S *= 2)
            if ((FullW + S - 1) / S >= NeedW && (FullH + S - 1) / S >= NeedH)
                Code = C;
        return Code;
    }

    // Loads frame 0; with KeepAlpha a picture that has alpha loads 32-bit
    // with straight alpha. Frames: how many the file holds.
    bool Load(TBitmap &Picture, const QString &Source, bool KeepAlpha, int &FullW, int &FullH, int &Frames) const
    {
        Frames = 1;
        const int Scale = LoadScale(Source, FullW, FullH);
        if (Scale > 1) {
            int Frame = 0, Count = 0;
            if (!LoadPictureFrame(Picture, Source, Frame, Count, Scale) || Picture.Empty())
                return false;
            Frames = Picture.LoadFacts.FrameCount;
            // The full size as shown (turned as the picture was on loading), from the load's facts.
            if (Picture.LoadFacts.FullWidth > 0 && Picture.LoadFacts.FullHeight > 0) {
                FullW = Picture.LoadFacts.FullWidth;
                FullH = Picture.LoadFacts.FullHeight;
            }
            return true;
        }
        FullW = FullH = 0;
        int Index = 0;
        bool Ok;
        if (KeepAlpha && FileTypeCodeOf(Source) == 1)
            Ok = LoadPictureWithAlpha(Picture, Source);
        else if (KeepAlpha)
            Ok = LoadPictureFrameKeepAlpha(Picture, Source, Index, Frames, 1);
        else
            Ok = LoadPictureFrame(Picture, Source, Index, Frames, 1);
        if (!Ok || Picture.Empty())
            return false;
        Frames = Picture.LoadFacts.FrameCount;
        if (Picture.PixelFormat() == pf32bit) {
            if (KeepAlpha)
                Picture.SetAlphaFormat(afDefined);
            else
                Picture.SetPixelFormat(pf24bit);
        }
        return true;
    }

    // Runs action P on the picture. Returns false when a guarded action failed.
    // Alpha: the picture is 32-bit and every step keeps its alpha.
    bool RunAction(TWorker &W, int Q, int P, bool Last, bool Alpha, TBitmap &Picture, int &FullW, int &FullH,
                   TSavePlan &Plan)
    {
        const QString &Source = Files.at(Q);
        const TBatchActionLine &Line = Lines[P];
        const int Type = Types[P];
        const QString Base = BaseName(Source, Info.SaveToJpeg);
        auto SaveCommon = [&] {
            if (Last) {
                Plan.Kind = TSavePlan::Common;
                Plan.BaseTarget = Base;
            }
        };

        if (Type == batResize || Type == batResizePreset) {
            TResizeAction A;
            A.Parse(Line);
            int NW, NH;
            const int PW = FullW > 0 ? FullW : Picture.Width(), PH = FullH > 0 ? FullH : Picture.Height();
            FullW = FullH = 0;
            if (!ResizeTarget(A, PW, PH, NW, NH)) {
                SaveCommon();
                return true;
            }
            if (Alpha)
                W.Proc.ResizeKeepAlpha(Picture, NW, NH);
            else
                ResizeGraphic(Picture, NW, NH, Info.CompressFunc == 0 ? 11 : 0);
            if (Last) {
                Plan.Kind = TSavePlan::Resize;
                Plan.BaseTarget = Base;
                Plan.Quality = A.SaveQty >= 30 ? A.SaveQty
                                               : QualityLevelToSetting(QStringLiteral("a.jpg"), Info.SaveQuality);
                Plan.LimitKB = A.Limit ? A.LimitSize : 0;
                Plan.MinQuality = A.LimitQty;
                Plan.Exif = A.SaveExif < 0 ? Info.SaveExif : A.SaveExif == 1;
            }
            return true;
        }
        FullW = FullH = 0;

        switch (Type) {
        case batConvert: {
            TConvertAction A;
            A.Parse(Line);
            const QString Ext = ConvertTypeExtension(A.Type);
            if (Last && !Ext.isEmpty()) {
                Plan.Kind = TSavePlan::Common;
                Plan.BaseTarget = BaseName(ChangeFileExt(Source, Ext), A.Type == 1);
            }
            return true;
        }
        case batRotate: {
            TRotateAction A;
            A.Parse(Line);
            if (Last && Plan.TurnsFile) {
                Plan.Kind = TSavePlan::Lossless;
                Plan.BaseTarget = Base;
                Plan.RotateType = A.Type;
                return true;
            }
            RotatePixels(Picture, A.Type, Alpha);
            SaveCommon();
            return true;
        }
        case batText: {
            TTextAction A;
            A.Parse(Line);
            QString Text;
            ExpandRenameTemplate(A.Word, Source, QFileInfo(Source).completeBaseName(), Q + 1, 2, &Picture, Text);
            bool Ok;
            {
                std::lock_guard<std::mutex> Lock(TextLock);
                auto Draw = [&](TBitmap &B) { return DrawBatchText(B, A, Text); };
                Ok = Alpha ? DrawKeepingAlpha(Picture, Draw) : Draw(Picture);
            }
            if (!Ok)
                return false;
            SaveCommon();
            return true;
        }
        case batWatermark: {
            TWatermarkAction A;
            A.Parse(Line);
            auto &Engine = W.Engines[P];
            if (!Engine) {
                Engine = std::make_unique<TBatchStampEngine>(W.Proc);
                Engine->LoadSettings(A);
            }
            auto Draw = [&](TBitmap &B) { return Engine->ApplyTo(B, A); };
            if (!(Alpha ? DrawKeepingAlpha(Picture, Draw) : Draw(Picture)))
                return false;
            SaveCommon();
            return true;
        }
        case batFrame: {
            QString Message;
            auto Draw = [&](TBitmap &B) { return ApplyBatchFrameAction(B, Line, Message); };
            if (!(Alpha ? DrawKeepingAlpha(Picture, Draw) : Draw(Picture)))
                AddNote(Q, Message.isEmpty() ? QStringLiteral("相框未能添加") : Message);
            SaveCommon();
            return true;
        }
        case batSizeLimit: {
            TSizeLimitAction A;
            A.Parse(Line);
            if (Last) {
                Plan.Kind = TSavePlan::Limited;
                Plan.BaseTarget = BaseName(ChangeFileExt(Source, QStringLiteral(".jpg")), true);
                Plan.LimitKB = A.LimitSize;
                Plan.MinQuality = A.LimitQty;
            }
            return true;
        }
        case batCrop: {
            TCropAction A;
            A.Parse(Line);
            auto Crop = [&](TBitmap &B) { return CropToAspectRatio(B, A.W, A.H, true); };
            if (Alpha)
                DrawKeepingAlpha(Picture, Crop);
            else
                Crop(Picture);
            SaveCommon();
            return true;
        }
        case batWhiteBalance: {
            TWhiteBalanceAction A;
            A.Parse(Line);
            auto Balance = [&](TBitmap &B) {
                if (A.WB == 0 || A.WB == 1) {
                    W.Proc.AutoEnhance(B, A.WB == 0 ? 3 : 4);
                } else {
                    const TColor C = ColorToRGB(A.Clr);
                    WhiteBalanceByColor(B, uint8_t(GetRValue(C)), uint8_t(GetGValue(C)), uint8_t(GetBValue(C)));
                }
            };
            if (Alpha)
                ColourKeepingAlpha(Picture, Balance);
            else
                Balance(Picture);
            SaveCommon();
            return true;
        }
        default:
            break;
        }
        if (IsCorrectionAction(Type)) {
            if (Alpha)
                ColourKeepingAlpha(Picture, [&](TBitmap &B) { RunCorrection(W, Type, B); });
            else
                RunCorrection(W, Type, Picture);
            SaveCommon();
        }
        return true;
    }

    static void RotatePixels(TBitmap &Picture, int Type, bool Keep32)
    {
        switch (Type) {
        case 0: Keep32 ? RotateLeftBitmap32(Picture) : RotateLeftBitmap(Picture); break;
        case 1: Keep32 ? Rotate180Bitmap32(Picture) : Rotate180Bitmap(Picture); break;
        case 2: Keep32 ? RotateRightBitmap32(Picture) : RotateRightBitmap(Picture); break;
        case 3: Keep32 ? MirrorBitmap32(Picture) : MirrorBitmap(Picture); break;
        case 4: Keep32 ? FlipBitmap32(Picture) : FlipBitmap(Picture); break;
        default: break;
        }
    }

    static void RunCorrection(TWorker &W, int Type, TBitmap &Picture)
    {
        switch (Type) {
        case 31: W.Proc.AutoSharpen(Picture); break;
        case 32:
            if (Picture.Width() < 800 && Picture.Height() < 800)
                MedianFilter3x3(Picture, true);
            else
                MedianFilter5x5(Picture, true);
            break;
        case 33: Dehaze(Picture, 50); break;
        case 34: CorrectExposure(Picture, 0, 40, true); break;
        case 35: CorrectExposure(Picture, 1, 30, true); break;
        case 36: OldPhotoEffect(Picture); break;
        case 37: ConvertToGrayscale(Picture, 0); break;
        case 38: InvertColors(Picture); break;
        case 51: AutoFillLight(Picture); break;
        case 52: AutoColorLevels(Picture, 10); break;
        case 53: AutoColorLevels(Picture, -10); break;
        case 54: AutoColorBalance(Picture, 100); break;
        case 55: EqualizeHistogram(Picture); break;
        case 57: AutoLevels(Picture); break;
        default: break;
        }
    }

    // Notes of a picture are written by its worker only; read after the run.
    void AddNote(int Q, const QString &Text)
    {
        QString &Note = Slots[size_t(Q)].Note;
        Note += (Note.isEmpty() ? QString() : QStringLiteral("；")) + Text;
    }

    // A PNG with its alpha; the other types that keep alpha (TGA, TIFF,
    // icon) take the 32-bit picture through the common saver.
    // Source gives the samples; its metadata goes along only with Metadata kept.
    static bool SaveWithAlpha(TBitmap &Picture, const QString &Target, int Option, const QString &Source,
                              TSourceMetadata Metadata)
    {
        if (Picture.AlphaFormat() == afIgnored)
            Picture.SetAlphaFormat(afDefined);
        if (IsPngName(Target))
            return SavePictureWithAlpha(Picture, Target, Option,
                                        Metadata == TSourceMetadata::Kept ? Source : QString());
        return SavePictureFile(Picture, Target, Option, Source, 5, 0, 0, false, Metadata);
    }

    static bool KeepsAlpha(const TBitmap &Picture, const TSavePlan &Plan)
    {
        return Plan.Alpha && Picture.PixelFormat() == pf32bit;
    }

    bool SaveCommon(TBitmap &Picture, const TSavePlan &Plan, const QString &Source, const QString &Target) const
    {
        // Without "保存EXIF" the picture is still the file's own samples, without its metadata.
        const TSourceMetadata Metadata = Info.SaveExif ? TSourceMetadata::Kept : TSourceMetadata::Dropped;
        if (KeepsAlpha(Picture, Plan))
            return SaveWithAlpha(Picture, Target, QualityLevelToSetting(Target, Info.SaveQuality), Source, Metadata);
        return SavePictureFile(Picture, Target, QualityLevelToSetting(Target, Info.SaveQuality), Source, 5, 0, 0, false,
                               Metadata);
    }

    // False with the reason in Why.
    bool Save(TBitmap &Picture, int Q, const TSavePlan &Plan, const QString &Target, QString &Why)
    {
        errno = 0;
        Slots[size_t(Q)].OverWhy.clear();
        const bool Ok = TrySave(Picture, Q, Plan, Target);
        const int Error = errno;
        if (Ok) {
            // What the saver could not keep of the source (a maker note) goes
            // into the picture's line of the log.
            if (!LastSaveNote().isEmpty())
                AddNote(Q, LastSaveNote());
            return true;
        }
        if (!Slots[size_t(Q)].OverWhy.isEmpty()) {
            Why = Slots[size_t(Q)].OverWhy;
            return false;
        }
        // The PNG writer with alpha leaves no words of its own; the turn of
        // the file says why it wrote nothing.
        const bool CommonSaver = Plan.Kind == TSavePlan::Lossless || !(KeepsAlpha(Picture, Plan) && IsPngName(Target));
        Why = CommonSaver ? LastSaveFailure() : QString();
        if (Why.isEmpty() && Error != 0)
            Why = FileErrorText(Error);
        if (Why.isEmpty()) {
            const QFileInfo Folder(QFileInfo(Target).absolutePath());
            Why = !Folder.isDir() || !Folder.isWritable() ? TargetFolderFailure(Target)
                                                         : QStringLiteral("写入图片数据时出错");
        }
        return false;
    }

    bool TrySave(TBitmap &Picture, int Q, const TSavePlan &Plan, const QString &Target)
    {
        const QString &Source = Files.at(Q);
        const TFileStamp &Read = Slots[size_t(Q)].Read;
        if (!Read.Empty() && SameFileAs(Target, Source))
            return SaveOverSource(Picture, Q, Plan, Target, Read);
        return WritePlan(Picture, Q, Plan, Target);
    }

    // Over the file that was read: written beside it under a hidden name and
    // renamed over it only while the name still holds the file read.
    bool SaveOverSource(TBitmap &Picture, int Q, const TSavePlan &Plan, const QString &Target, const TFileStamp &Read)
    {
        const QString Resolved = FileKey(Target);
        const int Error = SaveOverWith(Resolved, Read, [&](const QString &Temp) { return WritePlan(Picture, Q, Plan, Temp, true); });
        // A turn of the file reads it again: what another program did to it
        // meanwhile is the reason, whatever that read made of it.
        if (Error != 0 && Plan.Kind == TSavePlan::Lossless && !(TFileStamp::Of(Resolved) == Read)) {
            Slots[size_t(Q)].OverWhy = ChangedMeanwhileText();
            errno = 0;
            return false;
        }
        if (Error == 0)
            return true;
        if (Error > 0)
            Slots[size_t(Q)].OverWhy = Error == EEXIST ? ChangedMeanwhileText() : FileErrorText(Error);
        errno = Error > 0 ? Error : 0;
        return false;
    }

    // OverSource: Target is to replace the source.
    bool WritePlan(TBitmap &Picture, int Q, const TSavePlan &Plan, const QString &Target, bool OverSource = false)
    {
        const QString &Source = Files.at(Q);
        try {
            switch (Plan.Kind) {
            case TSavePlan::Common:
                return SaveCommon(Picture, Plan, Source, Target);
            case TSavePlan::Resize:
                if (IsJpegName(Target) && Plan.LimitKB > 0)
                    return SavePictureWithSizeLimit(Picture, WideToAnsiPath(Target), Plan.Quality,
                                                    Plan.Exif ? WideToAnsiPath(Source) : AnsiString(), 5, 72, 72,
                                                    Plan.LimitKB, Plan.MinQuality, Info.CompressFunc != 0);
                if (KeepsAlpha(Picture, Plan))
                    return SaveWithAlpha(Picture, Target, QualityToFormatSetting(WideToAnsi(Target), Plan.Quality),
                                         Source, Plan.Exif ? TSourceMetadata::Kept : TSourceMetadata::Dropped);
                return SavePictureFile(Picture, Target, QualityToFormatSetting(WideToAnsi(Target), Plan.Quality),
                                       Source, 5, 0, 0, false,
                                       Plan.Exif ? TSourceMetadata::Kept : TSourceMetadata::Dropped);
            case TSavePlan::Limited:
                return SavePictureWithSizeLimit(Picture, WideToAnsiPath(Target),
                                                QualityLevelToSetting(Target, Info.SaveQuality),
                                                Info.SaveExif ? WideToAnsiPath(Source) : AnsiString(), 5, 72, 72,
                                                Plan.LimitKB, Plan.MinQuality, Info.CompressFunc != 0);
            case TSavePlan::Lossless: {
                // The file turned as shown; where a lossless turn of a JPEG
                // would lose pixels it is re-encoded at its own quality, and
                // said so. Written to replace its source, it refuses what it
                // would lose as every turn in place does.
                bool Reencoded = false;
                const bool Ok = TurnPictureFile(Source, Target, Plan.RotateType + 1, &Reencoded, OverSource);
                if (Ok && Reencoded && IsJpegName(Target))
                    AddNote(Q, QStringLiteral("无法无损旋转，已按原质量重新压缩"));
                return Ok;
            }
            case TSavePlan::None:
                break;
            }
        } catch (const std::exception &) {
        }
        return false;
    }

    void Finish(int Q, TBatchOutcome Outcome, const QString &Output = QString())
    {
        std::lock_guard<std::mutex> Lock(M);
        TSlot &Slot = Slots[size_t(Q)];
        Slot.Outcome = Outcome;
        Slot.Output = Output;
        Slot.State = TSlot::Done;
        UnitsDone += int64_t(Lines.size()) + 1 - Slot.Steps;
        Slot.Steps = int(Lines.size()) + 1;
        ++Finished;
        CV.notify_all();
    }

    void ProcessPicture(TWorker &W, int Q)
    {
        const QString &Source = Files.at(Q);
        TBitmap Picture;
        int FullW = 0, FullH = 0, Frames = 1;
        const QString Final = FinalBase(Source);
        // The alpha goes all the way when the type saved at the end keeps it.
        const bool KeepAlpha = !Final.isEmpty() && SaveTypeKeepsAlpha(Final);
        // The source is opened once for its stamp, its samples, its picture and its facts.
        std::optional<TFileSourceScope> SourceFile(std::in_place, Source);
        Slots[size_t(Q)].Read = TFileStamp::OfHeld(Source);
        // A turn of the file itself reads its samples once, here, and writes
        // them from the scope; the pixels are loaded only when it cannot.
        std::optional<TSourceSampleScope> Samples;
        bool Held = false;
        if (TurnsFile(Source, 1) && SaveTypeKeepsAlpha(Final)) {
            Samples.emplace(Source);
            Held = HoldSourceSamplesForTurn(Source, Final);
        }
        if (!Held && !Load(Picture, Source, KeepAlpha, FullW, FullH, Frames)) {
            const TLoadFacts &Facts = Picture.LoadFacts;
            AddNote(Q, Facts.TooBig || !Facts.Refusal.isEmpty() ? PictureLoadFailureText(Facts)
                                                                : QStringLiteral("无法读取"));
            Finish(Q, TBatchOutcome::Unreadable);
            return;
        }
        // A cut-short file would be saved with its missing part painted grey;
        // over itself it says what every rewrite of such a file says.
        const bool InPlace = !Final.isEmpty() && SameFileAs(Final, Source);
        if (!Held && Picture.LoadFacts.Incomplete) {
            AddNote(Q, InPlace ? RewriteRefusal(Picture, Picture.LoadFacts, Final) + QStringLiteral("，未保存")
                               : QStringLiteral("文件不完整，无法读取"));
            Finish(Q, TBatchOutcome::Unreadable);
            return;
        }
        TSavePlan Plan;
        Plan.TurnsFile = Held || TurnsFile(Source, Frames);
        // Saved over the source itself: refused as every rewrite of a source is.
        if (InPlace) {
            // A JPEG decoded reduced for a leading resize holds all the resize needs.
            // Samples held are one frame, read whole.
            TLoadFacts Facts = Held ? TLoadFacts() : Picture.LoadFacts;
            int HeaderW = 0, HeaderH = 0;
            if (LoadScale(Source, HeaderW, HeaderH) > 1)
                Facts.Reduced = Facts.TooBig = false;
            // The file's own turn writes the samples as stored (16 bits among
            // them) and refuses itself what it would lose.
            const QString Refusal = RewriteRefusal(Picture, Facts, Final, Plan.TurnsFile);
            if (!Refusal.isEmpty()) {
                AddNote(Q, Refusal + QStringLiteral("，未保存"));
                Finish(Q, TBatchOutcome::Refused);
                return;
            }
        }
        // The steps work on one frame: a type that holds frames would get one
        // of several, so nothing is written; other types hold one anyway.
        if (Frames > 1 && !Final.isEmpty() && HoldsFrames(Final)) {
            AddNote(Q, QStringLiteral("多帧图片（%1 帧）：批量处理只能处理其中一帧，为免丢失其余各帧，未保存").arg(Frames));
            Finish(Q, TBatchOutcome::Refused);
            return;
        }
        const bool Alpha = KeepAlpha && Picture.PixelFormat() == pf32bit;
        bool LastFailed = false;
        const int A = int(Lines.size());
        for (int P = 0; P < A; ++P) {
            if (R.Stop) {
                Finish(Q, TBatchOutcome::NotProcessed);
                return;
            }
            const bool Last = P == A - 1;
            {
                std::lock_guard<std::mutex> Lock(M);
                Slots[size_t(Q)].Operation = OperationCaption(Types[size_t(P)]);
            }
            bool Ok;
            try {
                Ok = RunAction(W, Q, P, Last, Alpha, Picture, FullW, FullH, Plan);
            } catch (const std::exception &) {
                Ok = false;
            }
            {
                std::lock_guard<std::mutex> Lock(M);
                ++Slots[size_t(Q)].Steps;
                ++UnitsDone;
            }
            CV.notify_all();
            if (!Ok) {
                AddNote(Q, QStringLiteral("“%1”未能完成").arg(OperationCaption(Types[size_t(P)]).mid(7)));
                if (Last) {
                    LastFailed = true;
                    Plan.Kind = TSavePlan::None;
                }
            }
        }
        if (Plan.Kind == TSavePlan::None) {
            Finish(Q, LastFailed ? TBatchOutcome::ActionFailed : TBatchOutcome::Skipped);
            return;
        }
        // The file's own turn reads the file itself: the picture loaded here is not held beside it.
        if (Plan.Kind == TSavePlan::Lossless)
            Picture.Assign(nullptr);

        // The name is chosen on Run's thread, in list order.
        std::unique_lock<std::mutex> Lock(M);
        TSlot &Slot = Slots[size_t(Q)];
        Slot.Plan = Plan;
        Slot.State = TSlot::NeedName;
        CV.notify_all();
        CV.wait(Lock, [&] { return Slot.State == TSlot::Named; });
        if (Slot.Cancelled) {
            Lock.unlock();
            Finish(Q, TBatchOutcome::NotProcessed);
            return;
        }
        if (Slot.Target.isEmpty()) {
            Lock.unlock();
            Finish(Q, TBatchOutcome::Skipped);
            return;
        }
        if (Slot.WaitFor >= 0)
            CV.wait(Lock, [&] { return Slots[size_t(Slot.WaitFor)].State == TSlot::Done; });
        const QString Target = Slot.Target;
        Lock.unlock();
        // A save elsewhere takes the source's EXIF and depth from the file read;
        // one over the source reads and writes it by name.
        if (SameFileAs(Target, Source))
            SourceFile.reset();

        Plan.Alpha = Alpha;
        QString Why;
        if (Save(Picture, Q, Plan, Target, Why)) {
            if (Frames > 1)
                AddNote(Q, QStringLiteral("多帧图片（%1 帧），%2 只能保存一帧，只保存了第一帧")
                               .arg(Frames)
                               .arg(ExtractFileName(Target)));
            // The steps work with 8 bits a sample, as the view window says before a save;
            // a picture written from its source's samples kept them.
            if (SaveTypeKeepsDeepSamples(Target) && FileHasDeepSamples(Source) && !FileHasDeepSamples(Target))
                AddNote(Q, QStringLiteral("原图每个颜色通道为16位，%1 只能以8位保存").arg(ExtractFileName(Target)));
            Finish(Q, TBatchOutcome::Saved, Target);
        } else {
            AddNote(Q, QStringLiteral("无法保存到 %1：%2").arg(Target, Why));
            Finish(Q, TBatchOutcome::SaveFailed);
        }
    }

    void WorkerMain()
    {
        {
            TWorker W;
            for (;;) {
                if (R.Stop)
                    break;
                const int Q = NextClaim.fetch_add(1);
                if (Q >= Files.size())
                    break;
                ProcessPicture(W, Q);
            }
        }
        std::lock_guard<std::mutex> Lock(M);
        --ActiveWorkers;
        CV.notify_all();
    }
};

TBatchRunner::TBatchRunner() = default;
TBatchRunner::~TBatchRunner() = default;

void TBatchRunner::SetActionText(const QString &Text)
{
    Actions = SplitActionList(Text);
}

QString TBatchRunner::OperationCaption(int Type)
{
    const QString Head = QStringLiteral("当前正在进行：");
    switch (Type) {
    case 1: return Head + QStringLiteral("自定义批量压缩");
    case 101: return Head + QStringLiteral("淘宝批量压缩");
    case 2: return Head + QStringLiteral("批量格式转换");
    case 3: return Head + QStringLiteral("批量旋转");
    case 4: return Head + QStringLiteral("批量添加文字");
    case 5: return Head + QStringLiteral("批量添加水印");
    case 6: return Head + QStringLiteral("批量添加相框");
    case 7: return Head + QStringLiteral("JPEG限制大小");
    case 8: return Head + QStringLiteral("自动裁剪");
    case 31: return Head + QStringLiteral("自动锐化");
    case 32: return Head + QStringLiteral("去噪");
    case 33: return Head + QStringLiteral("去雾");
    case 34: return Head + QStringLiteral("曝光不足修复");
    case 35: return Head + QStringLiteral("过曝修复");
    case 36: return Head + QStringLiteral("经典怀旧");
    case 37: return Head + QStringLiteral("黑白照片");
    case 38: return Head + QStringLiteral("底片效果");
    case 51: return Head + QStringLiteral("自动补光");
    case 52: return Head + QStringLiteral("数码补光");
    case 53: return Head + QStringLiteral("数码减光");
    case 54: return Head + QStringLiteral("自动色阶");
    case 55: return Head + QStringLiteral("色彩均衡化");
    case 56: return Head + QStringLiteral("白平衡");
    case 57: return Head + QStringLiteral("自动对比度");
    }
    return Head + QStringLiteral("批量处理");
}

QString TBatchRunner::CheckActions(const QStringList &Actions)
{
    for (int P = 0; P < Actions.size(); ++P) {
        const TBatchActionLine Line(Actions[P]);
        bool Ok = true;
        switch (Line.Type()) {
        case batResize:
        case batResizePreset: Ok = TResizeAction().Parse(Line); break;
        case batConvert: Ok = TConvertAction().Parse(Line); break;
        case batRotate: Ok = TRotateAction().Parse(Line); break;
        case batCrop: Ok = TCropAction().Parse(Line); break;
        case batWhiteBalance: Ok = TWhiteBalanceAction().Parse(Line); break;
        default: break;
        }
        if (!Ok)
            return QStringLiteral("第 %1 个处理操作的参数无效：%2").arg(P + 1).arg(Actions[P]);
    }
    return QString();
}

QString TBatchReport::Summary() const
{
    if (!Error.isEmpty())
        return Error;
    QString Text = QStringLiteral("批量处理完成：成功 %1 个，略过 %2 个，失败 %3 个").arg(Saved).arg(Skipped).arg(Failed());
    if (Stopped || NotProcessed > 0)
        Text += QStringLiteral("，未处理 %1 个（处理已中断）").arg(NotProcessed);
    Text += QStringLiteral("。");
    for (const QString &Note : Notes)
        Text += QStringLiteral("\r\n") + Note;
    return Text;
}

TBatchReport TBatchRunner::Run()
{
    // What a killed earlier run left beside the pictures.
    QStringList PutBeside;
    RemoveLeftTempFiles(&PutBeside);
    TBatchReport Report;
    Report.Notes << PutBeside;
    Report.Total = int(Files.size());
    Report.Error = CheckActions(Actions);
    if (!Report.Error.isEmpty()) {
        Report.NotProcessed = Report.Total;
        for (int i = 0; i < Report.Total; ++i) {
            Report.Outcomes.append(TBatchOutcome::NotProcessed);
            Report.Outputs.append(QString());
        }
        return Report;
    }
    // A new run clears the stop flag; a prompt closed with cancel stops every run of this runner.
    Stop = FPromptAnswer == eaCancel;

    TRun Run(*this);
    Run.Info = Info;
    Run.Files = Files;
    for (const QString &Action : Actions) {
        Run.Lines.emplace_back(Action);
        Run.Types.push_back(Run.Lines.back().Type());
    }
    Run.Slots.resize(size_t(Files.size()));
    for (const QString &File : Files) {
        Run.Sources.insert(FileKey(File));
        if (const auto Id = FileIdentity(File))
            Run.SourceIds.insert(*Id);
    }

    auto Progress = [&](int Percent, int Q) {
        if (!OnProgress)
            return;
        TBatchProgress P;
        P.Percent = Percent;
        if (Q >= 0 && Q < Files.size()) {
            P.FileName = QStringLiteral("当前正在处理：") + ExtractFileName(Files[Q]);
            std::lock_guard<std::mutex> Lock(Run.M);
            P.Operation = Run.Slots[size_t(Q)].Operation;
        }
        if (P.Operation.isEmpty())
            P.Operation = OperationCaption(-1);
        OnProgress(P);
    };

    const int N = int(Files.size());
    Progress(0, 0);
    int WorkerCount = Threads > 0 ? Threads : int(std::max(1u, std::thread::hardware_concurrency()));
    WorkerCount = std::max(1, std::min(WorkerCount, N));
    std::vector<std::thread> Workers;
    if (N > 0) {
        Run.ActiveWorkers = WorkerCount;
        for (int i = 0; i < WorkerCount; ++i)
            Workers.emplace_back([&Run] { Run.WorkerMain(); });
    }

    // The overall progress counts the work done on every picture; the status
    // line names the first picture not yet done, so the percentage never
    // trails the picture it names.
    const int64_t Units = int64_t(N) * (int64_t(Run.Lines.size()) + 1);
    auto Percent = [&] { return Units > 0 ? std::min(RoundEven(Run.UnitsDone * 100.0 / Units), 99) : 0; };
    Run.BeforePrompt = [&](int Q) {
        int P;
        {
            std::lock_guard<std::mutex> Lock(Run.M);
            P = Percent();
        }
        // The status line names the picture the question names.
        Progress(P, Q);
    };
    int Next = 0, Open = 0;
    int64_t Reported = 0;
    std::unique_lock<std::mutex> Lock(Run.M);
    for (;;) {
        Run.CV.wait(Lock, [&] {
            if (Run.UnitsDone != Reported || Run.ActiveWorkers == 0)
                return true;
            if (Next >= N)
                return false;
            const TSlot::TState S = Run.Slots[size_t(Next)].State;
            return S == TSlot::NeedName || S == TSlot::Done;
        });
        if (Run.UnitsDone != Reported) {
            Reported = Run.UnitsDone;
            while (Open < N && Run.Slots[size_t(Open)].State == TSlot::Done)
                ++Open;
            const int P = Percent();
            const int Q = Open < N ? Open : -1;
            Lock.unlock();
            Progress(P, Q);
            Lock.lock();
            continue;
        }
        if (Next < N) {
            TSlot &Slot = Run.Slots[size_t(Next)];
            if (Slot.State == TSlot::Done) {
                ++Next;
                continue;
            }
            if (Slot.State == TSlot::NeedName) {
                if (Stop) {
                    Slot.Cancelled = true;
                } else {
                    TSlot Decision;
                    Decision.Plan = Slot.Plan;
                    // The prompt may take its time: the workers go on meanwhile.
                    Lock.unlock();
                    Run.DecideName(Next, Decision);
                    Lock.lock();
                    Slot.Target = Decision.Target;
                    Slot.Cancelled = Decision.Cancelled;
                    Slot.WaitFor = Decision.WaitFor;
                }
                Slot.State = TSlot::Named;
                Run.CV.notify_all();
                ++Next;
                continue;
            }
        }
        if (Run.ActiveWorkers == 0)
            break;  // every worker ended (or the run stopped before picture Next)
    }
    Run.CV.wait(Lock, [&] { return Run.ActiveWorkers == 0; });
    Lock.unlock();
    for (std::thread &T : Workers)
        T.join();

    Report.Stopped = Stop;
    for (const TSlot &Slot : Run.Slots) {
        Report.Outcomes.append(Slot.Outcome);
        Report.Outputs.append(Slot.Output);
        switch (Slot.Outcome) {
        case TBatchOutcome::Saved: ++Report.Saved; break;
        case TBatchOutcome::Skipped: ++Report.Skipped; break;
        case TBatchOutcome::Unreadable: ++Report.Unreadable; break;
        case TBatchOutcome::ActionFailed: ++Report.ActionFailed; break;
        case TBatchOutcome::SaveFailed: ++Report.SaveFailed; break;
        case TBatchOutcome::Refused: ++Report.Refused; break;
        case TBatchOutcome::NotProcessed: ++Report.NotProcessed; break;
        }
    }
    for (int Q = 0; Q < N; ++Q)
        if (!Run.Slots[size_t(Q)].Note.isEmpty())
            Report.Notes.append(ExtractFileName(Files[Q]) + QStringLiteral("：") + Run.Slots[size_t(Q)].Note);
    Progress(100, -1);
    return Report;
}
