// The unshrink decoder: dynamic LZW with codes of growing width and partial clearing, for
// members stored with method 1.
#pragma once

bool UnshrinkSetup();
void Unshrink();
void UnshrinkRelease();

// Whether strings still in the decoder's window of recent output are copied from it (true, the
// default) or every string is unwound through its chain; tests compare the two.
extern bool UnshrinkCopiesFromWindow;
