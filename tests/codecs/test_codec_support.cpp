#include "test_codec_support.h"

#include <QFile>
#include <cstring>

namespace tstx {

std::function<void(TPxReadRequest &)> BeforeRead;
std::function<void(TPxWriteRequest &)> BeforeWrite;
TPxPixelFormat LastWriteFormat = ienull;

namespace {

void Put16(std::vector<uint8_t> &d, int v)
{
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
}

bool Get16(TStream &s, int &v)
{
    uint8_t b[2];
    if (s.Read(b, 2) != 2)
        return false;
    v = b[0] | b[1] << 8;
    return true;
}

// The format's reader on a stream: the codec body shared by both registrations.
void Decode(TStream &S, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly, TCodecProgress &Progress,
            std::unique_ptr<TPxBitmap> *AlphaMask)
{
    char Magic[4];
    int w, h, dx, dy;
    uint8_t Flags = 0;
    if (S.Read(Magic, 4) != 4 || std::memcmp(Magic, "TSTX", 4) != 0 || !Get16(S, w) || !Get16(S, h) ||
        !Get16(S, dx) || !Get16(S, dy) || S.Read(&Flags, 1) != 1 || w == 0 || h == 0) {
        Progress.Abort();
        return;
    }
    Params.Width = Params.OriginalWidth = w;
    Params.Height = Params.OriginalHeight = h;
    Params.SetDpiX(dx);
    Params.SetDpiY(dy);
    if (ParamsOnly)
        return;
    Bitmap.Allocate(w, h, px24RGB);
    Progress.Per = 100.0 / h;
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        if (S.Read(Bitmap.ScanLine(y), int64_t(w) * 3) != int64_t(w) * 3) {
            Progress.Abort();
            return;
        }
        Progress.Report(int((y + 1) * Progress.Per));
    }
    if ((Flags & 1) && AlphaMask) {
        auto Mask = std::make_unique<TPxBitmap>(w, h, px8g);
        for (int y = 0; y < h; ++y)
            if (S.Read(Mask->ScanLine(y), w) != w) {
                Progress.Abort();
                return;
            }
        *AlphaMask = std::move(Mask);
    }
}

void Encode(TStream &S, const TPxBitmap &Bitmap, const TIOParamsVals &Params)
{
    LastWriteFormat = Bitmap.PixelFormat();
    std::vector<uint8_t> d = {'T', 'S', 'T', 'X'};
    Put16(d, Bitmap.Width());
    Put16(d, Bitmap.Height());
    Put16(d, Params.DpiX);
    Put16(d, Params.DpiY);
    d.push_back(Bitmap.HasAlphaChannel() ? 1 : 0);
    TPxBitmap Rgb;
    Rgb.Assign(Bitmap);
    Rgb.SetPixelFormat(px24RGB);
    for (int y = 0; y < Rgb.Height(); ++y)
        d.insert(d.end(), Rgb.ScanLine(y), Rgb.ScanLine(y) + Rgb.Width() * 3);
    if (Bitmap.HasAlphaChannel()) {
        TPxBitmap &A = const_cast<TPxBitmap &>(Bitmap).AlphaChannel();
        for (int y = 0; y < A.Height(); ++y)
            d.insert(d.end(), A.ScanLine(y), A.ScanLine(y) + A.Width());
    }
    S.WriteBuffer(d.data(), int64_t(d.size()));
}

} // namespace

uint8_t Pixel(int X, int Y, int C, uint8_t Seed)
{
    return uint8_t(X * 7 + Y * 13 + C * 50 + Seed);
}

std::vector<uint8_t> Make(int W, int H, int DpiX, int DpiY, bool Alpha, uint8_t Seed)
{
    std::vector<uint8_t> d = {'T', 'S', 'T', 'X'};
    Put16(d, W);
    Put16(d, H);
    Put16(d, DpiX);
    Put16(d, DpiY);
    d.push_back(Alpha ? 1 : 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                d.push_back(Pixel(x, y, c, Seed));
    if (Alpha)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                d.push_back(uint8_t(x * 20));
    return d;
}

CodecGuard::CodecGuard(int Code, TPxFormatSet WriteFormats, unsigned Skips) : FCode(Code)
{
    FHad = PxFindCodec(Code, FOld);
    TPxCodecRoutines R;
    R.FileType = Code;
    R.Read = [](TPxReadRequest &Req) {
        if (BeforeRead)
            BeforeRead(Req);
        Decode(Req.Stream, Req.Bitmap, Req.Params, Req.ParamsOnly, Req.Progress, &Req.AlphaMask);
        return 0;
    };
    R.Write = [](TPxWriteRequest &Req) {
        if (BeforeWrite)
            BeforeWrite(Req);
        if (!Req.Progress.Aborted())
            Encode(Req.Stream, Req.Bitmap, Req.Params);
    };
    R.WriteFormatsFile = R.WriteFormatsStream = WriteFormats;
    R.FileSkips = R.StreamSkips = Skips;
    PxRegisterCodec(R);
}

CodecGuard::~CodecGuard()
{
    if (FHad)
        PxRegisterCodec(FOld);
    else
        PxUnregisterCodec(FCode);
    BeforeRead = nullptr;
    BeforeWrite = nullptr;
}

FormatGuard::FormatGuard()
{
    auto Info = std::make_unique<TPxFileFormatInfo>();
    Info->FileType = AddedCode;
    Info->FullName = "Test format";
    Info->Extensions = "TSTX";
    Info->ReadFunction = [](TStream &S, TPxBitmap &B, TIOParamsVals &P, bool ParamsOnly, TCodecProgress &Pr) {
        Decode(S, B, P, ParamsOnly, Pr, nullptr);
    };
    Info->WriteFunction = [](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &) { Encode(S, B, P); };
    Info->TryFunction = [](TStream &S, int) {
        char m[4];
        return S.Read(m, 4) == 4 && std::memcmp(m, "TSTX", 4) == 0;
    };
    RegisterFileFormat(std::move(Info));
}

FormatGuard::~FormatGuard()
{
    UnregisterFileFormat(AddedCode);
}

} // namespace tstx
