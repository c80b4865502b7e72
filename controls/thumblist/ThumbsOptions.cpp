// Extension lists, the thumbnail options and the program-wide display size.
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"

#include <QRegularExpression>

namespace {
QSize GDisplaySize(160, 120);
}

QSize ThumbDisplaySize()
{
    return GDisplaySize;
}

void SetThumbDisplaySize(QSize Size)
{
    GDisplaySize = Size;
}

QString TExtensionsList::Normalize(const QString &Ext)
{
    QString E = Ext.trimmed().toLower();
    if (!E.startsWith('.'))
        E.prepend('.');
    return E;
}

void TExtensionsList::Clear()
{
    FItems.clear();
}

void TExtensionsList::Add(const QString &Ext, TColor Color)
{
    FItems.insert(Normalize(Ext), Color);
}

void TExtensionsList::AddCommaText(const QString &Text, TColor Color)
{
    static const QRegularExpression Separators(QStringLiteral("[,\\s]+"));
    for (const QString &E : Text.split(Separators, Qt::SkipEmptyParts))
        Add(E, Color);
}

bool TExtensionsList::Remove(const QString &Ext)
{
    return FItems.remove(Normalize(Ext)) > 0;
}

TThumbsOptions::TThumbsOptions(TCustomVirtualExplorerListviewEx *Owner)
    : FOwner(Owner), FCacheOptions(std::make_unique<TThumbsCacheOptions>(Owner))
{
}

void TThumbsOptions::RepaintThumbs()
{
    if (FOwner->ViewStyle() == vsxThumbs)
        FOwner->RepaintList();
}

void TThumbsOptions::SetBorder(TThumbnailBorder Value)
{
    if (FBorder != Value) {
        FBorder = Value;
        RepaintThumbs();
    }
}

void TThumbsOptions::SetBorderSize(int Value)
{
    Value = std::max(0, Value);
    if (FBorderSize != Value) {
        FBorderSize = Value;
        FOwner->CellRelayout();
    }
}

void TThumbsOptions::SetBorderOnFiles(bool Value)
{
    if (FBorderOnFiles != Value) {
        FBorderOnFiles = Value;
        RepaintThumbs();
    }
}

void TThumbsOptions::SetWidth(int Value)
{
    if (FWidth != Value) {
        FWidth = Value;
        FOwner->CellRelayout();
    }
}

void TThumbsOptions::SetHeight(int Value)
{
    if (FHeight != Value) {
        FHeight = Value;
        FOwner->CellRelayout();
    }
}

void TThumbsOptions::SetSpaceWidth(int Value)
{
    if (FSpaceWidth != Value) {
        FSpaceWidth = Value;
        if (FOwner->ViewStyle() == vsxThumbs)
            FOwner->CellRelayout();
    }
}

void TThumbsOptions::SetSpaceHeight(int Value)
{
    if (FSpaceHeight != Value) {
        FSpaceHeight = Value;
        if (FOwner->ViewStyle() == vsxThumbs)
            FOwner->CellRelayout();
    }
}

void TThumbsOptions::SetDetailedHints(bool Value)
{
    FDetailedHints = Value;
    FOwner->ListView()->SetDetailedHints(Value);
}

void TThumbsOptions::SetDetails(bool Value)
{
    if (FDetails != Value) {
        FDetails = Value;
        FOwner->CellRelayout();
    }
}

void TThumbsOptions::SetDetailsHeight(int Value)
{
    if (FDetailsHeight != Value) {
        FDetailsHeight = Value;
        FOwner->CellRelayout();
    }
}

bool TThumbsOptions::HideCaptions() const
{
    return FOwner->ListView()->HideCaptions();
}

void TThumbsOptions::SetHideCaptions(bool Value)
{
    FOwner->ListView()->SetHideCaptions(Value);
}

void TThumbsOptions::SetHighlight(TThumbnailHighlight Value)
{
    if (FHighlight != Value) {
        FHighlight = Value;
        FOwner->RepaintList();
    }
}

void TThumbsOptions::SetHighlightColor(TColor Value)
{
    if (FHighlightColor != Value) {
        FHighlightColor = Value;
        if (FHighlight == thSingleColor)
            FOwner->RepaintList();
    }
}

void TThumbsOptions::SetShowSmallIcon(bool Value)
{
    if (FShowSmallIcon != Value) {
        FShowSmallIcon = Value;
        RepaintThumbs();
    }
}

void TThumbsOptions::SetShowXLIcons(bool Value)
{
    if (FShowXLIcons != Value) {
        FShowXLIcons = Value;
        RepaintThumbs();
    }
}

void TThumbsOptions::SetUseSubsampling(bool Value)
{
    if (FUseSubsampling != Value) {
        FUseSubsampling = Value;
        FOwner->ReloadThumbnails();
    }
}

void TThumbsOptions::SetStretch(bool Value)
{
    if (FStretch != Value) {
        FStretch = Value;
        FOwner->ReloadThumbnails();
    }
}

void TThumbsOptions::SetThumbSize(int Size)
{
    FSavedDisplaySize = ThumbDisplaySize();
    SetThumbDisplaySize(QSize(Size, Size * 3 / 4));
    SetThumbDimensions(Size, Size * 3 / 4, true);
}

void TThumbsOptions::RestoreThumbSize()
{
    SetThumbDisplaySize(FSavedDisplaySize);
}

void TThumbsOptions::SetThumbDimensions(int Width, int Height, bool Reload)
{
    if (Width == FWidth && Height == FHeight)
        return;
    FWidth = Width;
    FHeight = Height;
    FOwner->CellRelayout();
    if (Reload)
        FOwner->RebuildRootNamespace();
    else
        FOwner->RepaintList();
}
