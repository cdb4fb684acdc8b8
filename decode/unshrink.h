// The unshrink decoder: dynamic LZW with codes of growing width and partial clearing, for
// members stored with method 1.
#pragma once

bool UnshrinkSetup();
void Unshrink();
void UnshrinkRelease();
