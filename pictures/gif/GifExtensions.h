#pragma once
// GIF extension blocks: graphic control, plain text, comment and application
// blocks (the looping block among them), the choice of class for a block read
// from a stream, and the list of a frame's blocks.
#include "pictures/gif/GifStream.h"
#include "platform/rtl/StringList.h"
#include <array>
#include <cstdint>
#include <vector>

class TGIFExtension;

// A class reference of the extension family: how to make an instance and how
// to refine the choice by looking further into the stream.
struct TGIFExtensionClass {
    TGIFExtension *(*Create)(TGIFFrameBase *Frame);
    // The class for the block at the stream position (the class itself, a more
    // specific one, or null); may move the stream.
    const TGIFExtensionClass *(*RefineClass)(const TGIFExtensionClass *Self, TStream &Stream);
};

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFFrameBase *AOwnerFrame);
    // Leaves the frame's extension list.
    ~TGIFExtension() override;

    // Every extension needs 89a.
    int RequiredVersion() const override { return gv89a; }
    virtual uint8_t BlockLabel() const = 0;

    // The class for the block just after a 0x21 introducer, or null; the stream
    // position is left unchanged.
    static const TGIFExtensionClass *ClassForStream(TStream &Stream);

    TGIFFrameBase *OwnerFrame; // not owned

protected:
    // 0x21 and the label.
    void WriteStart(TStream &Stream) const;
    // Exact read of introducer and label: GIFException "Invalid extension
    // introducer" or "Internal error: Extension Instance does not match
    // Extension Label" when they are not this block's.
    void ReadStart(TStream &Stream) const;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;

    // Block size 4, everything else 0; becomes the frame's control block when
    // the frame has none. The caller appends it to the frame's extension list.
    explicit TGIFGraphicControlExtension(TGIFFrameBase *AOwnerFrame);
    // A set transparency flag clears the frame's; the frame's own block clears
    // the frame's reference.
    ~TGIFGraphicControlExtension() override;

    uint8_t BlockLabel() const override { return 0xF9; }
    void SaveToStream(TStream &Stream) override;
    // Six bytes as they stand; a short block warns "Premature end of data".
    void LoadFromStream(TStream &Stream) override;

    bool HasTransparencyFlag() const { return FBlock[1] & 0x01; }
    // Also sets the frame's flag.
    void SetTransparencyFlag(bool Flag);
    uint8_t TransparentIndex() const { return FBlock[4]; }
    // An index beyond a non-empty active table warns "Invalid color index" and stores 0.
    void SetTransparentIndexChecked(uint8_t Index);
    TColor TransparentRGB();
    // AddColorOnce on the frame's active table ("Color table overflow" possible).
    void SetTransparentRGB(TColor Color);
    uint16_t GetDelayTime() const { return uint16_t(FBlock[2] | (FBlock[3] << 8)); }
    void SetDelayTime(uint16_t Value);
    int DisposalMethod() const { return (FBlock[1] >> 2) & 7; }
    // Only the low 3 bits reach the field.
    void SetDisposalMethod(int Value);
    bool NeedsUserInput() const { return FBlock[1] & 0x02; }

    // Block size, packed byte, delay (2), transparent index, terminator.
    const std::array<uint8_t, 6> &Block() const { return FBlock; }

private:
    std::array<uint8_t, 6> FBlock = {4, 0, 0, 0, 0, 0};
};

class TGIFTextExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    uint8_t BlockLabel() const override { return 0x01; }
    void SaveToStream(TStream &Stream) override;
    void LoadFromStream(TStream &Stream) override;

    TStringList TextLines;
    // Block size (12), grid left, top, width, height (16-bit each), cell width,
    // cell height, foreground index, background index, as in the file.
    std::array<uint8_t, 13> TextHeader = {12};
};

class TGIFCommentExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    uint8_t BlockLabel() const override { return 0xFE; }
    void SaveToStream(TStream &Stream) override;
    void LoadFromStream(TStream &Stream) override;

    TStringList CommentLines;
};

class TGIFApplicationExtension : public TGIFExtension {
public:
    // Picks the class by block size and identification.
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    uint8_t BlockLabel() const override { return 0xFF; }
    // Block size 11, the identification, the data sub-blocks.
    void SaveToStream(TStream &Stream) override;
    // Block size 10 (identification zero-filled, read back as 11), 11 or more
    // (the surplus skipped); other sizes raise "Unsupported Application
    // Extension block size".
    void LoadFromStream(TStream &Stream) override;

    virtual void WriteSubBlocks(TStream &Stream) = 0;
    virtual void ReadSubBlocks(TStream &Stream) = 0;

    void SetIdentification(const char *Identifier, const char *AuthCode);
    // The 11 bytes: identifier and authentication code.
    std::array<uint8_t, 11> Identification() const;

    std::array<uint8_t, 8> AppIdentifier = {};
    std::array<uint8_t, 3> AppAuthCode = {};
};

// One data sub-block: 1..255 bytes, zero-filled on creation.
struct TGIFBlock {
    explicit TGIFBlock(uint8_t Size) : BlockSize(Size), BlockBytes(Size, 0) {}
    uint8_t BlockSize;
    std::vector<uint8_t> BlockBytes;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFApplicationExtension::TGIFApplicationExtension;

    void WriteSubBlocks(TStream &Stream) override;
    void ReadSubBlocks(TStream &Stream) override;

    std::vector<TGIFBlock> DataBlocks;
};

// The looping block ("NETSCAPE2.0", also read as "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    // Identification "NETSCAPE" "2.0", loop count and buffer hint 0.
    explicit TGIFAppExtNSLoop(TGIFFrameBase *AOwnerFrame);

    void WriteSubBlocks(TStream &Stream) override;
    // A looping or buffer sub-block too short for its value raises "Invalid GIF data".
    void ReadSubBlocks(TStream &Stream) override;

    uint16_t LoopCount = 0;   // 0 = for ever
    uint32_t BufferHint = 0;  // 0 = none
};

// The extension blocks in front of a frame's image, in file order.
class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;

    TGIFExtension *ExtensionAt(int Index) const { return static_cast<TGIFExtension *>(ItemAt(Index)); }
    // Reads blocks until an image separator, the trailer or the end; the stream
    // is left at the byte that ended the list. A stray byte warns "Invalid
    // extension introducer" and ends the list; an unknown label raises
    // "Unknown extension type".
    void LoadFromStream(TStream &Stream, TGIFFrameBase *Parent);
};
