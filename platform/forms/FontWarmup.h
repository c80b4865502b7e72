#pragma once
// Reads the system's font configuration on a thread of its own while a program
// starts, so that its first window does not wait for it (the font library
// keeps one configuration for the process and is safe to call from threads).
void WarmFontConfiguration();
