#pragma once
// Name templates: insertion items in angle brackets ("<文件日期>", "<序号>",
// "<EXIF:制造商>" ...) replaced by the properties of one picture file, for
// batch renaming, text stamps and captions.
//
// Values from the file's metadata (maker, model, dates, RAW texts) are made
// one safe name component: no path separators, no "..", no control
// characters, since the result often becomes a file name.
//
// Thread-safe: keeps no state.
#include <QString>

class TGraphic;

// Result is Template with every known item replaced for FileName; a
// FileName that is not an existing file leaves Template unchanged. Number
// is the running number of "<序号>", zero-padded to Width when Width > 0
// (never cut). Graphic, when given, supplies "<图像:宽度>" and "<图像:高度>".
void ExpandRenameTemplate(const QString &Template, const QString &FileName, const QString &SourceName, int Number,
                          int Width, const TGraphic *Graphic, QString &Result);

// Text reduced to one file-name component (see above).
QString SafeNameComponent(const QString &Text);
