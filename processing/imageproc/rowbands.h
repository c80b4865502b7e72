#pragma once
// Fork-join loop over rows for the pixel routines.
//
// PxParallelBands splits [0, Count) into bands and runs Body(Begin, End) on the
// calling thread and on idle threads of the process-wide thread pool. The
// calling thread takes bands too, so the call never waits for a busy pool (a
// call from a pool thread simply runs alone). It returns only after every
// helper has let go of Body, so Body may refer to the caller's locals. Bodies
// on different bands run at the same time and must touch disjoint output.
// An exception thrown by Body stops the remaining bands and is rethrown here.
//
// OnDone, when set, is called on the calling thread only, between its bands,
// with the number of items finished so far (non-decreasing, ending at Count).
#include <functional>

void PxParallelBands(int Count, int MinBand, const std::function<void(int Begin, int End)> &Body,
                     const std::function<void(int Done)> &OnDone = {});

// Number of threads PxParallelBands may use (the pool's size, at least 1).
int PxParallelThreads();

// Which implementation a routine runs: Fast spreads work over the pool (and
// may arrange its loops differently); Reference runs the plain single-thread
// loops. Both give the same bytes; tests compare them.
enum class TPxPath { Fast, Reference };

// Runs Row(y) for Y1 <= y < Y2: on bands of the pool (Fast) or in row order
// (Reference). Rows must touch disjoint output. After row i of the N rows
// OnProgress (when set) gets Sender and Trunc((i + 1) x 100 / (N - 1 + 0.5)),
// on the calling thread and in row order. Width sizes the bands.
void PxForRows(int Y1, int Y2, int Width, const std::function<void(void *Sender, int Percent)> &OnProgress,
               void *Sender, const std::function<void(int Y)> &Row, TPxPath Path = TPxPath::Fast);

// Runs Row(y) for every row of Height, like PxForRows, with progress
// Trunc(y x 100 / Height) after row y.
void PxForEachRow(int Height, int Width, const std::function<void(void *Sender, int Percent)> &OnProgress,
                  void *Sender, const std::function<void(int Y)> &Row, TPxPath Path = TPxPath::Fast);
