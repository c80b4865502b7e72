// File-type codes by extension and the predicates built on them.
#include "core/uZyFileType.h"

#include <gtest/gtest.h>

TEST(FileType, CodesByExtension)
{
    struct Case {
        const char *Name;
        int Code;
    };
    const Case Cases[] = {
        {"photo.JPG", 3}, {"photo.Jpeg", 3}, {"photo.jpg.bak", 0}, {"cam.thm", 3}, {"cam.TBI", 3},
        {"/a.bmp/file", 0}, {"C:\\a.bmp\\file", 0}, {"C:x.gif", 2}, {"noext", 0}, {"", 0}, {".png", 4},
        {"a.dib", 1}, {"a.rle", 1}, {"a.png", 4}, {"a.targa", 5}, {"a.pcx", 6}, {"a.g3n", 7},
        {"a.cur", 8}, {"a.pgm", 9}, {"a.wbm", 10}, {"a.j2c", 11}, {"a.dcx", 12}, {"a.NEF", 13},
        {"a.cs1", 13}, {"a.crw", 14}, {"a.cr2", 15}, {"a.arw", 16}, {"a.srf", 16}, {"a.rgb", 17},
        {"a.rgba", 17}, {"a.bw", 17}, {"a.pcd", 18}, {"a.cut", 19}, {"a.rpf", 20}, {"a.pdd", 21},
        {"a.psp", 22}, {"a.pic", 23}, {"a.wmf", 24}, {"a.emf", 25}, {"a.ico", 26}, {"a.swf", 28},
        {"a.ZIP", 29}, {"a.rar", 29}, {"a.txt", 0}, {"a.jpg ", 0},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(GetFileTypeCode(C.Name), C.Code) << C.Name;
}

TEST(FileType, Predicates)
{
    struct Case {
        const char *Name;
        bool Known, Picture, Common, Savable;
    };
    const Case Cases[] = {
        {"a.bmp", true, true, true, true},     {"a.gif", true, true, true, true},
        {"a.jpg", true, true, true, true},     {"a.png", true, true, true, true},
        {"a.tga", true, true, false, true},    {"a.pcx", true, true, false, true},
        {"a.tif", true, true, true, true},     {"a.cur", true, true, false, false},
        {"a.ppm", true, true, false, true},    {"a.wbmp", true, true, false, false},
        {"a.psd", true, true, true, false},    {"a.wmf", true, true, false, true},
        {"a.emf", true, true, false, true},    {"a.ico", true, true, false, true},
        {"a.swf", true, false, true, false},   {"a.zip", true, false, false, false},
        {"a.rar", true, false, false, false},  {"a.dng", true, true, false, false},
        {"a.doc", false, false, false, false},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(IsKnownFileType(C.Name), C.Known);
        EXPECT_EQ(IsPictureFile(C.Name), C.Picture);
        EXPECT_EQ(IsCommonPictureFile(C.Name), C.Common);
        EXPECT_EQ(IsSavableFileType(C.Name), C.Savable);
    }
}
