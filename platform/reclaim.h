// Freeing the data of replaced files off the main thread.
//
// On Linux a file's blocks and cached pages are freed when the last reference to its inode
// goes, not when its name does: a descriptor held across the unlink moves that work to the
// descriptor's close. ReclaimLater takes such descriptors into a small ring that one worker
// thread empties by closing them, so that freeing a large old file overlaps the writing of the
// next one; ReclaimFinish waits for the ring to empty and the worker to end. The worker is
// started at the first hand-over (a run that never hands one over never starts it) and blocks
// every signal, so signals keep reaching the main thread alone.
#pragma once

// Takes the descriptor and closes it on the worker thread; closes it at once where the ring is
// full or no worker can be started. Leaves errno as it found it.
void ReclaimLater(int fd);

// Closes every descriptor still waiting and joins the worker; nothing when none was started.
void ReclaimFinish();
