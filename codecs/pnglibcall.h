#pragma once
// libpng reports errors by longjmp. Every libpng call that may fail runs
// inside PngCall: the jump lands in PngCall's own frame, which holds no C++
// object, so no destructor is ever skipped. The functions passed to PngCall
// and the I/O callbacks must not hold objects with destructors either when
// they call into libpng.
#include <png.h>

using TPngCallFn = void (*)(png_structp Png, png_infop Info, void *Arg);

// False when libpng raised an error during Fn.
bool PngCall(png_structp Png, png_infop Info, TPngCallFn Fn, void *Arg);
// Error handler: jumps back into PngCall. Warning handler: ignores.
void PngErrorJump(png_structp Png, png_const_charp Message);
void PngIgnoreWarning(png_structp Png, png_const_charp Message);
