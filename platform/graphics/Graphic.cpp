#include "platform/graphics/Graphic.h"

#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/SysUtils.h"
#include <QFileInfo>
#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <mutex>

namespace {

struct TFormatEntry {
    QString Extension;
    QString Description;
    std::type_index ClassKey;
    TGraphicFactory Factory;
};

struct TFormatRegistry {
    std::mutex Lock;
    std::vector<TFormatEntry> Entries;  // registration order; later entries win
};

// Created on first use and not destroyed at exit, so modules may unregister during
// shutdown; a module about to be unloaded frees it (ReleaseFileFormats).
std::mutex RegistryLock;
TFormatRegistry *RegistryInstance = nullptr;

TFormatRegistry &Registry()
{
    const std::lock_guard<std::mutex> Guard(RegistryLock);
    if (!RegistryInstance) {
        RegistryInstance = new TFormatRegistry;
        RegistryInstance->Entries.push_back({QStringLiteral("bmp"), QStringLiteral("Bitmaps"), typeid(TBitmap),
                                             [] { return std::make_unique<TBitmap>(); }});
    }
    return *RegistryInstance;
}

QString NormalExtension(const QString &Extension)
{
    return (Extension.startsWith(QLatin1Char('.')) ? Extension.mid(1) : Extension).toLower();
}

}  // namespace

void TPicture::ReleaseFileFormats()
{
    const std::lock_guard<std::mutex> Guard(RegistryLock);
    delete RegistryInstance;
    RegistryInstance = nullptr;
}

// ---- TGraphic -----------------------------------------------------------------

QString TGraphic::ClassName() const
{
    const char *Mangled = typeid(*this).name();
    int Status = 0;
    char *Name = abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status);
    const QString Result = QString::fromLatin1(Status == 0 && Name ? Name : Mangled);
    std::free(Name);
    return Result;
}

void TGraphic::Assign(const TGraphic &Source)
{
    if (&Source != this)
        Source.AssignTo(*this);
}

void TGraphic::AssignTo(TGraphic &Dest) const
{
    if (auto *B = dynamic_cast<TBitmap *>(&Dest)) {
        const TPixelFormat Format = B->PixelFormat() == pfDevice ? pf24bit : B->PixelFormat();
        B->Assign(nullptr);
        if (Empty())
            return;
        B->SetPixelFormat(Format);
        B->SetSize(Width(), Height());
        const_cast<TGraphic *>(this)->Draw(B->Canvas(), QRect(0, 0, Width(), Height()));
        B->SetTransparent(Transparent());
        return;
    }
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), Dest.ClassName()));
}

void TGraphic::SetTransparent(bool Value)
{
    if (Value != FTransparent) {
        FTransparent = Value;
        Changed();
    }
}

void TGraphic::SetModified(bool Value)
{
    if (Value)
        Changed();
    else
        FModified = false;
}

void TGraphic::Changed()
{
    FModified = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::Progress(void *Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const QRect &R,
                        const QString &Msg)
{
    if (OnProgress)
        OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

void TGraphic::LoadFromFile(const QString &FileName)
{
    TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(S);
}

void TGraphic::SaveToFile(const QString &FileName)
{
    // Written whole once encoded: an exception leaves the target untouched.
    TMemoryStream Data;
    SaveToStream(Data);
    Data.SaveToFile(FileName);
}

// ---- TPicture ------------------------------------------------------------------

TPicture::~TPicture() = default;

void TPicture::Adopt(std::unique_ptr<TGraphic> Value)
{
    FGraphic = std::move(Value);
    if (FGraphic) {
        FGraphic->OnChange = [this](void *) { Changed(); };
        FGraphic->OnProgress = [this](void *Sender, TProgressStage Stage, uint8_t Percent, bool Redraw,
                                      const QRect &R, const QString &Msg) {
            Progress(Sender, Stage, Percent, Redraw, R, Msg);
        };
    }
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value)
{
    Adopt(std::move(Value));
    Changed();
}

TBitmap &TPicture::Bitmap()
{
    if (auto *B = dynamic_cast<TBitmap *>(FGraphic.get()))
        return *B;
    auto B = std::make_unique<TBitmap>();
    if (FGraphic)
        B->Assign(*FGraphic);
    TBitmap &Result = *B;
    SetGraphic(std::move(B));
    return Result;
}

void TPicture::Assign(const TPicture &Source)
{
    if (&Source != this)
        Assign(Source.FGraphic.get());
}

void TPicture::Assign(const TGraphic *Source)
{
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    if (Source == FGraphic.get())
        return;
    std::unique_ptr<TGraphic> G = Source->NewInstance();
    G->Assign(*Source);
    SetGraphic(std::move(G));
}

int TPicture::Width() const
{
    return FGraphic ? FGraphic->Width() : 0;
}

int TPicture::Height() const
{
    return FGraphic ? FGraphic->Height() : 0;
}

void TPicture::LoadFromFile(const QString &FileName)
{
    const QString Ext = QFileInfo(FileName).suffix();
    std::unique_ptr<TGraphic> G = CreateGraphicForExtension(Ext);
    if (!G)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(Ext));
    G->OnProgress = [this](void *Sender, TProgressStage Stage, uint8_t Percent, bool Redraw, const QRect &R,
                           const QString &Msg) { Progress(Sender, Stage, Percent, Redraw, R, Msg); };
    G->LoadFromFile(FileName);
    SetGraphic(std::move(G));
}

void TPicture::SaveToFile(const QString &FileName)
{
    if (FGraphic)
        FGraphic->SaveToFile(FileName);
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TPicture::Progress(void *Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const QRect &R,
                        const QString &Msg)
{
    if (OnProgress)
        OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

// ---- registry --------------------------------------------------------------------

void TPicture::RegisterFileFormat(const QString &Extension, const QString &Description, std::type_index ClassKey,
                                  TGraphicFactory Factory)
{
    const QString Ext = NormalExtension(Extension);
    if (Ext.isEmpty() || !Factory)
        return;
    TFormatRegistry &R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    // Registering a class again for the same extension changes nothing, so
    // start-up code may call its registration more than once.
    for (const TFormatEntry &E : R.Entries)
        if (E.Extension == Ext && E.ClassKey == ClassKey)
            return;
    R.Entries.push_back({Ext, Description, ClassKey, std::move(Factory)});
}

void TPicture::RegisterFileFormat(const QString &Extension, const QString &Description, TGraphicFactory Factory)
{
    if (!Factory)
        return;
    const std::unique_ptr<TGraphic> Sample = Factory();
    if (Sample)
        RegisterFileFormat(Extension, Description, typeid(*Sample), std::move(Factory));
}

void TPicture::UnregisterGraphicClass(std::type_index ClassKey)
{
    TFormatRegistry &R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    std::erase_if(R.Entries, [&](const TFormatEntry &E) { return E.ClassKey == ClassKey; });
}

void TPicture::UnregisterFileFormat(const QString &Extension)
{
    const QString Ext = NormalExtension(Extension);
    TFormatRegistry &R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    std::erase_if(R.Entries, [&](const TFormatEntry &E) { return E.Extension == Ext; });
}

bool TPicture::IsFileFormatRegistered(const QString &Extension, std::type_index ClassKey)
{
    const QString Ext = NormalExtension(Extension);
    TFormatRegistry &R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    return std::any_of(R.Entries.begin(), R.Entries.end(),
                       [&](const TFormatEntry &E) { return E.Extension == Ext && E.ClassKey == ClassKey; });
}

void TPicture::UnregisterFileFormat(const QString &Extension, std::type_index ClassKey)
{
    const QString Ext = NormalExtension(Extension);
    TFormatRegistry &R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    std::erase_if(R.Entries, [&](const TFormatEntry &E) { return E.Extension == Ext && E.ClassKey == ClassKey; });
}

std::unique_ptr<TGraphic> TPicture::CreateGraphicForExtension(const QString &Extension)
{
    const QString Ext = NormalExtension(Extension);
    TGraphicFactory Factory;
    {
        TFormatRegistry &R = Registry();
        std::lock_guard<std::mutex> G(R.Lock);
        for (auto It = R.Entries.rbegin(); It != R.Entries.rend(); ++It)
            if (It->Extension == Ext) {
                Factory = It->Factory;
                break;
            }
    }
    // The factory runs outside the lock: a constructor may consult the registry.
    return Factory && !Ext.isEmpty() ? Factory() : nullptr;
}

std::vector<TFileFormatInfo> TPicture::FileFormats()
{
    TFormatRegistry &R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    std::vector<TFileFormatInfo> Result;
    for (size_t I = 0; I < R.Entries.size(); ++I) {
        bool Shadowed = false;
        for (size_t J = I + 1; J < R.Entries.size() && !Shadowed; ++J)
            Shadowed = R.Entries[J].Extension == R.Entries[I].Extension;
        if (!Shadowed)
            Result.push_back({R.Entries[I].Extension, R.Entries[I].Description, R.Entries[I].ClassKey});
    }
    return Result;
}

QString TPicture::GraphicFilter()
{
    QString Masks, Descriptions;
    for (const TFileFormatInfo &F : FileFormats()) {
        const QString Mask = QStringLiteral("*.") + F.Extension;
        if (!Masks.isEmpty())
            Masks += QLatin1Char(';');
        Masks += Mask;
        Descriptions += QStringLiteral("|%1 (%2)|%2").arg(F.Description, Mask);
    }
    return QStringLiteral("All (%1)|%1").arg(Masks) + Descriptions;
}

QString TPicture::GraphicFileMask()
{
    QString Masks;
    for (const TFileFormatInfo &F : FileFormats()) {
        if (!Masks.isEmpty())
            Masks += QLatin1Char(';');
        Masks += QStringLiteral("*.") + F.Extension;
    }
    return Masks;
}
