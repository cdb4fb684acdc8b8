// The set-up and clean-up of one pass over the archive: the two I/O buffers of the install
// request and the wiring of the request into the stream, the sink and the decoders.
#pragma once

#include "payload/request.h"

// Allocates the two I/O buffers and wires them, the front end and the check switch into the
// stream, the sink and the decoders; false (with nothing held) when memory is refused.
bool BeginPass();
// Gives back what a pass holds, however it ended: open files, the decoder's tables, the run,
// the buffers.
void EndPass();
