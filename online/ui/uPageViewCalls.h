#pragma once
// The embedded web view for the windows of the animation tools (the store
// page of the animated text): page views, their command links and script calls.
void InstallPageViewCalls();
