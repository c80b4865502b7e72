#pragma once
// What the test filter module is told before a run and notes during it
// (the module exports TestPluginControl).
struct TTestFilterControl {
    int DialogResult = 0;     // result of the parameters selector
    int AbortAfterStart = 0;  // asks the abort test after start
    int Plane = -1;           // -1: planes 0-2, else that plane alone
    int Selectors[16] = {};
    int SelectorCount = 0;
    int ParametersSeen = -1;  // first parameter byte at prepare, -1 none
    int InRowBytes = 0, InColumnBytes = 0, InPlaneBytes = 0;
    int Planes = 0, FilterCase = 0, AlternateLayouts = 0, AutoMask = 0;
    unsigned char FirstInput = 0;
};
