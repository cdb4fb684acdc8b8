// The unshrink decoder: dynamic LZW with codes of growing width and partial clearing, for
// members stored with method 1.
#pragma once

bool UnshrinkSetup();
void Unshrink();
void UnshrinkRelease();

// Test-only: with `off`, every string is unwound through its chain, none copied from the
// decoder's window of recent output (the plain path the window copy must match).
void SetWindowCopiesOff(bool off);
