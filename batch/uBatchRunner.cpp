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
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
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

// A name as one key for "the same file".
QString FileKey(const QString &Name)
{
    const QFileInfo Info(Name);
    const QString Canonical = Info.canonicalFilePath();
    return Canonical.isEmpty() ? QDir::cleanPath(Info.absoluteFilePath()) : Canonical;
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
};

} // namespace

// ---- the run ----

struct TBatchRunner::TRun {
    TBatchRunner &R;
    TBatchInfo Info;
    QStringList Files;  // workers read it through at() only (operator[] may detach)
    std::vector<TBatchActionLine> Lines;
    std::vector<int> Types;
    bool AlphaRun = false;

    std::mutex M;
    std::condition_variable CV;
    std::vector<TSlot> Slots;
    std::atomic<int> NextClaim{0};
    int ActiveWorkers = 0;
    int Finished = 0;
    QHash<QString, int> Reserved;  // name key -> picture that chose it
    QSet<QString> Sources;

    explicit TRun(TBatchRunner &Runner) : R(Runner) {}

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
            const bool Own = Key == FileKey(Files.at(Q));
            // Pictures of the run are never replaced by other pictures' results,
            // and a source only by its own result when results go beside it.
            const bool Protected = Own ? !Info.SaveToSelf : Sources.contains(Key);
            int Answer = eaBackup;
            if (!Protected && Info.OverSaveType == 1) {
                if (R.FPromptAnswer != eaOverwriteAll && R.FPromptAnswer != eaSkipAll &&
                    R.FPromptAnswer != eaBackupAll && R.FPromptAnswer != eaCancel)
                    R.FPromptAnswer = R.OnExistPrompt ? R.OnExistPrompt(QString(), Base, true) : eaBackup;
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

    bool KeepsAlpha(const TBitmap &Picture, const QString &Target, bool Last) const
    {
        return AlphaRun && Picture.PixelFormat() == pf32bit && (!Last || IsPngName(Target));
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

    bool Load(TBitmap &Picture, const QString &Source, int &FullW, int &FullH) const
    {
        const int Scale = LoadScale(Source, FullW, FullH);
        if (Scale > 1) {
            int Frame = 0, Count = 0;
            if (!LoadPictureFrame(Picture, Source, Frame, Count, Scale) || Picture.Empty())
                return false;
            // The header's size turned as the picture was turned on loading.
            const int64_t Same = std::abs(int64_t(Picture.Width()) * FullH - int64_t(Picture.Height()) * FullW);
            const int64_t Turned = std::abs(int64_t(Picture.Width()) * FullW - int64_t(Picture.Height()) * FullH);
            if (Turned < Same)
                std::swap(FullW, FullH);
            return true;
        }
        FullW = FullH = 0;
        if (AlphaRun)
            return LoadPictureWithAlpha(Picture, Source) && !Picture.Empty();
        return LoadPictureFile(Picture, Source, 1) && !Picture.Empty();
    }

    // Runs action P on the picture. Returns false when a guarded action failed.
    bool RunAction(TWorker &W, int Q, int P, bool Last, TBitmap &Picture, int &FullW, int &FullH, TSavePlan &Plan)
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
            if (KeepsAlpha(Picture, Base, Last))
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
            if (Last && A.UnLoss == 1 && A.Type >= 0 && A.Type <= 4 && IsJpegName(Source) && IsJpegName(Base)) {
                Plan.Kind = TSavePlan::Lossless;
                Plan.BaseTarget = Base;
                Plan.RotateType = A.Type;
                return true;
            }
            RotatePixels(Picture, A.Type, KeepsAlpha(Picture, Base, Last));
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
                Ok = DrawBatchText(Picture, A, Text);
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
            if (!Engine->ApplyTo(Picture, A))
                return false;
            SaveCommon();
            return true;
        }
        case batFrame: {
            QString Message;
            if (!ApplyBatchFrameAction(Picture, Line, Message))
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
            CropToAspectRatio(Picture, A.W, A.H, true);
            SaveCommon();
            return true;
        }
        case batWhiteBalance: {
            TWhiteBalanceAction A;
            A.Parse(Line);
            if (A.WB == 0 || A.WB == 1) {
                W.Proc.AutoEnhance(Picture, A.WB == 0 ? 3 : 4);
            } else {
                const TColor C = ColorToRGB(A.Clr);
                WhiteBalanceByColor(Picture, uint8_t(GetRValue(C)), uint8_t(GetGValue(C)), uint8_t(GetBValue(C)));
            }
            SaveCommon();
            return true;
        }
        default:
            break;
        }
        if (IsCorrectionAction(Type)) {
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

    // The fourth byte is the alpha channel (the savers read it only then).
    static bool SaveWithAlpha(TBitmap &Picture, const QString &Target, int Option)
    {
        if (Picture.AlphaFormat() == afIgnored)
            Picture.SetAlphaFormat(afDefined);
        return SavePictureWithAlpha(Picture, Target, Option);
    }

    bool SaveCommon(TBitmap &Picture, const QString &Source, const QString &Target) const
    {
        if (KeepsAlpha(Picture, Target, true))
            return SaveWithAlpha(Picture, Target, QualityLevelToSetting(Target, Info.SaveQuality));
        return SavePictureFile(Picture, Target, QualityLevelToSetting(Target, Info.SaveQuality),
                               Info.SaveExif ? Source : QString(), 5, 0, 0);
    }

    bool Save(TBitmap &Picture, int Q, const TSavePlan &Plan, const QString &Target)
    {
        const QString &Source = Files.at(Q);
        try {
            switch (Plan.Kind) {
            case TSavePlan::Common:
                return SaveCommon(Picture, Source, Target);
            case TSavePlan::Resize:
                if (IsJpegName(Target) && Plan.LimitKB > 0)
                    return SavePictureWithSizeLimit(Picture, WideToAnsiPath(Target), Plan.Quality,
                                                    Plan.Exif ? WideToAnsiPath(Source) : AnsiString(), 5, 72, 72,
                                                    Plan.LimitKB, Plan.MinQuality, Info.CompressFunc != 0);
                if (KeepsAlpha(Picture, Target, true))
                    return SaveWithAlpha(Picture, Target, QualityToFormatSetting(WideToAnsi(Target), Plan.Quality));
                return SavePictureFile(Picture, Target, QualityToFormatSetting(WideToAnsi(Target), Plan.Quality),
                                       Plan.Exif ? Source : QString(), 5, 0, 0);
            case TSavePlan::Limited:
                return SavePictureWithSizeLimit(Picture, WideToAnsiPath(Target),
                                                QualityLevelToSetting(Target, Info.SaveQuality),
                                                Info.SaveExif ? WideToAnsiPath(Source) : AnsiString(), 5, 72, 72,
                                                Plan.LimitKB, Plan.MinQuality, Info.CompressFunc != 0);
            case TSavePlan::Lossless: {
                // The file turned as shown; where a lossless turn would lose
                // pixels it is re-encoded at its own quality, and said so.
                bool Reencoded = false;
                const bool Ok = TurnPictureFile(Source, Target, Plan.RotateType + 1, &Reencoded);
                if (Ok && Reencoded)
                    AddNote(Q, QStringLiteral("无法无损旋转，已按原质量重新压缩"));
                if (!Ok && !LastSaveFailure().isEmpty())
                    AddNote(Q, LastSaveFailure());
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
        ++Finished;
        CV.notify_all();
    }

    void ProcessPicture(TWorker &W, int Q)
    {
        const QString &Source = Files.at(Q);
        TBitmap Picture;
        int FullW = 0, FullH = 0;
        if (!Load(Picture, Source, FullW, FullH)) {
            AddNote(Q, QStringLiteral("无法读取"));
            Finish(Q, TBatchOutcome::Unreadable);
            return;
        }
        // A cut-short file would be saved with its missing part painted grey.
        if (LastLoadCutShort) {
            AddNote(Q, QStringLiteral("文件不完整，无法读取"));
            Finish(Q, TBatchOutcome::Unreadable);
            return;
        }
        TSavePlan Plan;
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
                Ok = RunAction(W, Q, P, Last, Picture, FullW, FullH, Plan);
            } catch (const std::exception &) {
                Ok = false;
            }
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

        if (Save(Picture, Q, Plan, Target)) {
            Finish(Q, TBatchOutcome::Saved, Target);
        } else {
            AddNote(Q, QStringLiteral("无法保存到 %1").arg(Target));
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

bool TBatchRunner::IsAlphaRun(const QStringList &Actions)
{
    for (const QString &Text : Actions) {
        const TBatchActionLine Line(Text);
        const int T = Line.Type();
        if (T != batResize && T != batResizePreset && T != batConvert && T != batRotate)
            return false;
        if (T == batConvert && Line.IntValue(QStringLiteral("Type"), -1) != 3)
            return false;
    }
    return true;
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
    RemoveLeftTempFiles();
    TBatchReport Report;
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
    Run.AlphaRun = IsAlphaRun(Actions);
    Run.Slots.resize(size_t(Files.size()));
    for (const QString &File : Files)
        Run.Sources.insert(FileKey(File));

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

    int Next = 0, Reported = 0;
    std::unique_lock<std::mutex> Lock(Run.M);
    while (Next < N) {
        Run.CV.wait(Lock, [&] {
            const TSlot::TState S = Run.Slots[size_t(Next)].State;
            return S == TSlot::NeedName || S == TSlot::Done || Run.Finished != Reported || Run.ActiveWorkers == 0;
        });
        if (Run.Finished != Reported) {
            Reported = Run.Finished;
            const int Percent = RoundEven(Reported * 100.0 / N);
            Lock.unlock();
            Progress(std::min(Percent, 99), Next);
            Lock.lock();
            continue;
        }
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
                // The status line names the picture a clash question will name.
                Progress(std::min(RoundEven(Reported * 100.0 / N), 99), Next);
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
        if (Run.ActiveWorkers == 0)
            break;  // stopped before this picture was started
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
        case TBatchOutcome::NotProcessed: ++Report.NotProcessed; break;
        }
    }
    for (int Q = 0; Q < N; ++Q)
        if (!Run.Slots[size_t(Q)].Note.isEmpty())
            Report.Notes.append(ExtractFileName(Files[Q]) + QStringLiteral("：") + Run.Slots[size_t(Q)].Note);
    Progress(100, -1);
    return Report;
}
