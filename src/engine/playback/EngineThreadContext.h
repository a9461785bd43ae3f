// The drawing context of the calling thread for a draw manager: each thread that touches the GPU
// (the main thread's first open, the engine's frames, the loader's uploads) makes its own context
// of the window's share group current before its first call, and releases it before it ends. The
// context the device was made with outlives its thread's release: the next thread to start takes
// it over.
//
// Threads: each routine acts for the calling thread.
#pragma once

namespace sp {

class T3DDrawer;

// Makes the calling thread's context current; false without a drawer or a renderer.
bool STARTDRAWTHREAD(T3DDrawer* drawer);
// Returns once every command the calling thread gave has been carried out, so that another
// thread may draw with what it uploaded.
void FINISHTHREADUPLOADS(T3DDrawer* drawer);
// The calling thread is done with its context.
void RELEASEDRAWTHREAD(T3DDrawer* drawer);

}  // namespace sp
