#pragma once
// The frame action of batch runs (action type 6): its action text and the
// per-picture step that puts the chosen photo frame, big-head frame or torn
// edge on one picture.
//
// The action text is one line of comma-text items:
//   t=6,"Name=<frame name>","ini=<frame file>",frmType=<kind>,frmCls=<class>,
//   FrmIdx=<item>,KeepS=<-1|0>,KeepFrm=<-1|0>,Trans=<-1|0>,Du=<percent>,
//   fClr=<colour text>,Filter=<fill mode>
// The frame file is relative to the kind's material folder ("07古典/gold.ovpet"
// under "PhotoFrm/ImgFrm/"); keys are matched without regard to case.
//
// A runner fills FrameProperty from the action once (ReadFrameAction or
// ParseFrameAction), then calls ApplyBatchFrame for every picture. Main thread
// only; messages go through the frame message handler (uFrameCompose.h).
#include "decorate/uFrameCompose.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"

#include <QString>
#include <functional>

inline constexpr int FrameActionType = 6;

// The type 6 action line for the frame choice in Property (no display prefix), in
// the stored form of core/uZyWideLib.h (PathToStoredText): GBK bytes when GBK holds
// the names, else "utf8:" and the line in UTF-8; StoredTextToPath gives the line.
AnsiString FormatFrameAction(const TFrameProperty &Property);

// The value of an action item by its key (letter case ignored), "" when the
// action has none, as the text the user chose. A runner that escapes minus signs
// hands back text values with the escapes undone.
using TActionValue = std::function<QString(const AnsiString &Key)>;
// Fills the frame choice of Property from an action's items: Name (cut to 30
// characters), ini (kept whole, backslashes read as separators), frmType,
// frmCls, frmIdx, KeepS, KeepFrm and Trans (any non-zero number is true), Du,
// fClr (white when it is no colour text) and Filter. Other fields stay.
void ReadFrameAction(const TActionValue &Value, TFrameProperty &Property);
// The same from one action line as FormatFrameAction writes it (either form); false, with
// Property unchanged, when its "t" is not 6.
bool ParseFrameAction(const AnsiString &Line, TFrameProperty &Property);

// Composes the frame of FrameProperty onto Bitmap in place, full size, without
// placement or picture offset; sets the batch flag of FrameComposeState (the
// frame window clears it when it opens). Kinds 0 and 2 run the frame composer,
// kind 1 the torn-edge composer; FrameFile is looked up in the kind's material
// folder when it is not an existing file. False, with Bitmap unchanged, for any
// other kind or when the composition fails (a missing frame shows
// "该相框插件不存在，请选择其它相框！" through the message handler).
bool ApplyBatchFrame(TBitmap &Bitmap, const QString &FrameFile);
