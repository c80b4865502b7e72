#pragma once
// Watches the test program for a hang: a test case that runs longer than its
// bound, or an exit that does not end. It then names the case and prints the
// main thread's stack to stderr, and leaves the program to the runner's
// time-out (CTest counts it as a time-out, not a failure of the case).
//
// OVIX_TEST_CASE_LIMIT_S sets the bound of one case in seconds (default 240).

// Starts the watch for the main thread; call once, before the tests run.
void StartHangWatch();
// The tests have run: from here the program must exit within the bound.
void HangWatchExiting();
