#pragma once
// Small pictures of the formats only the picture classes open (SGI, WBMP), and
// the class the picture registry of the running program loads a file with.
#include "platform/graphics/Graphic.h"

#include <QFile>
#include <QString>

#include <typeinfo>

namespace rarepictures {

// An uncompressed 8-bit RGB SGI picture, every pixel (R, G, B).
inline void WriteSgi(const QString &Name, int Width, int Height, uint8_t R, uint8_t G, uint8_t B)
{
    QByteArray Data(512, '\0');
    auto Put16 = [&Data](int At, int V) { Data[At] = char(V >> 8), Data[At + 1] = char(V); };
    Put16(0, 474);
    Data[3] = 1; // one byte a sample
    Put16(4, 3);
    Put16(6, Width);
    Put16(8, Height);
    Put16(10, 3);
    Data[19] = char(255); // largest sample
    for (const uint8_t Plane : {R, G, B})
        Data.append(QByteArray(Width * Height, char(Plane)));
    QFile F(Name);
    if (F.open(QIODevice::WriteOnly))
        F.write(Data);
}

// A WBMP picture of Width x Height (both below 128): left half black, right half white.
inline void WriteWbmp(const QString &Name, int Width, int Height)
{
    QByteArray Data;
    Data.append(char(0)).append(char(0)).append(char(Width)).append(char(Height));
    for (int Y = 0; Y < Height; ++Y) {
        QByteArray Row((Width + 7) / 8, '\0');
        for (int X = Width / 2; X < Width; ++X)
            Row[X / 8] = char(Row[X / 8] | (0x80 >> (X % 8)));
        Data.append(Row);
    }
    QFile F(Name);
    if (F.open(QIODevice::WriteOnly))
        F.write(Data);
}

// The name of the picture class the registry loaded the file with; "" when
// it refused the file.
inline QString LoadedClass(const QString &Name)
{
    TPicture Picture;
    try {
        Picture.LoadFromFile(Name);
    } catch (...) {
        return QString();
    }
    return Picture.Graphic() ? QString::fromLatin1(typeid(*Picture.Graphic()).name()) : QString();
}

} // namespace rarepictures
