#pragma once
/* The filter plug-in interface as this host serves it: the filter record, the
 * selectors, the result codes and the callback suites a plug-in reaches through
 * the record. Plain C, fixed-width fields: plug-ins include only this header.
 *
 * A module exports its entry point (C linkage) by the name of its 'wx86'
 * property:
 *   void Entry(int16_t selector, void *record, intptr_t *data, int16_t *result);
 * A native module lists its property lists through the exported function
 * PiPLResource (index 0, 1, ... until it returns null). */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t OSErr;
typedef int32_t Fixed; /* 16.16 */
typedef struct PIHandleBlock *Handle;
typedef struct PIBufferBlock *BufferID;

enum {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5
};

enum {
    noErr = 0,
    userCanceledErr = -128,
    errPlugInHostInsufficient = -30900,
    errPlugInPropertyUndefined = -30901,
    filterBadParameters = -30100,
    filterBadMode = -30101,
    memFullErr = -108,
    nilHandleErr = -109
};

enum { plugInModeRGBColor = 3 };
enum { filterCaseFlatImageNoSelection = 1, filterCaseEditableTransparencyNoSelection = 4 };
enum { filterDataHandlingFillMask = -3 }; /* padding: error on access outside the bounds */

typedef struct { int16_t top, left, bottom, right; } PIRect;
typedef struct { int16_t v, h; } PIPoint;
typedef struct { uint16_t red, green, blue; } PIRGBColor;

typedef struct {
    int32_t version, bounds_top, bounds_left, bounds_bottom, bounds_right;
    int32_t imageMode, rowBytes, colBytes, planeBytes;
    void *baseAddr;
} PSPixelMap;

typedef struct {
    int32_t infoSize;
    int16_t selector; /* 0: choose a colour */
    int16_t sourceSpace, resultSpace;
    uint8_t resultGamutInfoValid, resultInGamut;
    void *reservedSourceSpaceInfo, *reservedResultSpaceInfo;
    int16_t colorComponents[4];
    void *reserved;
    const char *pickerPrompt;
} ColorServicesInfo;

typedef uint8_t (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef OSErr (*AdvanceStateProc)(void);
typedef OSErr (*ColorServicesProc)(ColorServicesInfo *info);
typedef OSErr (*DisplayPixelsProc)(const PSPixelMap *source, const PIRect *srcRect, int32_t dstRow, int32_t dstCol,
                                   void *platformContext);
typedef OSErr (*GetPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t *simpleProperty,
                                 Handle *complexProperty);
typedef OSErr (*SetPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t simpleProperty,
                                 Handle complexProperty);

typedef struct {
    int16_t bufferProcsVersion, numBufferProcs;
    OSErr (*allocateProc)(int32_t size, BufferID *bufferID);
    void *(*lockProc)(BufferID bufferID, uint8_t moveHigh);
    void (*unlockProc)(BufferID bufferID);
    void (*freeProc)(BufferID bufferID);
    int64_t (*spaceProc)(void);
} BufferProcs;

typedef struct {
    int16_t handleProcsVersion, numHandleProcs;
    Handle (*newProc)(int32_t size);
    void (*disposeProc)(Handle h);
    int32_t (*getSizeProc)(Handle h);
    OSErr (*setSizeProc)(Handle h, int32_t newSize);
    void *(*lockProc)(Handle h, uint8_t moveHigh);
    void (*unlockProc)(Handle h);
    void (*recoverSpaceProc)(int32_t size);
} HandleProcs;

typedef struct {
    int16_t propertyProcsVersion, numPropertyProcs;
    GetPropertyProc getPropertyProc;
    SetPropertyProc setPropertyProc;
} PropertyProcs;

typedef struct {
    int32_t (*AcquireSuite)(const char *name, int32_t version, const void **suite);
    int32_t (*ReleaseSuite)(const char *name, int32_t version);
    uint8_t (*IsEqual)(const char *token1, const char *token2);
    int32_t (*AllocateBlock)(int32_t size, void **block);
    int32_t (*FreeBlock)(void *block);
    int32_t (*ReallocateBlock)(void *block, int32_t newSize, void **newblock);
    int32_t (*Undefined)(void);
} SPBasicSuite;

typedef struct {
    intptr_t hwnd; /* owner window */
} PlatformData;

typedef struct FilterRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    PIPoint imageSize;
    int16_t planes;
    PIRect filterRect;
    PIRGBColor background, foreground;
    int64_t maxSpace;
    int64_t bufferSpace;
    PIRect inRect;
    int16_t inLoPlane, inHiPlane;
    PIRect outRect;
    int16_t outLoPlane, outHiPlane;
    void *inData;
    int32_t inRowBytes;
    void *outData;
    int32_t outRowBytes;
    uint8_t isFloating, haveMask, autoMask;
    PIRect maskRect;
    void *maskData;
    int32_t maskRowBytes;
    uint8_t backColor[4], foreColor[4];
    uint32_t hostSig;
    int16_t imageMode;
    Fixed imageHRes, imageVRes;
    PIPoint floatCoord, wholeSize;
    PlatformData *platformData;
    BufferProcs *bufferProcs;
    DisplayPixelsProc displayPixels;
    HandleProcs *handleProcs;
    uint8_t supportsDummyChannels, supportsAlternateLayouts;
    int16_t wantLayout, filterCase, dummyPlaneValue;
    AdvanceStateProc advanceState;
    uint8_t supportsAbsolute, wantsAbsolute;
    uint8_t cannotUndo, supportsPadding;
    int16_t inputPadding, outputPadding, maskPadding;
    int8_t samplingSupport;
    Fixed inputRate, maskRate;
    ColorServicesProc colorServices;
    int16_t inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks, inNonLayerPlanes;
    int16_t outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks, outNonLayerPlanes;
    int16_t absLayerPlanes, absTransparencyMask, absLayerMasks, absInvertedLayerMasks, absNonLayerPlanes;
    int32_t inColumnBytes, inPlaneBytes, outColumnBytes, outPlaneBytes;
    PropertyProcs *propertyProcs;
    int16_t inTileHeight, inTileWidth;
    PIPoint inTileOrigin;
    int16_t absTileHeight, absTileWidth;
    PIPoint absTileOrigin;
    int16_t outTileHeight, outTileWidth;
    PIPoint outTileOrigin;
    int16_t maskTileHeight, maskTileWidth;
    PIPoint maskTileOrigin;
    char *errorString; /* 256 bytes */
    SPBasicSuite *sSPBasic;
    int32_t depth;
    void *iCCprofileData;
    int32_t iCCprofileSize;
} FilterRecord;

typedef void (*PluginEntryProc)(int16_t selector, void *record, intptr_t *data, int16_t *result);
/* Native modules: the n-th property list resource, null past the last. */
typedef const uint8_t *(*PiPLResourceProc)(int32_t index, uint32_t *size);

#ifdef __cplusplus
}
#endif
