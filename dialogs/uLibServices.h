#pragma once
// Fills the library's service table (uLibSeams.h) with the dialogs built
// here; the module runs it when it is loaded.
void InstallLibPartServices();
